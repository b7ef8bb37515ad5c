// Values of PropertyRecords: an instance's or library entry's property map (`add`, `bobj`
// entries, variables). The typed object fields of later stages are made from these; until then
// a value is one of null, number, bool, string, list or nested record.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ztr::data {

struct PropertyValue;
class PropertyRecord;

// Key comparison for the short keys of property maps, without a library call.
inline bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}
using PropertyList = std::vector<PropertyValue>;

// Nested lists and records are shared and never changed after loading: copying an instance's
// map copies one level, like the page copies a library entry onto an instance.
struct PropertyValue {
    using ListPtr = std::shared_ptr<const PropertyList>;
    using RecordPtr = std::shared_ptr<const PropertyRecord>;
    // Strings are WTF-8 so that RoomCode strings keep every code unit.
    std::variant<std::monostate, double, bool, std::string, ListPtr, RecordPtr> v;

    PropertyValue() = default;
    PropertyValue(double d) : v(d) {}
    PropertyValue(bool b) : v(b) {}
    PropertyValue(std::string s) : v(std::move(s)) {}
    PropertyValue(const char* s) : v(std::string(s)) {}
    PropertyValue(PropertyList l) : v(std::make_shared<const PropertyList>(std::move(l))) {}
    PropertyValue(ListPtr l) : v(std::move(l)) {}
    PropertyValue(PropertyRecord r);

    bool isNull() const { return v.index() == 0; }
    bool isNumber() const { return v.index() == 1; }
    bool isBool() const { return v.index() == 2; }
    bool isString() const { return v.index() == 3; }
    bool isList() const { return v.index() == 4; }
    bool isRecord() const { return v.index() == 5; }
    double number() const { return std::get<double>(v); }
    bool boolean() const { return std::get<bool>(v); }
    const std::string& string() const { return std::get<std::string>(v); }
    const PropertyList& list() const { return *std::get<ListPtr>(v); }
    const PropertyRecord& record() const { return *std::get<RecordPtr>(v); }

    // Deep equality; numbers compare as doubles (NaN unequal, -0 == 0).
    friend bool operator==(const PropertyValue& a, const PropertyValue& b);
};

// A list of exactly one entry. Written with braces, a list whose one entry is itself a list
// (`PropertyList{PropertyList{...}}`) is that inner list under clang, the web build's compiler
// (a braced list of one element of its own type copies it), and a list of one under gcc.
inline PropertyList oneEntry(PropertyValue v) {
    PropertyList l;
    l.push_back(std::move(v));
    return l;
}

// A key -> value map that keeps insertion order (the order in which fields are copied onto an
// object). Maps are small, so lookup is a linear scan.
class PropertyRecord {
public:
    using Entry = std::pair<std::string, PropertyValue>;

    const PropertyValue* find(std::string_view key) const;
    // Replaces the value in place when the key exists, else appends it.
    void set(std::string_view key, PropertyValue value);
    // Removes the key; nothing happens when it is absent.
    void remove(std::string_view key);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    // The value of entry i (0 <= i < size()), for owners that keep an index by key.
    PropertyValue& valueAt(size_t i) { return entries_[i].second; }
    void reserve(size_t n) { entries_.reserve(n); }
    // This record becomes a copy of r with room for `spare` more keys (no regrowth on set).
    void copyFrom(const PropertyRecord& r, size_t spare) {
        entries_.clear();
        entries_.reserve(r.size() + spare);
        entries_.insert(entries_.end(), r.entries_.begin(), r.entries_.end());
    }

    friend bool operator==(const PropertyRecord& a, const PropertyRecord& b);

private:
    std::vector<Entry> entries_;
};

class OverlayArena;

// A record seen as a shared base (a library entry's map) with changes on top, so that thousands
// of instances of one entry cost no copies. It behaves as a copy of the base with set() and
// remove() applied in turn, key order included (a removed key set again moves to the end).
// `dep`, the instance's layer, is kept apart: the decoder sets it after every change.
// The changes are its own, or kept in an OverlayArena (see there); changing a record whose
// changes are kept there first gives it its own copy.
class OverlayRecord {
public:
    // Layers up to this share their `dep` value; larger ones are stored as a change.
    static constexpr int kSharedLayers = 64;

    OverlayRecord() = default;
    explicit OverlayRecord(const PropertyRecord* base) : base_(base) {}
    // The bare base with `dep` set to a shared layer (0 <= layer < kSharedLayers).
    OverlayRecord(const PropertyRecord* base, int layer) : base_(base), dep_(layer) {}
    OverlayRecord(const OverlayRecord& o);
    OverlayRecord(OverlayRecord&& o) noexcept;
    OverlayRecord& operator=(const OverlayRecord& o);
    OverlayRecord& operator=(OverlayRecord&& o) noexcept;
    ~OverlayRecord();

    const PropertyValue* find(std::string_view key) const;
    void set(std::string_view key, PropertyValue value);
    void remove(std::string_view key);
    void setDep(int layer);
    // Back to the bare base with no changes and no `dep`, keeping allocated room.
    void reset(const PropertyRecord* base);
    // Back to the bare base with `dep` set to the layer.
    void rebase(const PropertyRecord* base, int layer) {
        if (own_ || count_ || layer < 0 || layer >= kSharedLayers) {
            reset(base);
            setDep(layer);
            return;
        }
        base_ = base;
        dep_ = layer;
    }

    // The merged record, in the order a copy would have.
    PropertyRecord merged() const;
    size_t size() const { return merged().size(); }
    const PropertyRecord* base() const { return base_; }

    friend bool operator==(const OverlayRecord& a, const PropertyRecord& b) { return a.merged() == b; }

private:
    friend class OverlayArena;
    struct Change {
        PropertyValue value;  // first: the tightest packing (games keep hundreds of thousands)
        std::string key;
        bool removed = false;
        bool moved = false;  // removed and set again: no longer at the base's place
    };
    const Change* change(std::string_view key) const;
    // Whether the change comes after the base's keys: new to the base, or moved. Worked out
    // when asked rather than when set, which keeps decoding from searching the base per key.
    bool appended(const Change& c) const { return c.moved || !(base_ && base_->find(c.key)); }
    // The record's own changes, copied out of an arena first.
    std::vector<Change>& own();
    void synced() {
        changes_ = own_->data();
        count_ = uint32_t(own_->size());
    }

    const PropertyRecord* base_ = nullptr;
    const Change* changes_ = nullptr;  // own_'s, or kept in an arena
    uint32_t count_ = 0;
    int dep_ = -1;  // the layer; -1 until setDep (large layers live in the changes)
    std::vector<Change>* own_ = nullptr;
};

// Moves are in the header: decoding builds and moves hundreds of thousands of these.
inline OverlayRecord::OverlayRecord(OverlayRecord&& o) noexcept
    : base_(o.base_), changes_(o.changes_), count_(o.count_), dep_(o.dep_), own_(o.own_) {
    o.changes_ = nullptr;
    o.count_ = 0;
    o.own_ = nullptr;
}

inline OverlayRecord& OverlayRecord::operator=(OverlayRecord&& o) noexcept {
    if (this != &o) {
        delete own_;
        base_ = o.base_;
        changes_ = o.changes_;
        count_ = o.count_;
        dep_ = o.dep_;
        own_ = o.own_;
        o.changes_ = nullptr;
        o.count_ = 0;
        o.own_ = nullptr;
    }
    return *this;
}

inline OverlayRecord::~OverlayRecord() { delete own_; }

// Storage for the changes of many overlays (a game's decoded instances): one allocation for
// thousands of changes instead of a few for each instance. Records kept here read their changes
// from it, copies of them too, so they must not outlive it; moving the arena keeps them valid.
class OverlayArena {
public:
    OverlayArena() = default;
    OverlayArena(OverlayArena&&) noexcept = default;
    OverlayArena& operator=(OverlayArena&&) noexcept = default;
    ~OverlayArena();

    using Change = OverlayRecord::Change;

    // A record that reads like r with its changes moved here; r is left with its base only.
    OverlayRecord keep(OverlayRecord& r);

    // Changes built in place at the end of the arena, so that a decoded block is never moved:
    // add() makes one more from a key and its value, and the run is then either kept as a
    // record's changes or dropped. A run neither kept nor dropped is dropped when it ends.
    class Run {
    public:
        explicit Run(OverlayArena& arena) : arena_(arena) {}
        ~Run() { drop(); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        template <class V>
        Change& add(const char* key, size_t keyLength, V&& value) {
            Change* c = ::new (static_cast<void*>(slot())) Change{PropertyValue(std::forward<V>(value)), std::string(key, keyLength), false, false};
            ++n_;
            return *c;
        }
        size_t size() const { return n_; }
        Change* begin() const { return first_; }
        Change* end() const { return first_ + n_; }
        // Makes out (a bare record) read as base with these changes set in turn and `dep` set
        // to a shared layer. The changes must have distinct keys and none may be removed.
        void keepAs(const PropertyRecord* base, int layer, OverlayRecord& out) {
            out.rebase(base, layer);
            if (n_) {
                arena_.used(n_);
                out.changes_ = first_;
                out.count_ = uint32_t(n_);
            }
            first_ = nullptr;
            n_ = 0;
        }
        void drop();

    private:
        // Room for one more after the run.
        Change* slot() {
            if (n_ < arena_.room_) return n_ ? first_ + n_ : (first_ = arena_.tail());
            return grow();
        }
        Change* grow();
        OverlayArena& arena_;
        Change* first_ = nullptr;
        size_t n_ = 0;
    };

private:
    Change* space(size_t n);  // room for n more in the last chunk
    Change* tail() const { return chunks_.back().items + chunks_.back().used; }  // with room_ > 0
    void used(size_t n) {
        chunks_.back().used += n;
        room_ -= n;
    }
    struct Chunk {
        Change* items;
        size_t used;
    };
    static constexpr size_t kChunk = 2048;
    std::vector<Chunk> chunks_;
    size_t room_ = 0;  // free items in the last chunk
};

// An instance's own record that starts as a prepared room's record, shared by every entry
// into the room: reads go to the shared record until the first write gives the instance a copy
// of its own. Entering a room then copies no records.
class SharedRecord {
public:
    SharedRecord() = default;
    explicit SharedRecord(std::shared_ptr<const PropertyRecord> shared) : rec_(std::move(shared)) {}
    // A copy shares what it copies: its first write copies again.
    SharedRecord(const SharedRecord& o) : rec_(o.rec_) {}
    SharedRecord& operator=(const SharedRecord& o) {
        rec_ = o.rec_;
        mine_ = nullptr;
        return *this;
    }
    SharedRecord(SharedRecord&& o) noexcept : rec_(std::move(o.rec_)), mine_(std::exchange(o.mine_, nullptr)) {}
    SharedRecord& operator=(SharedRecord&& o) noexcept {
        rec_ = std::move(o.rec_);
        mine_ = std::exchange(o.mine_, nullptr);
        return *this;
    }

    const PropertyValue* find(std::string_view key) const { return rec_ ? rec_->find(key) : nullptr; }
    void set(std::string_view key, PropertyValue value) { own().set(key, std::move(value)); }
    void remove(std::string_view key) {
        if (find(key)) own().remove(key);
    }
    size_t size() const { return rec_ ? rec_->size() : 0; }
    // The record as it reads now (an empty one when none was given).
    const PropertyRecord& record() const;
    // Whether the record is still the one it was made with (no write happened).
    bool shared() const { return mine_ == nullptr; }

private:
    PropertyRecord& own();
    std::shared_ptr<const PropertyRecord> rec_;
    PropertyRecord* mine_ = nullptr;  // rec_ once it is this record's own copy
};

// Appends v as JSON (strings as WTF-8 JSON with lone surrogates escaped, NaN/Infinity as null).
void appendJson(std::string& out, const PropertyValue& v);
void appendJson(std::string& out, const PropertyRecord& r);
void appendJson(std::string& out, const OverlayRecord& r);

}  // namespace ztr::data
