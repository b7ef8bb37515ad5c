#include "data/roomcode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "data/text.h"

namespace ztr::data {

static constexpr char16_t kDefaultFlag[6] = {0x80, u'-', u'|', 0x7F, u'(', u'~'};

RoomMarkers RoomMarkers::fromFlag(std::u16string_view flag) {
    char16_t u[6];
    size_t n = std::min<size_t>(flag.size(), 6);
    for (size_t i = 0; i < n; ++i) u[i] = flag[i];
    // The missing positions take the default string's first units, not its own positions.
    for (size_t i = n; i < 6; ++i) u[i] = kDefaultFlag[i - n];
    return {u[0], u[1], u[2], u[3], u[4], u[5]};
}

// ---- decoder ----

namespace {

// The unit buffer of the last decoder that ended on this thread, for the next one: rooms are
// decoded one after another, and a fresh buffer for each would grow and trim the heap (and
// fault its pages in again) every time.
struct SpareUnits {
    std::unique_ptr<char16_t[]> units;
    size_t capacity = 0;
};
thread_local SpareUnits spareUnits;

}  // namespace

RoomDecoder::RoomDecoder(std::string_view code, std::u16string_view flag, RoomLibrary library, OverlayArena* arena)
    : m_(RoomMarkers::fromFlag(flag)), library_(std::move(library)), arena_(arena) {
    // Never more units than bytes.
    if (spareUnits.units && spareUnits.capacity >= code.size()) {
        own_ = std::move(spareUnits.units);
        ownCapacity_ = spareUnits.capacity;
    } else {
        ownCapacity_ = std::max<size_t>(code.size(), 4096);
        own_.reset(new char16_t[ownCapacity_]);
    }
    begin_ = own_.get();
    end_ = begin_ + utf8ToUnits(code, own_.get());
}

RoomDecoder::~RoomDecoder() {
    if (own_ && ownCapacity_ >= spareUnits.capacity) {
        spareUnits.units = std::move(own_);
        spareUnits.capacity = ownCapacity_;
    }
}

RoomDecoder::RoomDecoder(std::u16string_view code, std::u16string_view flag, RoomLibrary library, OverlayArena* arena)
    : begin_(code.data()), end_(code.data() + code.size()), m_(RoomMarkers::fromFlag(flag)), library_(std::move(library)),
      arena_(arena) {}

void RoomDecoder::fail(const char* what) const {
    throw RoomCodeError(std::string("decode ") + what + " at pos " + std::to_string(p_ - begin_));
}

int RoomDecoder::unit() {
    if (p_ == end_) fail("end");
    return *p_++;
}

double RoomDecoder::otherNumber() {
    const int c = small();
    if (unsigned(c) <= 9999) return c;
    if (c > 60000) {
        // The text's units; at the end of the text the position is its length.
        const size_t len = size_t(c - 60001);
        if (size_t(end_ - p_) < len) {
            p_ = end_;
            fail("end");
        }
        const char16_t* text = p_;
        p_ += len;
        // Plain decimals (far positions, fine ones) without the general conversion.
        double v;
        if (quickDecimal(text, len, v)) return v;
        return textToNumber(std::u16string_view(text, len));
    }
    // Negative units (below the bias) are small negative integers whatever their size.
    if (c < 0) return c;
    int q = c / 10000;
    double m = c - q * 10000;
    switch (q) {
        case 1: return m / 10;
        case 2: return m / 100;
        case 3: return -m;
        case 4: return -m / 10;
        case 5: return -m / 100;
        default: return -m;  // only 60000: -0
    }
}

std::string RoomDecoder::str() {
    advance();  // opening delimiter
    // Short ASCII strings (most of them) are copied while the delimiter is looked for.
    char small[32];
    size_t n = 0;
    const char16_t* q = p_;
    for (; q < end_ && *q != m_.delim && n < sizeof small; ++q) {
        if (*q >= 0x80 || *q == kRoomReplacementUnit) break;
        small[n++] = char(*q);
    }
    if (q < end_ && *q == m_.delim) {
        p_ = q + 1;
        return std::string(small, n);
    }
    bool plain = true;  // ASCII without the replacement unit: its own WTF-8
    for (; q < end_ && *q != m_.delim; ++q) plain &= *q < 0x80 && *q != kRoomReplacementUnit;
    if (q == end_) {
        p_ = end_;
        fail("str");
    }
    std::string out;
    if (plain) {
        out.assign(p_, q);
    } else {
        units_.assign(p_, q);
        for (char16_t& u : units_)
            if (u == kRoomReplacementUnit) u = m_.delim;
        out = utf16ToUtf8(units_);
    }
    p_ = q;
    advance();  // closing delimiter
    return out;
}

template <class Sink>
void RoomDecoder::value(Sink&& sink) {
    if (p_ == end_) fail("end");
    if (*p_ == m_.delim) sink(str());
    else if (*p_ == m_.list) sink(list());
    else sink(number());
}

PropertyList RoomDecoder::list() {
    // Lists inside lists are read recursively: a text of nothing but nested lists must end in
    // an error, not exhaust the stack.
    if (depth_ >= kRoomMaxListDepth) fail("arr");
    struct Nest {
        int& d;
        explicit Nest(int& x) : d(++x) {}
        ~Nest() { --d; }
    } nest(depth_);
    advance();  // list marker
    int count = small();
    PropertyList items;
    // Each item takes at least one byte.
    if (count > 0) items.reserve(std::min<size_t>(size_t(count), size_t(end_ - p_)));
    for (int i = 0; i < count; ++i) {
        value([&items](auto&& v) { items.emplace_back(std::forward<decltype(v)>(v)); });
        if (p_ == end_) fail("arr");
    }
    return items;
}

const char16_t* RoomDecoder::listEnd(const char16_t* p, int depth) const {
    // The same steps as list() and value(), without making anything.
    if (depth >= kRoomMaxListDepth) return nullptr;
    if (++p == end_) return nullptr;
    const int count = int(*p++) - int(m_.bias);
    for (int i = 0; i < count; ++i) {
        if (p == end_) return nullptr;
        if (*p == m_.delim) {
            do {
                if (++p == end_) return nullptr;
            } while (*p != m_.delim);
            ++p;
        } else if (*p == m_.list) {
            if (!(p = listEnd(p, depth + 1))) return nullptr;
        } else {
            const int c = int(*p++) - int(m_.bias);
            if (c > 60000) {
                if (size_t(end_ - p) < size_t(c - 60001)) return nullptr;
                p += c - 60001;
            }
        }
        if (p == end_) return nullptr;
    }
    return p;
}

PropertyValue::ListPtr RoomDecoder::blockList() {
    // Only short lists are looked for: comparing is then cheap.
    constexpr size_t kLongest = 64;
    const char16_t* start = p_;
    const char16_t* stop = listEnd(start, depth_);
    const std::u16string_view text(start, stop ? size_t(stop - start) : 0);
    if (stop && text.size() <= kLongest) {
        for (const auto& [t, l] : lists_) {
            if (t == text) {
                p_ = stop;
                return l;
            }
        }
    }
    auto l = std::make_shared<const PropertyList>(list());
    // Kept only when the list read is exactly the text measured.
    if (stop && p_ == stop && text.size() <= kLongest) {
        if (lists_.size() < kKeptLists) lists_.emplace_back(text, l);
        else lists_[nextList_++ % kKeptLists] = {std::u16string(text), l};
    }
    return l;
}

bool RoomDecoder::block(OverlayArena::Run& run) {
    advance();  // opening marker
    // The keys met so far, to find a repeated one; a block with more keys than this holds
    // takes the general way, which needs no such check.
    int codes[8];
    size_t keys = 0;
    bool plain = true;
    for (;;) {
        if (p_ == end_) fail("pro");
        if (*p_ == m_.block) break;
        // A key is up to four letters of five bits each, the first in the low bits.
        int code = small();
        if (code < 0) throw RoomCodeError("decode key " + std::to_string(code));
        // Codes and keys match one to one, so a repeated key is a repeated code.
        if (keys < std::size(codes)) {
            for (size_t i = 0; i < keys; ++i) plain &= codes[i] != code;
            codes[keys++] = code;
        } else {
            plain = false;
        }
        char k[4];
        size_t len = 0;
        for (; code != 0; code >>= 5) k[len++] = char(96 + (code & 31));
        if (p_ == end_) fail("pro");
        if (*p_ == kRoomDeleteMark) {
            run.add(k, len, PropertyValue()).removed = true;
            plain = false;
            advance();
        } else if (*p_ == m_.list) {
            run.add(k, len, blockList());
        } else {
            value([&](auto&& v) { run.add(k, len, std::forward<decltype(v)>(v)); });
        }
    }
    advance();  // closing marker
    return plain;
}

void RoomDecoder::keepBlock(OverlayArena::Run& run, bool plain, const PropertyRecord* entry, int h, OverlayRecord& add) {
    if (plain && arena_ && h < OverlayRecord::kSharedLayers) {
        run.keepAs(entry, h, add);
        return;
    }
    // The general way: the block applied to a scratch record in turn (a large layer is one
    // more change), then kept.
    scratch_.reset(entry);
    for (OverlayArena::Change& c : run) {
        if (c.removed) scratch_.remove(c.key);
        else scratch_.set(c.key, std::move(c.value));
    }
    run.drop();
    scratch_.setDep(h);
    add = arena_ ? arena_->keep(scratch_) : std::move(scratch_);
}

void RoomDecoder::decodeInto(std::vector<RoomInstance>& out) {
    // An instance is added once read whole: an error leaves out with the instances before it.
    walk([](int) {}, [&out](auto... fields) -> RoomInstance& { return out.emplace_back(fields...); }, [](RoomInstance&) {});
}

std::vector<RoomInstance> decodeRoom(std::string_view code, std::u16string_view flag, const RoomLibrary& library) {
    std::vector<RoomInstance> out;
    RoomDecoder(code, flag, library).decodeInto(out);
    return out;
}

std::vector<RoomInstance> decodeRoom(std::u16string_view code, std::u16string_view flag, const RoomLibrary& library) {
    std::vector<RoomInstance> out;
    RoomDecoder(code, flag, library).decodeInto(out);
    return out;
}

// ---- writer ----

RoomWriter::RoomWriter(RoomMarkers m) : m_(m) {
    const char16_t all[5] = {m.object, m.layer, m.delim, m.list, m.block};
    for (int i = 0; i < 5; ++i) {
        if (all[i] == kRoomDeleteMark) throw RoomCodeError("encode: a marker is the delete mark U+FFFF");
        for (int j = i + 1; j < 5; ++j)
            if (all[i] == all[j]) throw RoomCodeError("encode: two markers are the same unit");
    }
}

void RoomWriter::writeSmall(long c, const char* what) {
    long u = c + m_.bias;
    if (u < 0 || u > 0xFFFF) throw RoomCodeError(std::string("encode: ") + what + " " + std::to_string(c) + " does not fit in one unit");
    out_.push_back(char16_t(u));
}

// The one short form of v, or -1 when v needs the long form.
static long shortForm(double v) {
    if (std::isnan(v) || std::isinf(v)) return -1;
    if (v == 0) return std::signbit(v) ? 30000 : 0;
    double a = std::fabs(v);
    long base = v < 0 ? 30000 : 0;
    if (a <= 9999 && a == std::trunc(a)) return base + long(a);
    if (a < 1000) {
        long k = std::lround(a * 10);
        if (k <= 9999 && double(k) / 10 == a) return base + 10000 + k;
    }
    if (a < 100) {
        long k = std::lround(a * 100);
        if (k <= 9999 && double(k) / 100 == a) return base + 20000 + k;
    }
    return -1;
}

void RoomWriter::writeNumber(double v, std::u16string_view forbidden) {
    auto allowed = [&](long c) {
        long u = c + m_.bias;
        return u >= 0 && u <= 0xFFFF && forbidden.find(char16_t(u)) == std::u16string_view::npos;
    };
    long c = shortForm(v);
    if (c >= 0 && allowed(c)) {
        out_.push_back(char16_t(c + m_.bias));
        return;
    }
    // Long form. When its length unit collides with a marker, a leading zero (or sign) gives
    // another length that reads back to the same number.
    const std::string plain = formatNumber(v);
    const bool neg = plain[0] == '-';
    for (int zeros = 0; zeros < 4; ++zeros) {
        std::string text;
        if (std::isnan(v)) {
            text = plain;
            text.append(size_t(zeros), 'N');
        } else if (std::isinf(v)) {
            if (zeros > 1) break;
            text = zeros && !neg ? "+Infinity" : plain;
        } else {
            if (neg) text.push_back('-');
            text.append(size_t(zeros), '0');
            text.append(plain, neg ? 1 : 0, std::string::npos);
        }
        long lc = 60001 + long(text.size());
        if (allowed(lc)) {
            out_.push_back(char16_t(lc + m_.bias));
            for (char ch : text) out_.push_back(char16_t(ch));
            return;
        }
    }
    throw RoomCodeError("encode: number " + formatNumber(v) + " cannot be written with these markers");
}

void RoomWriter::writeKey(std::string_view k) {
    if (k.size() > 4) throw RoomCodeError("encode: key \"" + std::string(k) + "\" is too long");
    long c = 0;
    for (size_t i = 0; i < k.size(); ++i) {
        unsigned ch = static_cast<unsigned char>(k[i]);
        if (ch < 96 || ch > 127 || (i + 1 == k.size() && ch == 96))
            throw RoomCodeError("encode: key \"" + std::string(k) + "\" cannot be spelled in RoomCode");
        c |= long(ch - 96) << (5 * i);
    }
    long u = c + m_.bias;
    if (u > 0xFFFF || char16_t(u) == m_.block)
        throw RoomCodeError("encode: key \"" + std::string(k) + "\" does not fit in one unit");
    out_.push_back(char16_t(u));
}

void RoomWriter::writeValue(const PropertyValue& v, bool inBlock) {
    if (v.isNumber()) {
        char16_t f[3] = {m_.delim, m_.list, kRoomDeleteMark};
        writeNumber(v.number(), std::u16string_view(f, inBlock ? 3 : 2));
    } else if (v.isString()) {
        out_.push_back(m_.delim);
        for (char16_t u : utf8ToUtf16(v.string())) {
            if (u == m_.delim) {
                if (m_.delim == kRoomReplacementUnit)
                    throw RoomCodeError("encode: a string holds the delimiter U+007F");
                out_.push_back(kRoomReplacementUnit);
            } else if (u == kRoomReplacementUnit) {
                throw RoomCodeError("encode: a string holds U+007F, which reads back as the delimiter");
            } else {
                out_.push_back(u);
            }
        }
        out_.push_back(m_.delim);
    } else if (v.isList()) {
        out_.push_back(m_.list);
        writeSmall(long(v.list().size()), "list length");
        for (const auto& e : v.list()) writeValue(e, false);
    } else {
        throw RoomCodeError("encode: only numbers, strings and lists can be written");
    }
}

void RoomWriter::group(int cid) {
    out_.push_back(m_.object);
    writeSmall(cid, "library index");
    inGroup_ = true;
}

void RoomWriter::instance(double x, double y, const std::vector<RoomOverride>& overrides) {
    if (!inGroup_) throw RoomCodeError("encode: an instance outside a group");
    // x must not end the group, nor be taken for the block of the instance before.
    const char16_t f[3] = {m_.object, m_.layer, m_.block};
    writeNumber(x, std::u16string_view(f, 3));
    writeNumber(y, {});
    if (overrides.empty()) return;
    out_.push_back(m_.block);
    for (const auto& o : overrides) {
        writeKey(o.key);
        if (o.value) writeValue(*o.value, true);
        else out_.push_back(kRoomDeleteMark);
    }
    out_.push_back(m_.block);
}

void RoomWriter::endLayer() {
    out_.push_back(m_.layer);
    inGroup_ = false;
}

std::u16string encodeRoom(std::vector<RoomEntry> entries, RoomMarkers markers) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RoomEntry& a, const RoomEntry& b) { return a.layer < b.layer; });
    RoomWriter w(markers);
    int layer = 0;
    std::optional<int> cid;
    for (const auto& e : entries) {
        if (e.layer < 0 || e.layer >= kRoomLayerCount)
            throw RoomCodeError("encode: layer " + std::to_string(e.layer) + " is not 0 to 11");
        for (; layer < e.layer; ++layer) {
            w.endLayer();
            cid.reset();
        }
        if (e.cid != cid) {
            w.group(e.cid);
            cid = e.cid;
        }
        w.instance(e.x, e.y, e.overrides);
    }
    for (; layer < kRoomLayerCount - 1; ++layer) w.endLayer();
    return w.text();
}

}  // namespace ztr::data
