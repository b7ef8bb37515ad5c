/*
 * Turns the text of a game document into a GameDocument of typed records, or throws DocumentError
 * naming the place that does not fit, and answers lookups on the result. RapidJSON first builds a
 * DOM, for game documents one whose strings lie in the text buffer; modelOf() then walks it and
 * copies what it needs into the records, so DOM and buffer can go once it returns. The small
 * readers share one pattern: find a member by key, apply a default or refuse, and hand on a Path
 * for the message. parse() works on its own copy and retries once when an escaped lone surrogate
 * stops the parser, while parseInPlace() uses up the caller's text. parseValue() sends other JSON
 * through the same recursive conversion that serves the free-form parts of the records.
 */
#include "data/document.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "data/json.h"
#include "data/text.h"

namespace ztr::data {

namespace {

using Json = rapidjson::Value;

// Where a value sits in the document, rendered only when an error names it.
struct Path {
    // Points at the caller's Path and owns nothing, so a parent must outlive its children. That is
    // why a Path that is kept gets a local of its own (rp, op, ep) before at() is called on it for
    // each element.
    const Path* parent = nullptr;
    std::string_view key;
    // -1 marks a step by key; 0 and up is a list position, which render() tests first.
    long index = -1;

    Path at(std::string_view k) const { return {this, k, -1}; }
    Path at(size_t i) const { return {this, {}, long(i)}; }
    std::string str() const {
        std::string s = render();
        return s.empty() ? "document" : s;
    }
    // Recurses to the root and builds the text on the way back. For R, 2, bg the results are "R",
    // "R[2]" and "R[2].bg"; the dot is left out while the text is still empty. The root itself
    // renders as nothing, which str() replaces with "document".
    std::string render() const {
        std::string s = parent ? parent->render() : std::string();
        if (index >= 0) {
            s += '[';
            s += std::to_string(index);
            s += ']';
        } else if (!key.empty()) {
            if (!s.empty()) s += '.';
            s += key;
        }
        return s;
    }
};

[[noreturn]] void fail(const Path& p, const std::string& what) { throw DocumentError(p.str() + ": " + what); }

const char* typeName(const Json& v) {
    switch (v.GetType()) {
        case rapidjson::kNullType: return "null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType: return "a boolean";
        case rapidjson::kObjectType: return "an object";
        case rapidjson::kArrayType: return "a list";
        case rapidjson::kStringType: return "text";
        default: return "a number";
    }
}

[[noreturn]] void wrongType(const Path& p, const Json& v, const char* want) {
    fail(p, std::string("expected ") + want + ", found " + typeName(v));
}

// The last member of that name: a repeated key means its last value, as in the page's parser.
const Json* member(const Json& obj, const char* key) {
    const size_t len = std::strlen(key);
    // Walks backwards so that the first hit is the last duplicate: {"a":1,"b":2,"a":3} gives 3 for
    // "a". In an empty object end equals begin and the loop does not run. The caller must have
    // checked that obj is an object.
    for (auto it = obj.MemberEnd(); it != obj.MemberBegin();) {
        --it;
        // Lengths are compared before bytes because a JSON key may contain a NUL, which a C string
        // comparison would take for its end.
        if (it->name.GetStringLength() == len && std::memcmp(it->name.GetString(), key, len) == 0) return &it->value;
    }
    return nullptr;
}

// A key that is present with null passes here and is refused by the caller's type check, so the
// message says "found null" instead of "missing key". The reference points into the DOM.
const Json& require(const Json& obj, const char* key, const Path& p) {
    const Json* v = member(obj, key);
    if (!v) fail(p, std::string("missing key \"") + key + "\"");
    return *v;
}

void expectObject(const Json& v, const Path& p) {
    if (!v.IsObject()) wrongType(p, v, "an object");
}

const Json& expectArray(const Json& v, const Path& p) {
    if (!v.IsArray()) wrongType(p, v, "a list");
    return v;
}

std::string_view sv(const Json& v) { return {v.GetString(), v.GetStringLength()}; }

double number(const Json& v, const Path& p) {
    if (!v.IsNumber()) wrongType(p, v, "a number");
    return v.GetDouble();
}

double numberOr(const Json& obj, const char* key, const Path& p, double dflt) {
    const Json* v = member(obj, key);
    // A missing key and an explicit null both mean the default, but a value of another type still
    // throws. optNumber() and integerOr() follow the same rule.
    return v && !v->IsNull() ? number(*v, p.at(key)) : dflt;
}

std::optional<double> optNumber(const Json& obj, const char* key, const Path& p) {
    const Json* v = member(obj, key);
    if (!v || v->IsNull()) return std::nullopt;
    return number(*v, p.at(key));
}

// Whole numbers that index or select something: out-of-range values are refused, never cast.
int integer(double d, const Path& p, double lo, double hi) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The trunc comparison then turns away fractions such as 2.5. The cast below is
    // defined only while callers keep lo and hi within int; the widest used here is 1e9 either
    // way.
    if (!(d >= lo && d <= hi) || d != std::trunc(d))
        fail(p, "expected a whole number from " + formatNumber(lo) + " to " + formatNumber(hi) + ", found " + formatNumber(d));
    return int(d);
}

// The default is returned without a range check, so it has to be valid by itself.
int integerOr(const Json& obj, const char* key, const Path& p, int dflt, double lo, double hi) {
    const Json* v = member(obj, key);
    if (!v || v->IsNull()) return dflt;
    return integer(number(*v, p.at(key)), p.at(key), lo, hi);
}

std::string text(const Json& v, const Path& p) {
    if (!v.IsString()) wrongType(p, v, "text");
    return std::string(sv(v));
}

// File keys and suffixes are joined into names, so a number serves as its decimal text.
std::string textOrNumber(const Json& v, const Path& p) {
    if (v.IsString()) return std::string(sv(v));
    if (v.IsNumber()) return formatNumber(v.GetDouble());
    wrongType(p, v, "text or a number");
}

std::optional<std::string> optTextOrNumber(const Json& obj, const char* key, const Path& p) {
    const Json* v = member(obj, key);
    if (!v || v->IsNull()) return std::nullopt;
    return textOrNumber(*v, p.at(key));
}

// Flags: anything but 0, false, null and empty text is on.
bool flagOr(const Json& obj, const char* key, bool dflt) {
    const Json* v = member(obj, key);
    if (!v) return dflt;
    // Null switches a flag off here, unlike the number readers, where it means the default: a room
    // with "cP": null gets false although cP defaults to true.
    if (v->IsNull() || v->IsFalse()) return false;
    if (v->IsNumber()) return v->GetDouble() != 0;
    if (v->IsString()) return v->GetStringLength() != 0;
    // Reached by true, lists and objects, even empty ones. Text is judged by its length alone, so
    // "0" and "false" count as on.
    return true;
}

// Declared ahead because toValue() and toRecord() call each other.
PropertyRecord toRecord(const Json& v, const Path& p, int depth);

// Ordered maps: a repeated key keeps its first place and takes its last value.
template <class T>
void putOrdered(std::vector<std::pair<std::string, T>>& map, std::string_view key, T value) {
    // With a:1, b:2, a:3 the result is a:3, b:2. The scan is linear, so filling a map costs time
    // in the square of its size, but it keeps the keys unique, which the lookups by key build on.
    for (auto& e : map)
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    map.emplace_back(std::string(key), std::move(value));
}

PropertyValue toValue(const Json& v, const Path& p, int depth) {
    // Checked before going deeper, so the recursion stops at the limit: a value at depth 256 is
    // converted, one at 257 throws.
    if (depth > kMaxDocumentDepth) fail(p, "nested deeper than " + std::to_string(kMaxDocumentDepth) + " levels");
    switch (v.GetType()) {
        case rapidjson::kNullType: return {};
        case rapidjson::kFalseType: return PropertyValue(false);
        case rapidjson::kTrueType: return PropertyValue(true);
        case rapidjson::kStringType: return PropertyValue(std::string(sv(v)));
        case rapidjson::kNumberType: return PropertyValue(v.GetDouble());
        case rapidjson::kArrayType: {
            PropertyList l;
            l.reserve(v.Size());
            for (rapidjson::SizeType k = 0; k < v.Size(); ++k) l.push_back(toValue(v[k], p.at(k), depth + 1));
            return PropertyValue(std::move(l));
        }
        // An object is the one type left at this point. It passes depth on unchanged because
        // toRecord() adds the level for its members; adding one here too would count each object
        // twice.
        default: return PropertyValue(toRecord(v, p, depth));
    }
}

PropertyRecord toRecord(const Json& v, const Path& p, int depth) {
    expectObject(v, p);
    // Repeated here because optRecord() and the room and sprite readers enter through toRecord()
    // directly, at depth 1, without passing toValue().
    if (depth > kMaxDocumentDepth) fail(p, "nested deeper than " + std::to_string(kMaxDocumentDepth) + " levels");
    PropertyRecord r;
    r.reserve(v.MemberCount());
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        std::string_view k = sv(it->name);
        r.set(k, toValue(it->value, p.at(k), depth + 1));
    }
    return r;
}

PropertyRecord optRecord(const Json& obj, const char* key, const Path& p) {
    const Json* v = member(obj, key);
    if (!v || v->IsNull()) return {};
    return toRecord(*v, p.at(key), 1);
}

BackgroundRecord parseBackground(const Json& v, const Path& p) {
    expectObject(v, p);
    BackgroundRecord b;
    b.m = integerOr(v, "m", p, 0, 0, 1e9);
    b.id = optTextOrNumber(v, "id", p);
    b.g = optTextOrNumber(v, "g", p);
    b.h = optNumber(v, "h", p);
    b.v = optNumber(v, "v", p);
    b.a = optNumber(v, "a", p);
    b.sx = optNumber(v, "sx", p);
    b.sy = optNumber(v, "sy", p);
    return b;
}

RoomMusic parseRoomMusic(const Json& v, const Path& p) {
    expectObject(v, p);
    RoomMusic m;
    // Without "i" the room asks for silence (-2), not for keeping the current music (-1).
    m.i = numberOr(v, "i", p, -2);
    m.a = flagOr(v, "a", true);
    m.l = flagOr(v, "l", true);
    m.s = flagOr(v, "s", false);
    return m;
}

RoomRecord parseRoom(const Json& v, const Path& p) {
    expectObject(v, p);
    RoomRecord r;
    r.id = number(require(v, "id", p), p.at("id"));
    r.type = integer(number(require(v, "type", p), p.at("type")), p.at("type"), 0, 4);
    r.w = number(require(v, "w", p), p.at("w"));
    r.h = number(require(v, "h", p), p.at("h"));
    const Json& obj = require(v, "obj", p);
    if (!obj.IsString()) wrongType(p.at("obj"), obj, "text");
    // Copied as UTF-8 without conversion, while flag below becomes UTF-16 units. The copy is
    // needed because the DOM's string goes away with the text buffer.
    r.obj = sv(obj);
    if (const Json* f = member(v, "flag"); f && !f->IsNull()) {
        if (!f->IsString()) wrongType(p.at("flag"), *f, "text");
        r.flag = utf8ToUtf16(sv(*f));
    }
    r.x = optNumber(v, "x", p);
    r.y = optNumber(v, "y", p);
    if (const Json* s = member(v, "spr"); s && !s->IsNull()) {
        Path sp = p.at("spr");
        // expectArray() sits in the loop condition, so it runs before the first element is
        // touched: a value that is not a list throws instead of being indexed, and an empty list
        // adds nothing. The other loops of this shape depend on that too.
        for (rapidjson::SizeType k = 0; k < expectArray(*s, sp).Size(); ++k) r.spr.push_back(text((*s)[k], sp.at(k)));
    }
    if (const Json* c = member(v, "col"); c && !c->IsNull()) {
        Path cp = p.at("col");
        expectObject(*c, cp);
        for (auto it = c->MemberBegin(); it != c->MemberEnd(); ++it) {
            std::string list = text(it->value, cp.at(sv(it->name)));
            std::vector<std::string> ids;
            size_t start = 0;
            // Splits at each bar and keeps empty pieces. "3|7" pushes "3", moves start to 2, finds
            // no further bar, pushes "7" and stops. "3|" gives "3" and "", and empty text gives
            // one empty id, so the list has at least one entry.
            for (;;) {
                size_t bar = list.find('|', start);
                ids.push_back(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            putOrdered(r.col, sv(it->name), std::move(ids));
        }
    }
    if (const Json* c = member(v, "_i"); c && !c->IsNull()) {
        Path cp = p.at("_i");
        for (rapidjson::SizeType k = 0; k < expectArray(*c, cp).Size(); ++k)
            r._i.push_back(integer(number((*c)[k], cp.at(k)), cp.at(k), 0, 1e9));
    }
    r.bg = parseBackground(require(v, "bg", p), p.at("bg"));
    if (auto d = optNumber(v, "dbg", p)) {
        // The range check comes first: 12 is accepted and leaves dbg unset, while 13 throws.
        int layer = integer(*d, p.at("dbg"), 0, 12);
        if (layer != 12) r.dbg = layer;
    }
    r.bgm = parseRoomMusic(require(v, "bgm", p), p.at("bgm"));
    if (const Json* b = member(v, "bobj"); b && !b->IsNull()) {
        Path bp = p.at("bobj");
        expectObject(*b, bp);
        // Null may stand for the whole of bobj but not for one kind's entry, since toRecord()
        // accepts objects alone.
        for (auto it = b->MemberBegin(); it != b->MemberEnd(); ++it)
            putOrdered(r.bobj, sv(it->name), toRecord(it->value, bp.at(sv(it->name)), 1));
    }
    r.RV = optRecord(v, "RV", p);
    r.cP = flagOr(v, "cP", true);
    r.cR = flagOr(v, "cR", true);
    r.cI = flagOr(v, "cI", true);
    r.cN = flagOr(v, "cN", true);
    r.ptc = numberOr(v, "ptc", p, 0);
    r.oR = optNumber(v, "oR", p);
    r.gui = flagOr(v, "gui", false);
    r.vM = integerOr(v, "vM", p, 0, 0, 2);
    r.vW = optNumber(v, "vW", p);
    r.vH = optNumber(v, "vH", p);
    r.vMW = optNumber(v, "vMW", p);
    r.vMH = optNumber(v, "vMH", p);
    r.vS = optNumber(v, "vS", p);
    r.vSm = numberOr(v, "vSm", p, 10);
    return r;
}

ObjectRecord parseObject(const Json& v, const Path& p) {
    expectObject(v, p);
    ObjectRecord o;
    if (auto k = optNumber(v, "ind", p)) o.ind = integer(*k, p.at("ind"), -1e9, 1e9);
    // No null test is needed: toValue() turns null into an empty PropertyValue, the same state
    // that an absent key leaves.
    if (const Json* s = member(v, "spr")) o.spr = toValue(*s, p.at("spr"), 1);
    o.add = optRecord(v, "add", p);
    o.def = optNumber(v, "def", p);
    return o;
}

SpriteRecord parseSprite(const Json& v, const Path& p) {
    expectObject(v, p);
    SpriteRecord s;
    if (auto c = optNumber(v, "i", p)) s.i = integer(*c, p.at("i"), -1e9, 1e9);
    s.n = integerOr(v, "n", p, 1, 0, 1e6);
    const Json& f = require(v, "_", p);
    // Type-checked here because toValue() would accept anything. The value stays a number or text
    // as written; comma-separated text is not split at this stage.
    if (!f.IsNumber() && !f.IsString()) wrongType(p.at("_"), f, "a number or text");
    s.frameIds = toValue(f, p.at("_"), 1);
    s.x = numberOr(v, "x", p, 0);
    s.y = numberOr(v, "y", p, 0);
    s.tx = numberOr(v, "tx", p, 0);
    s.ty = numberOr(v, "ty", p, 0);
    s.w = numberOr(v, "w", p, 32);
    s.h = numberOr(v, "h", p, 32);
    s.L = numberOr(v, "L", p, 0);
    s.T = numberOr(v, "T", p, 0);
    s.W = optNumber(v, "W", p);
    s.H = optNumber(v, "H", p);
    s.s = numberOr(v, "s", p, 0);
    if (const Json* m = member(v, "p"); m && !m->IsNull()) s.p = text(*m, p.at("p"));
    s.j = numberOr(v, "j", p, 0);
    s.k = numberOr(v, "k", p, 0);
    s.m = numberOr(v, "m", p, 0);
    // Kept optional instead of going through optRecord(), so that an absent key can still be told
    // from an empty object.
    if (const Json* c = member(v, "ci"); c && !c->IsNull()) s.ci = toRecord(*c, p.at("ci"), 1);
    if (const Json* c = member(v, "cw"); c && !c->IsNull()) s.cw = toRecord(*c, p.at("cw"), 1);
    return s;
}

// "slot-family-count"; the family is everything between the first and the last "-".
FontEntry parseFont(const Json& v, const Path& p) {
    std::string t = text(v, p);
    size_t a = t.find('-'), b = t.rfind('-');
    // With no dash both searches give npos, and with a single dash they give the same position;
    // either way there are not three parts. "2--3" passes, with an empty family.
    if (a == std::string::npos || a == b) fail(p, "font entry \"" + t + "\" is not slot-family-count");
    // Truncating first lets a fraction through as its whole part, so 2.7 reads as slot 2;
    // integer() below still refuses NaN and values out of range.
    double slot = std::trunc(textToNumber(utf8ToUtf16(t.substr(0, a))));
    double files = std::trunc(textToNumber(utf8ToUtf16(t.substr(b + 1))));
    FontEntry e;
    e.slot = integer(slot, p, 0, 1e6);
    // For "2-Sans-Bold-3" the dashes are at 1 and 11, so this takes 9 characters from position 2:
    // "Sans-Bold". The slot is 2 and the count 3.
    e.family = t.substr(a + 1, b - a - 1);
    e.files = integer(files, p, 1, 4);
    return e;
}

MusicRecord parseMusic(const Json& v, const Path& p) {
    expectObject(v, p);
    MusicRecord m;
    m.i = number(require(v, "i", p), p.at("i"));
    m.d = textOrNumber(require(v, "d", p), p.at("d"));
    m.v = numberOr(v, "v", p, 100);
    return m;
}

// `_i`: "id:index,id:index"; both parts truncated to integers; unreadable pairs map nothing.
std::map<long long, int> parseObjectIds(const std::string& t) {
    std::map<long long, int> out;
    size_t start = 0;
    for (;;) {
        size_t comma = t.find(',', start);
        // An empty piece, as after a trailing comma, has no colon and is passed over without an
        // error.
        std::string pair = t.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t colon = pair.find(':');
        if (colon != std::string::npos) {
            double id = std::trunc(textToNumber(utf8ToUtf16(pair.substr(0, colon))));
            double idx = std::trunc(textToNumber(utf8ToUtf16(pair.substr(colon + 1))));
            // Has to stand before the casts, because converting a double that does not fit the
            // integer type is undefined. NaN fails these comparisons as well. The id limit lies
            // below 2^53, where doubles still hold whole numbers exactly. Whether the index exists
            // in _o is left to objectById().
            if (std::fabs(id) < 9.0e15 && idx >= 0 && idx <= 2147483647.0)
                out[(long long)id] = int(idx);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// JSON text with escaped lone high surrogates ("\ud800" not followed by a low one) is valid
// for the page's parser; our parser refuses those escapes, so they are rewritten as their
// 3-byte WTF-8 form, which reads back as the same 16-bit unit.
std::string rewriteLoneSurrogates(std::string_view s) {
    std::string out;
    // Enough for the whole result: six characters of an escape shrink to three bytes and the rest
    // is copied one to one.
    out.reserve(s.size());
    // Reads four hex digits at `at` and returns false if the text ends early or a character is no
    // hex digit. v is meaningful only after true, so the conditions below test the result before
    // looking at u or u2.
    auto hex4 = [&](size_t at, unsigned& v) {
        if (at + 4 > s.size()) return false;
        v = 0;
        for (size_t k = at; k < at + 4; ++k) {
            char c = s[k];
            unsigned d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + d;
        }
        return true;
    };
    // Escapes exist only inside strings, so text outside them is copied unchanged and a quote
    // there opens one.
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (!inString) {
            if (c == '"') inString = true;
            out.push_back(c);
            continue;
        }
        if (c == '"') {
            inString = false;
            out.push_back(c);
        } else if (c == '\\' && i + 1 < s.size()) {
            unsigned u, u2;
            if (s[i + 1] == 'u' && hex4(i + 2, u) && u >= 0xD800 && u <= 0xDBFF &&
                !(i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u' && hex4(i + 8, u2) && u2 >= 0xDC00 && u2 <= 0xDFFF)) {
                // Packs the unit as 4, 6 and 6 bits: D800 becomes the bytes ED A0 80.
                out.push_back(char(0xE0 | (u >> 12)));
                out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
                out.push_back(char(0x80 | (u & 0x3F)));
                // Five here and one from the loop step over the six characters of the escape.
                i += 5;
            } else {
                out.push_back(c);
                out.push_back(s[++i]);
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

PropertyValue parseValue(std::string_view json) {
    rapidjson::Document d;
    const rapidjson::ParseResult r = parseJson(d, json);
    if (r.IsError())
        throw DocumentError(std::string("not valid JSON: ") + rapidjson::GetParseError_En(r.Code()) + " (at byte " +
                            std::to_string(r.Offset()) + ")");
    // Depth starts at 0 and the root may be of whatever JSON type. The result owns its text, so
    // the DOM can be dropped on return.
    return toValue(d, Path{}, 0);
}

namespace {

// Copies the members of `root` named in `kept` as one JSON object text.
void keepMembers(const Json& root, KeptMembers& kept) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.StartObject();
    // The output follows the order of `names`, not of the document. Absent names are skipped, a
    // null value is written as null, and with none present the text is "{}". A repeated key gives
    // its last value, as it does in the model.
    for (const char* name : kept.names) {
        const Json* v = member(root, name);
        if (!v) continue;
        w.Key(name);
        v->Accept(w);
    }
    w.EndObject();
    kept.json.assign(out.GetString(), out.GetSize());
}

GameDocument modelOf(const rapidjson::Document& d, KeptMembers* kept);

// Parses the NUL-terminated text in place: strings are unescaped where they stand instead of
// copied, and scanned 16 bytes at a time (a game document is mostly long RoomCode strings).
// With `lonely`, an escaped lone surrogate throws LoneSurrogates, for a retry on rewritten text.
GameDocument parseText(char* text, size_t size, KeptMembers* kept, bool lonely) {
    // Skips a UTF-8 byte order mark, which is not JSON. Byte offsets in the errors below then
    // count from after the mark. The size serves this test alone; the parser stops at the NUL.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    rapidjson::Document d;
    const rapidjson::ParseResult r = parseJsonInPlace(d, text);
    // Has to come before the general error test, which would also catch this code. On the second
    // pass `lonely` is false, so the same failure ends as an ordinary DocumentError and not in
    // another retry.
    if (lonely && r.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid)
        throw LoneSurrogates("game document escapes a lone surrogate (at byte " + std::to_string(r.Offset()) + ")");
    if (r.IsError())
        throw DocumentError(std::string("game document is not valid JSON: ") + rapidjson::GetParseError_En(r.Code()) +
                            " (at byte " + std::to_string(r.Offset()) + ")");
    return modelOf(d, kept);
}

// A NUL-terminated copy of the text, left uninitialised past it.
std::unique_ptr<char[]> terminatedCopy(std::string_view s) {
    // Plain new[] leaves the bytes unset, where make_unique would zero the whole buffer just
    // before it is overwritten. The extra byte holds the NUL that the in-place parser needs.
    std::unique_ptr<char[]> buffer(new char[s.size() + 1]);
    std::memcpy(buffer.get(), s.data(), s.size());
    buffer[s.size()] = '\0';
    return buffer;
}

}  // namespace

GameDocument GameDocument::parseInPlace(char* text, size_t size, KeptMembers* kept) {
    // Cannot retry by itself: by the time the surrogate is met, strings before it have already
    // been unescaped in the caller's buffer.
    return parseText(text, size, kept, true);
}

GameDocument GameDocument::parse(std::string_view json, KeptMembers* kept) {
    std::unique_ptr<char[]> buffer = terminatedCopy(json);  // the DOM's strings point into it until the model is built
    try {
        return parseText(buffer.get(), json.size(), kept, true);
    } catch (const LoneSurrogates&) {
        // Starts again from `json`, because the failed pass has changed the buffer. The first DOM
        // is already gone through unwinding, so its buffer can be replaced, and `kept` is
        // untouched since that pass ended before modelOf().
        const std::string rewritten = rewriteLoneSurrogates(json);
        buffer = terminatedCopy(rewritten);
        return parseText(buffer.get(), rewritten.size(), kept, false);
    }
}

namespace {

GameDocument modelOf(const rapidjson::Document& d, KeptMembers* kept) {
    const Path root;
    if (!d.IsObject()) wrongType(root, d, "an object");
    // Runs before the first check that can refuse a member, so that `kept` is filled even if the
    // model fails.
    if (kept) keepMembers(d, *kept);

    // From here id, N, v, R, _o, _s, _f, _b and _m must be present; i, _i, _t, _v, VAR, ACH, S and
    // F may be missing or null. The first problem throws, and the half-built model is discarded.
    GameDocument g;
    const Json& id = require(d, "id", root);
    if (!id.IsString() && !id.IsNumber()) wrongType(root.at("id"), id, "text or a number");
    g.id = toValue(id, root.at("id"), 1);
    g.N = text(require(d, "N", root), root.at("N"));
    if (const Json* i = member(d, "i"); i && !i->IsNull()) g.i = text(*i, root.at("i"));
    g.v = number(require(d, "v", root), root.at("v"));

    Path rp = root.at("R");
    const Json& rooms = expectArray(require(d, "R", root), rp);
    g.R.reserve(rooms.Size());
    for (rapidjson::SizeType k = 0; k < rooms.Size(); ++k) g.R.push_back(parseRoom(rooms[k], rp.at(k)));

    Path op = root.at("_o");
    const Json& lib = expectArray(require(d, "_o", root), op);
    g._o.reserve(lib.Size());
    for (rapidjson::SizeType k = 0; k < lib.Size(); ++k) g._o.push_back(parseObject(lib[k], op.at(k)));

    if (const Json* i = member(d, "_i"); i && !i->IsNull()) g._i = parseObjectIds(text(*i, root.at("_i")));

    if (const Json* t = member(d, "_t"); t && !t->IsNull()) {
        Path tp = root.at("_t");
        expectObject(*t, tp);
        for (auto it = t->MemberBegin(); it != t->MemberEnd(); ++it)
            putOrdered(g._t, sv(it->name), textOrNumber(it->value, tp.at(sv(it->name))));
    }

    Path sp = root.at("_s");
    const Json& sprites = require(d, "_s", root);
    expectObject(sprites, sp);
    g._s.reserve(sprites.MemberCount());
    for (auto it = sprites.MemberBegin(); it != sprites.MemberEnd(); ++it)
        g._s[std::string(sv(it->name))] = parseSprite(it->value, sp.at(sv(it->name)));

    Path fp = root.at("_f");
    const Json& fonts = expectArray(require(d, "_f", root), fp);
    for (rapidjson::SizeType k = 0; k < fonts.Size(); ++k) g._f.push_back(parseFont(fonts[k], fp.at(k)));

    Path bp = root.at("_b");
    const Json& music = expectArray(require(d, "_b", root), bp);
    for (rapidjson::SizeType k = 0; k < music.Size(); ++k) g._b.push_back(parseMusic(music[k], bp.at(k)));

    Path mp = root.at("_m");
    const Json& sounds = require(d, "_m", root);
    expectObject(sounds, mp);
    for (auto it = sounds.MemberBegin(); it != sounds.MemberEnd(); ++it)
        putOrdered(g._m, sv(it->name), textOrNumber(it->value, mp.at(sv(it->name))));

    if (const Json* x = member(d, "_v"); x && !x->IsNull()) {
        Path vp = root.at("_v");
        expectObject(*x, vp);
        // Either list may be absent. Entries are appended in document order, and their "i" is
        // stored as a field, not used as a position.
        if (const Json* b = member(*x, "b"); b && !b->IsNull()) {
            Path p = vp.at("b");
            for (rapidjson::SizeType k = 0; k < expectArray(*b, p).Size(); ++k) {
                const Json& e = (*b)[k];
                Path ep = p.at(k);
                expectObject(e, ep);
                BlendRecord r;
                r.i = integer(number(require(e, "i", ep), ep.at("i")), ep.at("i"), 0, 1e6);
                r.cs = numberOr(e, "cs", ep, 0);
                r.cd = numberOr(e, "cd", ep, 0);
                r.as = numberOr(e, "as", ep, 0);
                r.ad = numberOr(e, "ad", ep, 0);
                r.cf = numberOr(e, "cf", ep, 0);
                r.af = numberOr(e, "af", ep, 0);
                if (const Json* c = member(e, "cc"); c && !c->IsNull()) r.cc = text(*c, ep.at("cc"));
                r.ac = numberOr(e, "ac", ep, 0);
                g.blends.push_back(std::move(r));
            }
        }
        if (const Json* s = member(*x, "s"); s && !s->IsNull()) {
            Path p = vp.at("s");
            for (rapidjson::SizeType k = 0; k < expectArray(*s, p).Size(); ++k) {
                const Json& e = (*s)[k];
                Path ep = p.at(k);
                expectObject(e, ep);
                EasingRecord r;
                r.i = integer(number(require(e, "i", ep), ep.at("i")), ep.at("i"), 0, 1e6);
                r.a = numberOr(e, "a", ep, 0);
                r.b = numberOr(e, "b", ep, 0);
                r.c = numberOr(e, "c", ep, 0);
                r.d = numberOr(e, "d", ep, 0);
                g.easings.push_back(r);
            }
        }
    }

    g.VAR = optRecord(d, "VAR", root);
    if (const Json* a = member(d, "ACH"); a && !a->IsNull()) {
        Path ap = root.at("ACH");
        for (rapidjson::SizeType k = 0; k < expectArray(*a, ap).Size(); ++k) {
            const Json& e = (*a)[k];
            Path ep = ap.at(k);
            expectObject(e, ep);
            Achievement r;
            r.id = toValue(require(e, "id", ep), ep.at("id"), 1);
            if (const Json* t = member(e, "n"); t && !t->IsNull()) r.n = textOrNumber(*t, ep.at("n"));
            if (const Json* t = member(e, "d"); t && !t->IsNull()) r.d = textOrNumber(*t, ep.at("d"));
            if (const Json* t = member(e, "c"); t && !t->IsNull()) r.c = textOrNumber(*t, ep.at("c"));
            g.ACH.push_back(std::move(r));
        }
    }
    if (auto s = optNumber(d, "S", root)) {
        // 0 is inside the accepted range so that it can be turned into 1 instead of refused; 8
        // throws. Without the key, S keeps its initial 1.
        g.S = integer(*s, root.at("S"), 0, 7);
        if (g.S == 0) g.S = 1;
    }
    g.F = flagOr(d, "F", false);
    // Must follow the filling of _t, whose positions it records.
    g.reindex();
    return g;
}

}  // namespace

const RoomRecord* GameDocument::roomById(double roomId) const {
    // Compares doubles exactly and returns the first match. The pointer leads into R and holds
    // until that vector changes; the other lookups likewise point into their containers.
    for (const auto& r : R)
        if (r.id == roomId) return &r;
    return nullptr;
}

const ObjectRecord* GameDocument::objectById(long long objectId) const {
    auto it = _i.find(objectId);
    // parseObjectIds() accepts indices without knowing the library's size, so the bounds are
    // tested here: "100:5" with three entries in _o gives null for object 100.
    if (it == _i.end() || it->second < 0 || size_t(it->second) >= _o.size()) return nullptr;
    return &_o[size_t(it->second)];
}

const MusicRecord* GameDocument::track(double trackId) const {
    // The list may repeat a track id, and then the first entry wins, unlike repeated keys of an
    // object, where the last one does.
    for (const auto& m : _b)
        if (m.i == trackId) return &m;
    return nullptr;
}

const std::string* GameDocument::soundFile(std::string_view soundId) const {
    for (const auto& [k, f] : _m)
        if (k == soundId) return &f;
    return nullptr;
}

const SpriteRecord* GameDocument::sprite(std::string_view key) const {
    // The map is keyed by std::string and has no lookup by view, so a temporary key is built.
    auto it = _s.find(std::string(key));
    return it == _s.end() ? nullptr : &it->second;
}

const Achievement* GameDocument::achievement(const PropertyValue& achId) const {
    for (const auto& a : ACH)
        if (a.id == achId) return &a;
    return nullptr;
}

const std::string* GameDocument::gameSpriteKey(std::string_view spriteId) const {
    // Differing sizes mean that _t has grown or shrunk since the last reindex(), or holds a
    // repeated id; a linear scan then answers from _t itself. A change that keeps the size, such
    // as renaming an id, does not show here, so reindex() has to follow it.
    if (tIndex.size() != _t.size()) {
        for (const auto& [k, key] : _t)
            if (k == spriteId) return &key;
        return nullptr;
    }
    auto it = tIndex.find(std::string(spriteId));
    return it == tIndex.end() ? nullptr : &_t[it->second].second;
}

void GameDocument::reindex() {
    tIndex.clear();
    // Stores positions, not pointers, so the index stays valid when the document is copied or
    // moved. emplace() keeps the first position of a repeated id, which matches what the linear
    // scan in gameSpriteKey() finds.
    for (size_t k = 0; k < _t.size(); ++k) tIndex.emplace(_t[k].first, k);
}

}  // namespace ztr::data
