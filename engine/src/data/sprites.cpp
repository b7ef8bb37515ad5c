/*
 * Turns sprite records into drawable, collidable sprites and builds the string keys that sprite,
 * background and text pictures go by. A sprite id first gives a data key, then the room's colour
 * suffix is appended; an entry that carries its own data key skips the first step. Texts are
 * instead reduced to a style string holding the properties compared, and TextKeys numbers the
 * distinct strings. That map is the sole state kept between calls, so the same styles asked for in
 * another order get other keys.
 */
#include "data/sprites.h"

#include <cmath>

#include "data/builtin.h"
#include "data/text.h"

namespace ztr::data {

int identifierDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
    if (c == '(') return 62;
    if (c == ')') return 63;
    return -1;
}

std::vector<uint8_t> decodeMask(std::string_view chars) {
    std::vector<uint8_t> bits;
    bits.reserve(chars.size() * 6);
    for (char c : chars) {
        int d = identifierDigit(c);
        // 'a' is digit 10 and gives 0,0,1,0,1,0. The -1 of an unknown character has all its bits
        // set, so each shift still yields 1.
        for (int b = 5; b >= 0; --b) bits.push_back(uint8_t((d >> b) & 1));
    }
    return bits;
}

std::vector<int32_t> frameIds(const PropertyValue& frames, int n) {
    std::vector<int32_t> out;
    if (frames.isNumber()) {
        double first = frames.number();
        for (int k = 0; k < n; ++k) {
            double id = first + k;
            // The range test comes before the cast, which would be undefined for a double outside
            // int32_t; NaN fails it too. With first = -2 and n = 4 the ids are kNoPicture,
            // kNoPicture, 0, 1.
            out.push_back(id >= 0 && id < 2147483647.0 && id == std::trunc(id) ? int32_t(id) : kNoPicture);
        }
    } else if (frames.isString()) {
        const std::string& t = frames.string();
        size_t start = 0;
        for (;;) {
            size_t comma = t.find(',', start);
            std::string item = t.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // Empty text would convert to 0, a valid id, so it is made NAN here: "3,,5" gives 3,
            // kNoPicture, 5.
            double id = item.empty() ? NAN : textToNumber(utf8ToUtf16(item));
            out.push_back(id >= 0 && id < 2147483647.0 && id == std::trunc(id) ? int32_t(id) : kNoPicture);
            // Leaving only after the item is stored keeps the one behind a trailing comma: "4,"
            // gives two entries. The count follows the text, not n.
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return out;
}

PreparedSprite prepareSprite(const SpriteRecord& r, std::string name) {
    PreparedSprite s;
    s.name = std::move(name);
    s.i = r.i;
    s.n = r.n;
    s.x = r.x;
    s.y = r.y;
    s.tx = r.tx;
    s.ty = r.ty;
    s.w = r.w;
    s.h = r.h;
    s.bL = r.L;
    s.bT = r.T;
    // Without its own size the box runs from its offset to the sprite's far edge: w = 32 and L = 4
    // give 28.
    s.boxW = r.W ? *r.W : r.w - r.L;
    s.boxH = r.H ? *r.H : r.h - r.T;
    s.ims = r.s;
    s.px = r.p.has_value();
    // A mask text that is present but empty still sets px and stores one empty mask.
    if (r.p) {
        const std::string& p = *r.p;
        size_t start = 0;
        for (;;) {
            size_t comma = p.find(',', start);
            s.mask.push_back(decodeMask(std::string_view(p).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    if (r.n == 1) {
        s.j = r.j;
        s.k = r.k;
    }
    s.m = r.m;
    if (r.ci) {
        s.ci = r.ci;
        s.cw = r.cw;
    }
    s.tile = r.i && *r.i == 2;
    s.frames = frameIds(r.frameIds, r.n);
    return s;
}

std::string spriteDataKey(const GameDocument& doc, std::string_view spriteId) {
    std::string_view builtin = builtinSpriteKey(spriteId);
    if (!builtin.empty()) return std::string(builtin);
    const std::string* own = doc.gameSpriteKey(spriteId);
    return own ? *own : std::string();
}

std::string_view spriteBaseName(std::string_view id) {
    if (id.size() > 2 && id[id.size() - 2] == '_') return id.substr(0, id.size() - 2);
    return id;
}

std::string_view colourSuffix(const RoomRecord& room, std::string_view spriteId) {
    for (const auto& [suffix, ids] : room.col)
        for (const auto& id : ids)
            if (id == spriteId) return suffix;
    return {};
}

std::string spriteKey(const GameDocument& doc, const RoomRecord& room, std::string_view spriteId) {
    std::string key = spriteDataKey(doc, spriteId);
    // Returning before the suffix keeps the key empty; a suffix alone would look like a real key.
    if (key.empty()) return key;
    key += colourSuffix(room, spriteId);
    return key;
}

std::string roomSpriteEntryKey(const GameDocument& doc, const RoomRecord& room, std::string_view entry) {
    size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return spriteKey(doc, room, entry);
    std::string_view id = entry.substr(0, colon);
    std::string key(entry.substr(colon + 1));
    // "ply:" has nothing after the colon and falls back to the lookup by id. Otherwise the colour
    // still goes by the id, not by the data key given.
    if (key.empty()) return spriteKey(doc, room, id);
    key += colourSuffix(room, id);
    return key;
}

std::string backgroundKey(const BackgroundRecord& bg) {
    std::string key = bg.id ? *bg.id : std::string(kBuiltinBackgrounds[0]);
    if (bg.g) key += *bg.g;
    return key;
}

namespace {

// The order matters: kind 64 takes just the first six names, so moving one across that border
// changes which texts share a key.
const char* const kTextProps[10] = {"ftf", "fts", "ftt", "ftc", "fst", "fkc", "fsd", "fsc", "txt", "fta"};

// Absent properties are kept apart from every value, null included.
template <class Record>
void appendStyleValue(std::string& out, const Record& add, std::string_view key) {
    // Kind 42 without w and with h = 20 starts "42|~|20". No JSON value begins with '~', so the
    // mark cannot be mistaken for one.
    out.push_back('|');
    if (const PropertyValue* v = add.find(key)) appendJson(out, *v);
    else out.push_back('~');
}

template <class Record>
std::optional<std::string> styleFrom(int kind, const Record& add) {
    if (!TextKeys::hasStyle(kind)) return std::nullopt;
    std::string style = kind == 42 ? "42" : "64";
    if (kind == 42) {
        appendStyleValue(style, add, "w");
        appendStyleValue(style, add, "h");
    }
    for (int k = 0; k < (kind == 42 ? 10 : 6); ++k) appendStyleValue(style, add, kTextProps[k]);
    return style;
}

}  // namespace

std::optional<std::string> TextKeys::styleOf(int kind, const PropertyRecord& add) { return styleFrom(kind, add); }
std::optional<std::string> TextKeys::styleOf(int kind, const OverlayRecord& add) { return styleFrom(kind, add); }

std::string TextKeys::gameOverStyle(const PropertyRecord& gov) {
    std::string style = "gov";
    for (const char* suffix : {"1", "2"})
        for (const char* p : kTextProps) appendStyleValue(style, gov, std::string(p) + suffix);
    return style;
}

const std::string& TextKeys::keyFor(const std::string& style) {
    auto it = keys_.find(style);
    if (it != keys_.end()) return it->second;
    // The size before insertion is the next free number, as entries are never removed. The
    // returned reference survives later insertions, since std::map does not move its nodes.
    std::string key = "txt" + std::to_string(keys_.size());
    return keys_.emplace(style, std::move(key)).first->second;
}

PropertyRecord mergedGameOverText(const RoomRecord& room) {
    PropertyRecord gov = builtinGameOverText();
    for (const auto& [kind, overrides] : room.bobj) {
        if (kind != "gov") continue;
        for (const auto& [k, v] : overrides) {
            // A null override drops the default altogether, so gameOverStyle writes '~' for that
            // property.
            if (v.isNull()) gov.remove(k);
            else gov.set(k, v);
        }
    }
    return gov;
}

}  // namespace ztr::data
