// RoomCode: the compact text of a room's instances, read one 16-bit code unit at a time.
// The decoder turns it into instance records once, when a room is prepared; the writer is for
// our tools and tests (nothing writes RoomCode at run time).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/text.h"
#include "data/value.h"

namespace ztr::data {

// A decoding or encoding failure; what() is the text shown to the player or the author
// ("decode key -3", "decode str at pos 17", ...).
struct RoomCodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The six marker units, taken from a room's `flag`.
struct RoomMarkers {
    char16_t bias = 0x80;      // subtracted from every number unit
    char16_t object = u'-';    // starts a group of one library entry
    char16_t layer = u'|';     // ends a layer
    char16_t delim = 0x7F;     // string delimiter
    char16_t list = u'(';      // list marker
    char16_t block = u'~';     // opens and closes a property block

    // A flag shorter than six units is completed with the default string's first units.
    static RoomMarkers fromFlag(std::u16string_view flag);
};

// The replacement unit inside strings and the delete mark of a property block.
inline constexpr char16_t kRoomReplacementUnit = 0x7F;
inline constexpr char16_t kRoomDeleteMark = 0xFFFF;
// Layers 0..11 exist; a room's text holds exactly this many layer markers.
inline constexpr int kRoomLayerCount = 12;
// Lists nested deeper than this are refused ("decode arr at pos N", N the deepest list marker).
inline constexpr int kRoomMaxListDepth = 256;

// One decoded instance. `add` reads as the library entry's property map copied one level with
// the overrides applied and `dep` set to the layer (it refers to the library's map, which must
// outlive it). The fields are ordered for the smallest record: a game holds hundreds of
// thousands.
struct RoomInstance {
    double x = 0;
    double y = 0;
    int layer = 0;
    int cid = 0;
    OverlayRecord add;

    RoomInstance() = default;
    // An instance without a block, at a layer whose `dep` is shared (the decoder's common case).
    RoomInstance(double x_, double y_, int layer_, int cid_, const PropertyRecord* base)
        : x(x_), y(y_), layer(layer_), cid(cid_), add(base, layer_) {}

    // False when the library has no entry at `cid` (the page's record without a kind; `add`
    // then holds only `dep`).
    bool known() const { return add.base() != nullptr; }
};

// The property map of library entry `cid`, or null when there is none: a table (a game's
// library, one array read per group) or any lookup function (tools and tests).
class RoomLibrary {
public:
    RoomLibrary() = default;
    RoomLibrary(std::nullptr_t) {}
    explicit RoomLibrary(std::vector<const PropertyRecord*> table) : table_(std::move(table)), isTable_(true) {}
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<const PropertyRecord*, F&, int>>>
    RoomLibrary(F f) : fn_(std::move(f)) {}

    const PropertyRecord* operator()(int cid) const {
        if (isTable_) return cid >= 0 && size_t(cid) < table_.size() ? table_[size_t(cid)] : nullptr;
        return fn_ ? fn_(cid) : nullptr;
    }

private:
    std::vector<const PropertyRecord*> table_;
    std::function<const PropertyRecord*(int)> fn_;
    bool isTable_ = false;
};

// Decodes a room. The text is UTF-8 (or WTF-8) read as 16-bit code units, as the page reads
// the document's string: a point above U+FFFF is two units and an invalid byte sequence one
// U+FFFD; positions in error texts count units. Text given as units is read in place and must
// outlive the decoder.
class RoomDecoder {
public:
    // With an arena, the instances' changes are kept there (see OverlayArena).
    RoomDecoder(std::string_view code, std::u16string_view flag, RoomLibrary library, OverlayArena* arena = nullptr);
    RoomDecoder(std::u16string_view code, std::u16string_view flag, RoomLibrary library, OverlayArena* arena = nullptr);
    ~RoomDecoder();
    RoomDecoder(const RoomDecoder&) = delete;
    RoomDecoder& operator=(const RoomDecoder&) = delete;

    // Walks the whole text: onLayer(0) first, then onLayer(h) at each layer marker, and
    // onInstance for every instance in text order. Throws RoomCodeError; what was delivered
    // before the error stays delivered.
    template <class OnLayer, class OnInstance>
    void run(OnLayer&& onLayer, OnInstance&& onInstance) {
        onLayer(0);
        RoomInstance inst;
        walk(onLayer, [&inst](auto... fields) -> RoomInstance& { return inst = RoomInstance(fields...); },
             [&onInstance](RoomInstance& i) { onInstance(std::move(i)); });
    }

    // run() without layer callbacks, the instances appended to `out` (built in place).
    void decodeInto(std::vector<RoomInstance>& out);

private:
    // The walk of run() and decodeInto(): add(x, y, layer, cid, base) gives the record for an
    // instance read whole, made with those values; done() is told once it is filled in.
    template <class OnLayer, class Add, class Done>
    void walk(OnLayer&& onLayer, Add&& add, Done&& done);

    void advance() { ++p_; }
    int unit();  // next unit, or the end-of-text error
    int small() { return unit() - m_.bias; }
    // A number in a block or list; the walk takes the one-unit form itself.
    double number() {
        if (p_ != end_) {
            const unsigned c = unsigned(*p_) - m_.bias;
            if (c <= 9999) {
                ++p_;
                return c;
            }
        }
        return otherNumber();
    }
    // Kept out of the walk's loop: one number in eight or so takes it.
    [[gnu::noinline]] double otherNumber();
    // Reads a value and hands it to sink as what it is (a number, a string or a list), so that
    // it is made once where it is kept.
    template <class Sink>
    void value(Sink&& sink);
    std::string str();
    PropertyList list();
    // A block's list, shared with an earlier one of the same text (rooms repeat their lists;
    // lists are never changed once loaded).
    PropertyValue::ListPtr blockList();
    // Where the list at p ends, or null when reading it would fail (list() then says how).
    const char16_t* listEnd(const char16_t* p, int depth) const;
    // Reads a property block into run (a delete mark as a removed change). False when it
    // holds a delete mark or a key twice: then the changes must be applied in turn.
    bool block(OverlayArena::Run& run);
    // Makes `add` the entry's map with the block applied and `dep` set to layer h.
    void keepBlock(OverlayArena::Run& run, bool plain, const PropertyRecord* entry, int h, OverlayRecord& add);
    [[noreturn]] void fail(const char* what) const;

    // The text as 16-bit units: converted once from UTF-8 into a buffer of our own, or the
    // caller's units as they stand. Reading units from an array keeps the walk cheap.
    std::unique_ptr<char16_t[]> own_;
    size_t ownCapacity_ = 0;
    const char16_t* begin_ = nullptr;
    const char16_t* p_ = nullptr;
    const char16_t* end_ = nullptr;
    RoomMarkers m_;
    RoomLibrary library_;
    OverlayArena* arena_;
    int depth_ = 0;  // lists being read
    // The last few lists read in blocks, by their text.
    static constexpr size_t kKeptLists = 8;
    std::vector<std::pair<std::u16string, PropertyValue::ListPtr>> lists_;
    size_t nextList_ = 0;
    OverlayArena spare_;         // blocks read without an arena
    OverlayRecord scratch_;      // an instance's changes on the general way
    std::u16string units_;      // a string's units
};

template <class OnLayer, class Add, class Done>
void RoomDecoder::walk(OnLayer&& onLayer, Add&& add, Done&& done) {
    // The cursor and the group are kept in locals here (the hot loop of loading a game); p_ is
    // brought up to date before anything that reads it: the other number forms, blocks, errors.
    const char16_t* p = begin_;
    const char16_t* const end = end_;
    const unsigned bias = m_.bias;
    const char16_t object = m_.object, layer = m_.layer, blockMark = m_.block;
    depth_ = 0;
    int h = 0;
    auto number = [&]() -> double {
        unsigned c;
        if (p != end && (c = unsigned(*p) - bias) <= 9999) {
            ++p;
            return c;
        }
        p_ = p;
        const double v = otherNumber();
        p = p_;
        return v;
    };
    while (p != end) {
        const char16_t u = *p++;
        if (u == layer) {
            onLayer(++h);
            continue;
        }
        if (u != object) continue;  // nothing else is read outside a group
        if (p == end) {
            p_ = p;
            fail("end");
        }
        const int cid = int(*p++) - int(bias);
        const PropertyRecord* entry = library_(cid);
        while (p != end && *p != object && *p != layer) {
            const double x = number();
            const double y = number();
            // A record whose map the block (or a large layer) then sets.
            auto place = [&]() -> RoomInstance& {
                RoomInstance& inst = add(0.0, 0.0, 0, 0, nullptr);
                inst.layer = h;
                inst.x = x;
                inst.y = y;
                inst.cid = cid;
                return inst;
            };
            if (p != end && *p == blockMark) {
                OverlayArena::Run run(arena_ ? *arena_ : spare_);
                p_ = p;
                const bool plain = block(run);
                p = p_;
                RoomInstance& inst = place();
                keepBlock(run, plain, entry, h, inst.add);
                done(inst);
            } else if (h < OverlayRecord::kSharedLayers) {
                done(add(x, y, h, cid, entry));
            } else {
                RoomInstance& inst = place();
                inst.add.rebase(entry, h);
                done(inst);
            }
        }
    }
    p_ = p;
}

// Decodes a whole room into a list (convenience over RoomDecoder).
std::vector<RoomInstance> decodeRoom(std::string_view code, std::u16string_view flag, const RoomLibrary& library);
std::vector<RoomInstance> decodeRoom(std::u16string_view code, std::u16string_view flag, const RoomLibrary& library);

// An override in a property block: a value, or nullopt for the delete mark.
struct RoomOverride {
    std::string key;
    std::optional<PropertyValue> value;
};

// What the writer takes for one instance.
struct RoomEntry {
    int layer = 0;  // 0..11
    int cid = 0;
    double x = 0;
    double y = 0;
    std::vector<RoomOverride> overrides;
};

// Writes RoomCode. Each number takes the shortest form whose units cannot be mistaken for a
// marker; values RoomCode cannot hold (null, bool, records, strings with the delimiter under
// the default markers) throw RoomCodeError naming what could not be written.
class RoomWriter {
public:
    // The markers must be distinct and none may be the delete mark.
    explicit RoomWriter(RoomMarkers markers = {});

    // Starts a group of library entry cid in the current layer.
    void group(int cid);
    // One instance in the current group.
    void instance(double x, double y, const std::vector<RoomOverride>& overrides = {});
    // Ends the current layer.
    void endLayer();

    const std::u16string& text() const { return out_; }

    // Unit forms, exposed for tests and tools.
    void writeNumber(double v, std::u16string_view forbidden);
    void writeSmall(long c, const char* what);
    void writeKey(std::string_view key);
    void writeValue(const PropertyValue& v, bool inBlock);

private:
    RoomMarkers m_;
    std::u16string out_;
    bool inGroup_ = false;
};

// Writes a room: entries are stably ordered by layer, consecutive entries of one library entry
// in a layer share a group, and all eleven layer markers are written. Decoding gives the
// entries back in that order.
std::u16string encodeRoom(std::vector<RoomEntry> entries, RoomMarkers markers = {});

}  // namespace ztr::data
