/*
 * Turns a folder of author sources into a game folder: one JSON document, a texture atlas with its
 * coordinate table, and copied sound, music and font files. packGame checks the paths, lets Packer
 * build in a temporary folder, and swaps the result in by renaming. The steps share Packer's
 * state, above all the picture list, whose indexes become the frame numbers in sprite records.
 * Their order therefore matters: fonts before texts, sprites before the library that names them,
 * the library before rooms, and the atlas after the last picture. A failed check throws PackError,
 * which becomes the returned text.
 */
#include "pack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "atlas.h"
#include "data/builtin.h"
#include "data/json.h"
#include "data/text.h"
#include "image.h"
#include "render/gradient.h"
#include "room_writer.h"
#include "text.h"

namespace fs = std::filesystem;
using rapidjson::Document;
using rapidjson::Value;

namespace ztr::tool {

namespace {

constexpr int kMaxAtlas = 4096;
constexpr int kPad = 2;  // transparent border around each picture, so mipmaps do not bleed
// maskOf uses six-bit values from 0 to 63 as indexes here, so the string must keep its 64
// characters and their order: 0 gives '0', 10 gives 'a', 36 gives 'A' and 63 gives ')'.
constexpr const char* kIdAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ()";

// Errors travel as exceptions inside the packer and come out as one line.
struct PackError {
    std::string msg;
};
// Never returns, so the code after a failed check can count on the condition it tested.
[[noreturn]] void fail(const std::string& msg) { throw PackError{msg}; }

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) fail(p.string() + ": cannot read");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sources may carry comments and trailing commas; numbers are read as the engine reads them.
constexpr unsigned kParse = rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag;

void parseJson(const fs::path& p, Document& d) {
    std::string text = readText(p);
    const rapidjson::ParseResult r = data::parseJson<kParse>(d, text);
    if (r.IsError()) {
        size_t off = r.Offset(), line = 1, col = 1;
        for (size_t i = 0; i < off && i < text.size(); ++i) text[i] == '\n' ? (++line, col = 1) : ++col;
        fail(p.string() + ":" + std::to_string(line) + ":" + std::to_string(col) + ": bad JSON: " +
             rapidjson::GetParseError_En(r.Code()));
    }
}

std::string jsonText(const Value& v) {
    rapidjson::StringBuffer b;
    rapidjson::Writer<rapidjson::StringBuffer> w(b);
    v.Accept(w);
    return b.GetString();
}

// The default stands in only for a missing key; a key that is present with null or another type is
// an error. obj must be a JSON object, which callers check first.
double num(const Value& obj, const char* key, double def, const std::string& where) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return def;
    if (!it->value.IsNumber()) fail(where + ": \"" + key + "\" must be a number");
    return it->value.GetDouble();
}

// The range is tested while the value is still a double, because converting one that does not fit
// an int is undefined. The default passes through the same test, so a default outside lo to hi
// fails as an author's value would.
int integer(const Value& obj, const char* key, int def, const std::string& where, int lo, int hi) {
    double v = num(obj, key, def, where);
    if (v != std::floor(v) || v < lo || v > hi)
        fail(where + ": \"" + key + "\" must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return int(v);
}

std::string str(const Value& obj, const char* key, const std::string& def, const std::string& where) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return def;
    if (!it->value.IsString()) fail(where + ": \"" + key + "\" must be a text");
    return it->value.GetString();
}

// Text shown by a text style: texts as they are, numbers in their shortest form.
std::string textOf(const Value* v) {
    if (!v) return "";
    if (v->IsString()) return v->GetString();
    if (v->IsNumber()) {
        double d = v->GetDouble();
        // Whole numbers print without a fraction, so 3.0 shows as "3", while 0.5 goes through the
        // JSON writer. The bound keeps the conversion to long long in range.
        if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string((long long)d);
        return jsonText(*v);
    }
    return "";
}

// The document's JSON: strings go through the engine's escaping so that RoomCode units that
// are not valid UTF-8 on their own still read back unit for unit.
void writeJson(std::string& out, const Value& v) {
    if (v.IsObject()) {
        out += '{';
        bool first = true;
        for (auto& m : v.GetObject()) {
            if (!first) out += ',';
            first = false;
            data::appendJsonString(out, data::utf8ToUtf16({m.name.GetString(), m.name.GetStringLength()}));
            out += ':';
            writeJson(out, m.value);
        }
        out += '}';
    } else if (v.IsArray()) {
        out += '[';
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
            if (i) out += ',';
            writeJson(out, v[i]);
        }
        out += ']';
    } else if (v.IsString()) {
        data::appendJsonString(out, data::utf8ToUtf16({v.GetString(), v.GetStringLength()}));
    } else if (v.IsNumber()) {
        // Integers and fractions both pass through double, so they share the engine's number
        // format.
        data::appendJsonNumber(out, v.GetDouble());
    } else if (v.IsBool()) {
        out += v.GetBool() ? "true" : "false";
    } else {
        out += "null";
    }
}

// ---- sprites ----------------------------------------------------------------------------

// One picture to place in the atlas; tiled pictures hold 2x2 copies so that scrolled windows
// read the picture's periodic continuation.
struct Pic {
    // Not owned. The image has to stay at this address until writeAtlas copies from it; it belongs
    // to a sprite, to Packer's rendered list or to the static blank picture.
    const Image* src = nullptr;
    int sx = 0, sy = 0, w = 0, h = 0;
    bool tiled = false;
    // Equal to the picture's position in Packer's pics, because writeAtlas writes the table in
    // that order.
    int uv = 0;  // index in the coordinate table
    PackRect rect;
};

struct Sprite {
    std::string name;   // sprite id (file name without extension)
    std::string where;  // source path for messages
    Image img;
    Document meta;      // the sprite's .json (empty object when absent)
    int fw = 0, fh = 0, n = 0;
    std::vector<int> picOf;  // per frame: index in pics, or -1 for an empty frame
    bool background = false;
};

// Record keys an author may give in a sprite's .json, copied into the sprite record.
const char* const kSpriteKeys[] = {"i", "x", "y", "L", "T", "W", "H", "s", "j", "k", "m", "ci", "cw"};

void loadSprite(const fs::path& png, bool background, Sprite& s) {
    s.name = png.stem().string();
    s.where = png.string();
    s.background = background;
    if (auto e = readPng(png.string(), s.img); !e.empty()) fail(e);
    fs::path meta = png;
    meta.replace_extension(".json");
    if (fs::exists(meta)) {
        parseJson(meta, s.meta);
        // From here on messages name the .json file, since the settings checked below come from
        // it.
        s.where = meta.string();
        if (!s.meta.IsObject()) fail(s.where + ": must hold a JSON object");
    } else {
        s.meta.SetObject();
    }
    const Value& m = s.meta;
    // Without "w" and "h" the whole picture is one frame. The default is range-checked too, so a
    // picture wider than 4096 pixels must be given a frame width.
    s.fw = integer(m, "w", s.img.w, s.where, 1, 4096);
    s.fh = integer(m, "h", s.img.h, s.where, 1, 4096);
    if (s.img.w % s.fw || s.img.h % s.fh)
        fail(s.where + ": the picture's " + std::to_string(s.img.w) + "x" + std::to_string(s.img.h) +
             " pixels are not a whole number of " + std::to_string(s.fw) + "x" + std::to_string(s.fh) + " frames");
    // A 128x64 picture with 32x32 frames has 4 x 2 = 8 cells. "n" may name fewer, which leaves the
    // last cells unused, but never more.
    int cells = (s.img.w / s.fw) * (s.img.h / s.fh);
    s.n = integer(m, "n", cells, s.where, 1, cells);
    // The type is tested here as well because the loop that checks the types of all keys runs only
    // further down.
    if (m.HasMember("i") && m["i"].IsNumber() && m["i"].GetDouble() == 0 && (s.n != 16 || s.fw != 32 || s.fh != 32))
        fail(s.where + ": a player sheet (\"i\": 0) needs 16 frames of 32x32 pixels");
    bool scroll = num(m, "j", 0, s.where) != 0 || num(m, "k", 0, s.where) != 0;
    // A scrolled sprite is stored as 2x2 copies of its single frame, see spriteRecords and
    // writeAtlas.
    if (scroll && s.n != 1) fail(s.where + ": texture scroll (\"j\", \"k\") needs a sprite of one frame");
    for (auto& mem : m.GetObject()) {
        std::string k = mem.name.GetString();
        static const std::set<std::string> numeric = {"i", "x", "y", "L", "T", "W", "H", "s", "j", "k", "m"};
        if (numeric.count(k) && !mem.value.IsNumber()) fail(s.where + ": \"" + k + "\" must be a number");
        if ((k == "ci" || k == "cw") && !mem.value.IsObject()) fail(s.where + ": \"" + k + "\" must map characters to numbers");
        if (k == "mask" && !mem.value.IsBool()) fail(s.where + ": \"mask\" must be true or false");
        static const std::set<std::string> known = {"w", "h", "n", "i", "x", "y", "L", "T", "W", "H", "s", "j",
                                                    "k", "m", "ci", "cw", "mask", "maskAlpha"};
        // Unknown keys are refused, so that a misspelt setting stops the packing and is not
        // silently ignored.
        if (!known.count(k)) fail(s.where + ": unknown key \"" + k + "\"");
    }
}

// Pixel mask of one frame: a bit per pixel of the box (alpha at or above the threshold),
// row by row, six bits per character of the identifier alphabet, most significant first.
std::string maskOf(const Image& img, int fx, int fy, int fw, int fh, int L, int T, int W, int H, int threshold) {
    std::string out;
    int bits = 0, count = 0;
    for (int y = T; y < T + H; ++y)
        for (int x = L; x < L + W; ++x) {
            // The box may reach beyond the frame, and pixels out there count as off. The bounds
            // are tested before the pixel is read, or the read could land in a neighbouring frame
            // or outside the image.
            bool on = x >= 0 && y >= 0 && x < fw && y < fh && img.at(fx + x, fy + y)[3] >= threshold;
            bits = (bits << 1) | on;
            // Six pixels on, off, on, on, off, off make binary 101100, which is 44 and gives 'I'.
            // The bits run on across row ends; rows are not padded.
            if (++count == 6) out += kIdAlphabet[bits], bits = 0, count = 0;
        }
    // A last group of fewer than six bits is filled with zeros on the right. Eight pixels that are
    // all on give ')' for the first six, then binary 11 shifted by 4, which is 48 and gives 'M'.
    if (count) out += kIdAlphabet[bits << (6 - count)];
    return out;
}

// ---- text styles ---------------------------------------------------------------------------

// Appends one property's value (or its absence) to a text style's identity.
void styleId(std::string& id, const Value* v) {
    // The bar keeps neighbouring values apart. A missing value is a bare dash, which differs from
    // the text "-" because jsonText puts texts in quotes.
    id += '|';
    id += v ? jsonText(*v) : std::string("-");
}

// The order matters: textStyle takes only the first six as the identity of a number display, so a
// key moved across that boundary changes which styles share a picture.
const char* const kTextKeys[] = {"ftf", "fts", "ftt", "ftc", "fst", "fkc", "fsd", "fsc", "txt", "fta"};

struct Packer {
    fs::path src;
    Document game;                 // game.json
    Document out;                  // the document being built
    std::vector<Sprite> sprites;   // sorted by name
    std::map<std::string, size_t> spriteByName, backgroundByName;
    std::vector<Pic> pics;
    // Held by pointer so that each image keeps its address while the list grows; the entries in
    // pics point at them.
    std::vector<std::unique_ptr<Image>> rendered;  // text pictures
    std::vector<std::string> fontFamilies;         // slot -> family
    std::vector<int> fontFiles;                    // slot -> file count
    std::map<std::string, std::string> textKeys;   // style identity -> `_s` key
    int textCounter = 0;
    Value sprites_{rapidjson::kObjectType};        // `_s`

    // Library
    std::vector<std::string> libNames;
    // The value is the entry's position in the library, which is also the number that room
    // instances store. libLayer and libKind run parallel to libNames and are read by that same
    // position.
    std::map<std::string, int> libIndex;
    std::vector<int> libLayer;
    std::vector<int> libKind;

    rapidjson::MemoryPoolAllocator<>& A() { return out.GetAllocator(); }
    // Copies the text into the pool of out, so a temporary string may be passed. The length is
    // given explicitly, so a zero character inside does not cut it.
    Value S(const std::string& s) { return Value(s.c_str(), rapidjson::SizeType(s.size()), A()); }

    int addPic(const Image* img, int x, int y, int w, int h, bool tiled) {
        Pic p;
        p.src = img, p.sx = x, p.sy = y, p.w = w, p.h = h, p.tiled = tiled;
        p.uv = int(pics.size());
        pics.push_back(p);
        // The result is the frame number that sprite records store; pictures are never removed or
        // reordered, so it stays valid.
        return p.uv;
    }

    // Font numbers start at 1: ftf 1 reads slot 0, and 0 or less means the default font, as does a
    // slot without a family. The low two bits of the style choose the family's file; with 2 files,
    // style 3 is out of range and falls back to file 0. checkFiles must have filled the slots
    // before this is called.
    std::string fontFileFor(int ftf, int styleBits, const std::string& where) {
        if (ftf <= 0) return defaultFontFile(styleBits);
        size_t slot = size_t(ftf - 1);
        if (slot >= fontFamilies.size() || fontFamilies[slot].empty()) return defaultFontFile(styleBits);
        int k = styleBits & 3;
        if (k >= fontFiles[slot]) k = 0;
        fs::path f = src / "font" / (fontFamilies[slot] + std::to_string(k));
        if (!fs::exists(f)) fail(where + ": font file " + f.string() + " is missing");
        return f.string();
    }

    // The getter hides where properties come from: a library entry, an instance's overrides or the
    // game-over banner. A null result means absent. Numbers and colours of the wrong JSON type
    // take their defaults, but a text that is not a colour is an error.
    TextLine lineFrom(const std::function<const Value*(const char*)>& get, const std::string& where) {
        TextLine l;
        // Numbers out of any sensible range are clamped before they become integers.
        auto n = [&](const char* k, double def) {
            const Value* v = get(k);
            return v && v->IsNumber() ? std::clamp(v->GetDouble(), -1e6, 1e6) : def;
        };
        auto colour = [&](const char* k, const char* def) {
            const Value* v = get(k);
            Rgba c;
            std::string t = v && v->IsString() ? v->GetString() : def;
            if (!parseColour(t, c)) fail(where + ": \"" + k + "\" is not a colour: " + t);
            return c;
        };
        l.text = textOf(get("txt"));
        l.size = n("fts", 16);
        if (!(l.size > 0 && l.size <= 512)) fail(where + ": text size \"fts\" must be from 1 to 512");
        int bits = int(n("ftt", 0));
        l.fontFile = fontFileFor(int(n("ftf", 0)), bits, where);
        l.fill = colour("ftc", "#fff");
        l.stroke = colour("fkc", "#000");
        l.shadow = colour("fsc", "#000");
        l.strokeWidth = std::clamp(n("fst", 0), 0.0, 32.0);
        l.shadowBlur = std::clamp(n("fsd", 0), 0.0, 64.0);
        l.align = int(n("fta", 0));
        return l;
    }

    std::string storeText(Image img, int ox, int oy) {
        std::string key = "txt" + std::to_string(textCounter++);
        // The image moves to its final heap place before a picture refers to it; a pointer to the
        // parameter would dangle after the return.
        rendered.push_back(std::make_unique<Image>(std::move(img)));
        const Image* p = rendered.back().get();
        int uv = addPic(p, 0, 0, p->w, p->h, false);
        Value rec(rapidjson::kObjectType);
        rec.AddMember("w", p->w, A());
        rec.AddMember("h", p->h, A());
        rec.AddMember("x", ox, A());
        rec.AddMember("y", oy, A());
        rec.AddMember("_", uv, A());
        sprites_.AddMember(S(key), rec, A());
        return key;
    }

    // Kind 42 (text image) and kind 64 (number display) styles, in the order preparation
    // meets them; a style met again reuses its picture.
    void textStyle(int kind, const std::function<const Value*(const char*)>& get, const std::string& where) {
        // The kind leads the identity, so an image and a number display with equal properties
        // never share a record.
        std::string id = std::to_string(kind);
        size_t keys = kind == 64 ? 6 : 10;
        // Only the text image is drawn into a box, so only there do the box sides tell two styles
        // apart.
        if (kind == 42)
            for (const char* k : {"w", "h"}) styleId(id, get(k));
        for (size_t i = 0; i < keys; ++i) styleId(id, get(kTextKeys[i]));
        // A repeated style returns before textCounter moves. The number in a txt key is therefore
        // the count of distinct styles met earlier, game-over banners included, and changing the
        // order of calls renames the keys.
        if (textKeys.count(id)) return;
        TextLine l = lineFrom(get, where);
        Image img;
        if (kind == 42) {
            auto side = [&](const char* k) {
                const Value* v = get(k);
                // A missing or non-numeric side becomes 0, and the clamp keeps the conversion to
                // int in range.
                return v && v->IsNumber() ? int(std::clamp(v->GetDouble(), 0.0, 8192.0)) : 0;
            };
            int bw = side("w"), bh = side("h");
            if (auto e = renderText({l}, bw, bh, img); !e.empty()) fail(where + ": " + e);
            textKeys[id] = storeText(std::move(img), 0, 0);
            return;
        }
        // Number display: one frame per character that numbers, times and percentages use.
        std::vector<std::string> chars = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "-", ":", "%", " ", "e", "+"};
        int cw = 0, ch = 0;
        std::vector<int> adv;
        if (auto e = renderGlyphs(l, chars, img, cw, ch, adv); !e.empty()) fail(where + ": " + e);
        rendered.push_back(std::make_unique<Image>(std::move(img)));
        const Image* p = rendered.back().get();
        int first = -1;
        for (size_t k = 0; k < chars.size(); ++k) {
            // The glyphs stand side by side in one image, each cell cw wide, so character k starts
            // at k * cw. They are added without a gap, which lets the record store only the first
            // number: with first = 40, ':' is character 12 and has frame 52.
            int uv = addPic(p, int(k) * cw, 0, cw, ch, false);
            if (first < 0) first = uv;
        }
        std::string key = "txt" + std::to_string(textCounter++);
        Value rec(rapidjson::kObjectType), ci(rapidjson::kObjectType), cwm(rapidjson::kObjectType);
        for (size_t k = 0; k < chars.size(); ++k) {
            // ci gives the frame offset of a character and cw its entry from adv, both keyed by
            // the character itself.
            ci.AddMember(S(chars[k]), Value(int(k)), A());
            cwm.AddMember(S(chars[k]), Value(adv[k]), A());
        }
        rec.AddMember("n", int(chars.size()), A());
        rec.AddMember("w", cw, A());
        rec.AddMember("h", ch, A());
        rec.AddMember("_", first, A());
        rec.AddMember("ci", ci, A());
        rec.AddMember("cw", cwm, A());
        sprites_.AddMember(S(key), rec, A());
        textKeys[id] = key;
    }

    // The game-over banner of a game room: two lines from the room's `gov` settings over
    // the built-in defaults, centred on its origin.
    void gameOverText(const Value* govOverride, const std::string& where) {
        // The engine's built-in banner record, as JSON so that overrides and defaults read alike.
        static Document defaults = [] {
            std::string json;
            data::appendJson(json, data::builtinGameOverText());
            Document d;
            data::parseJson(d, json);
            return d;
        }();
        auto getter = [&](int line) {
            return [&, line](const char* k) -> const Value* {
                std::string key = std::string(k) + std::to_string(line);
                if (govOverride && govOverride->IsObject()) {
                    auto it = govOverride->FindMember(key.c_str());
                    // A null in the room's settings hides the built-in value, and lineFrom then
                    // uses its own default; leaving the key out keeps the built-in value.
                    if (it != govOverride->MemberEnd()) return it->value.IsNull() ? nullptr : &it->value;
                }
                auto it = defaults.FindMember(key.c_str());
                return it == defaults.MemberEnd() ? nullptr : &it->value;
            };
        };
        std::string id = "gov";
        for (int line = 1; line <= 2; ++line)
            for (const char* k : kTextKeys) {
                styleId(id, getter(line)(k));
            }
        // Rooms whose banners come out the same share one picture.
        if (textKeys.count(id)) return;
        std::vector<TextLine> lines;
        for (int line = 1; line <= 2; ++line) {
            TextLine l = lineFrom(getter(line), where + " (game-over text)");
            // Fonts numbered in the banner that the game does not have fall back to the default.
            lines.push_back(l);
        }
        Image img;
        if (auto e = renderText(lines, 0, 0, img); !e.empty()) fail(where + ": game-over text: " + e);
        int w = img.w, h = img.h;
        // The origin is half the size in whole pixels: a banner of 201x60 gets 100 and 30.
        textKeys[id] = storeText(std::move(img), w / 2, h / 2);
    }

    // ---- steps ----

    void loadGame() {
        fs::path g = src / "game.json";
        if (!fs::exists(g)) fail(g.string() + ": missing (every game source folder has one)");
        parseJson(g, game);
        if (!game.IsObject()) fail(g.string() + ": must hold a JSON object");
        // run copies the author's keys and then adds these itself. AddMember does not look for an
        // existing key, so one let through here would appear twice in the document.
        for (const char* k : {"R", "_o", "_s", "_t"})
            if (game.HasMember(k))
                fail(g.string() + ": \"" + k + "\" is computed by the packer; write " +
                     (std::string(k) == "R" ? "rooms in rooms/" : std::string(k) == "_o" ? "library entries under \"objects\"" : "sprites in sprites/"));
        for (const char* k : {"id", "N", "v"})
            if (!game.HasMember(k)) fail(g.string() + ": \"" + k + "\" is required");
        if (!game["id"].IsString() && !game["id"].IsNumber()) fail(g.string() + ": \"id\" must be a text or a number");
        if (!game["N"].IsString()) fail(g.string() + ": \"N\" must be a text");
        if (!game["v"].IsNumber()) fail(g.string() + ": \"v\" must be a number");
        if (game.HasMember("_i")) fail(g.string() + ": \"_i\" is computed by the packer; give library entries an \"oid\"");
    }

    void loadSprites() {
        for (auto [dir, bg] : {std::pair{"sprites", false}, std::pair{"backgrounds", true}}) {
            fs::path d = src / dir;
            if (!fs::exists(d)) continue;
            std::vector<fs::path> files;
            for (auto& e : fs::directory_iterator(d))
                if (e.path().extension() == ".png") files.push_back(e.path());
            // A directory is listed in no fixed order. Sorting gives the same sources the same
            // frame numbers on each run.
            std::sort(files.begin(), files.end());
            for (auto& f : files) {
                std::string name = f.stem().string();
                // storeText and textStyle make keys of this form. Only "txt" followed by nothing
                // but digits is reserved: "txt" alone and "txt1a" are allowed.
                if (name.size() > 3 && name.rfind("txt", 0) == 0 && name.find_first_not_of("0123456789", 3) == std::string::npos)
                    fail(f.string() + ": names txt0, txt1... are kept for pre-rendered texts");
                // Sprites and backgrounds end up in the same record table, so a name must be
                // unique across both folders.
                if (spriteByName.count(name) || backgroundByName.count(name))
                    fail(f.string() + ": a picture named \"" + name + "\" already exists");
                // The sprite is filled in place, and the name maps hold indexes, not pointers,
                // because growing the vector can move its elements.
                sprites.emplace_back();
                loadSprite(f, bg, sprites.back());
                (bg ? backgroundByName : spriteByName)[name] = sprites.size() - 1;
            }
        }
        // Orphan records (a .json without its picture) are mistakes worth reporting.
        for (const char* dir : {"sprites", "backgrounds"}) {
            fs::path d = src / dir;
            if (!fs::exists(d)) continue;
            for (auto& e : fs::directory_iterator(d))
                if (e.path().extension() == ".json" && !fs::exists(fs::path(e.path()).replace_extension(".png")))
                    fail(e.path().string() + ": no picture " + fs::path(e.path()).replace_extension(".png").string());
        }
    }

    // Every frame of every sprite becomes a picture; fully transparent frames get none.
    void spriteRecords(Value& t) {
        // The pictures keep pointers to the images inside sprites, so no sprite may be added once
        // this loop has begun.
        for (Sprite& s : sprites) {
            const Value& m = s.meta;
            bool scroll = num(m, "j", 0, s.where) != 0 || num(m, "k", 0, s.where) != 0;
            int cols = s.img.w / s.fw;
            std::vector<int> ids;
            for (int k = 0; k < s.n; ++k) {
                // Frames run left to right, then down. With 4 columns of 32x32 frames, frame 5 is
                // column 1 of row 1 and starts at (32, 32).
                int fx = (k % cols) * s.fw, fy = (k / cols) * s.fh;
                // A scrolled sprite gets its picture even when it is fully transparent, so the
                // check below never stops one.
                ids.push_back(s.img.emptyRect(fx, fy, s.fw, s.fh) && !scroll ? -1 : addPic(&s.img, fx, fy, s.fw, s.fh, scroll));
            }
            if (ids[0] < 0 && s.n == 1) fail(s.where + ": the picture is fully transparent");
            Value rec(rapidjson::kObjectType);
            for (const char* k : kSpriteKeys)
                if (m.HasMember(k)) rec.AddMember(Value(k, A()), Value(m[k], A()), A());
            if (s.n != 1) rec.AddMember("n", s.n, A());
            rec.AddMember("w", s.fw, A());
            rec.AddMember("h", s.fh, A());
            bool consecutive = true;
            for (int k = 1; k < s.n; ++k) consecutive &= ids[k] == ids[0] + k && ids[0] >= 0;
            // A run such as 7, 8, 9 is stored as the number 7. Anything else becomes a text with a
            // gap for each empty frame: 7, none, 8 gives "7,,8".
            if (consecutive && ids[0] >= 0) {
                rec.AddMember("_", ids[0], A());
            } else {
                std::string list;
                for (int k = 0; k < s.n; ++k) {
                    if (k) list += ',';
                    if (ids[k] >= 0) list += std::to_string(ids[k]);
                }
                rec.AddMember("_", S(list), A());
            }
            if (m.HasMember("mask") && m["mask"].IsBool() && m["mask"].GetBool()) {
                // The mask's box starts at "L" and "T" and by default covers the rest of the
                // frame: L = 4 in a 32 pixel frame gives a width of 28.
                int L = integer(m, "L", 0, s.where, 0, s.fw), T = integer(m, "T", 0, s.where, 0, s.fh);
                int W = integer(m, "W", s.fw - L, s.where, 0, 4096), H = integer(m, "H", s.fh - T, s.where, 0, 4096);
                int threshold = integer(m, "maskAlpha", 128, s.where, 1, 255);
                // A scrolled picture is masked over its whole frame, whatever box the author gave.
                if (scroll) L = 0, T = 0, W = s.fw, H = s.fh;
                std::string p;
                for (int k = 0; k < s.n; ++k) {
                    // One mask per frame, separated by commas. Empty frames get one too, so the
                    // position in the list stays the frame number.
                    if (k) p += ',';
                    p += maskOf(s.img, (k % cols) * s.fw, (k / cols) * s.fh, s.fw, s.fh, L, T, W, H, threshold);
                }
                rec.AddMember("p", S(p), A());
            }
            std::string key = s.name;
            // A sprite whose name has a built-in key is stored under that key and left out of
            // `_t`; other sprites are listed there under their own name. Backgrounds are not
            // listed.
            if (!s.background) {
                std::string_view builtin = data::builtinSpriteKey(s.name);
                if (!builtin.empty()) {
                    key = std::string(builtin);
                } else {
                    t.AddMember(S(s.name), S(s.name), A());
                }
            }
            // File names are already unique, but a built-in key can still equal the name of
            // another picture.
            if (sprites_.HasMember(key.c_str())) fail(s.where + ": sprite key \"" + key + "\" is given twice");
            sprites_.AddMember(S(key), rec, A());
        }
    }

    bool hasSprite(const std::string& id) const { return spriteByName.count(id) > 0; }

    void loadLibrary(Value& lib, Value& oids) {
        std::string where = (src / "game.json").string();
        auto it = game.FindMember("objects");
        if (it == game.MemberEnd()) fail(where + ": \"objects\" (the object library) is required");
        if (!it->value.IsObject()) fail(where + ": \"objects\" must map entry names to library entries");
        std::string ids;
        for (auto& mem : it->value.GetObject()) {
            std::string name = mem.name.GetString();
            std::string w = where + ": object \"" + name + "\"";
            const Value& e = mem.value;
            if (!e.IsObject()) fail(w + " must be a JSON object");
            if (!e.HasMember("ind")) fail(w + ": \"ind\" (its kind) is required");
            int kind = integer(e, "ind", 0, w, 0, 1 << 20);
            // The kinds named here may carry any "spr" value, as it is not checked for them.
            // loadRooms repeats the list when it collects a room's sprites, so a change here
            // belongs there too.
            bool pictured = kind != 0 && kind != 10 && kind != 42 && kind != 54 && kind != 55 && kind != 63 && kind != 64;
            std::string spr = str(e, "spr", "", w);
            if (pictured && !spr.empty() && !hasSprite(spr)) fail(w + ": unknown sprite \"" + spr + "\" (no sprites/" + spr + ".png)");
            if (e.HasMember("add") && !e["add"].IsObject()) fail(w + ": \"add\" must be a JSON object");
            // "layer" wins, then "dep" inside "add", then 4. An entry with only "dep": 2 lies on
            // layer 2.
            int layer = integer(e, "layer", e.HasMember("add") && e["add"].HasMember("dep") ? integer(e["add"], "dep", 4, w, 0, 11) : 4, w, 0, 11);
            Value rec(rapidjson::kObjectType);
            for (auto& f : e.GetObject()) {
                std::string k = f.name.GetString();
                // These two serve the packer: the layer goes into "dep" and libLayer, the oid into
                // the list built below.
                if (k == "layer" || k == "oid") continue;
                rec.AddMember(S(k), Value(f.value, A()), A());
            }
            if (!rec.HasMember("add")) rec.AddMember("add", Value(rapidjson::kObjectType), A());
            // A "dep" the author wrote is kept, even when "layer" says something else.
            if (!rec["add"].HasMember("dep")) rec["add"].AddMember("dep", layer, A());
            if (e.HasMember("oid")) {
                int oid = integer(e, "oid", 0, w, -(1 << 30), 1 << 30);
                if (!ids.empty()) ids += ',';
                ids += std::to_string(oid);
                ids += ':';
                // The count before this entry is appended is its own position. If entries 0 and 2
                // have the oids 5 and 9, the text becomes "5:0,9:2".
                ids += std::to_string(libNames.size());
            }
            libIndex[name] = int(libNames.size());
            libNames.push_back(name);
            libLayer.push_back(layer);
            libKind.push_back(kind);
            lib.PushBack(rec, A());
        }
        // Without an oid the value stays null, and run then leaves `_i` out.
        if (!ids.empty()) oids = S(ids);
        // Text styles of library entries come first.
        for (size_t i = 0; i < libNames.size(); ++i) {
            if (libKind[i] != 42 && libKind[i] != 64) continue;
            // Each record has an "add" object by now, since one was put in where it was missing.
            // The library is complete too, so the reference cannot be moved by further appends.
            const Value& add = lib[rapidjson::SizeType(i)]["add"];
            textStyle(libKind[i], [&](const char* k) -> const Value* {
                auto f = add.FindMember(k);
                return f == add.MemberEnd() ? nullptr : &f->value;
            }, where + ": object \"" + libNames[i] + "\"");
        }
    }

    struct Placed {
        RoomInstance inst;
        size_t order = 0;
        std::string where;
    };

    // Lists may be nested and are checked to the bottom. Objects, true, false and null are
    // refused.
    void checkValue(const Value& v, const std::string& where) {
        if (v.IsNumber()) {
            if (!std::isfinite(v.GetDouble())) fail(where + ": numbers must be finite");
            return;
        }
        if (v.IsString()) return;
        if (v.IsArray()) {
            for (auto& e : v.GetArray()) checkValue(e, where);
            return;
        }
        fail(where + ": rooms hold only numbers, texts and lists as property values");
    }

    void place(const Value& item, const std::string& objName, double x, double y, std::optional<int> layer,
               const std::string& where, std::vector<Placed>& out) {
        auto li = libIndex.find(objName);
        if (li == libIndex.end()) fail(where + ": unknown library entry \"" + objName + "\"");
        Placed p;
        p.inst.lib = li->second;
        p.inst.x = x;
        p.inst.y = y;
        // The library entry's layer is the base, an argument replaces it, and a "layer" in the
        // item replaces both.
        p.inst.layer = layer ? *layer : libLayer[li->second];
        // A map legend may name its entry with a plain text; such an item has no overrides to
        // read.
        if (item.IsObject()) {
            if (item.HasMember("layer")) p.inst.layer = integer(item, "layer", 0, where, 0, 11);
            if (auto s = item.FindMember("set"); s != item.MemberEnd()) {
                if (!s->value.IsObject()) fail(where + ": \"set\" must map property keys to values");
                for (auto& m : s->value.GetObject()) {
                    std::string k = m.name.GetString();
                    if (k.empty() || k.size() > 4) fail(where + ": property key \"" + k + "\" cannot be written (one to four letters)");
                    checkValue(m.value, where + ": property \"" + k + "\"");
                    // Only the address of the value is kept, so the room's document must outlive
                    // the instance.
                    p.inst.set.push_back({k, &m.value});
                }
            }
            if (auto d = item.FindMember("del"); d != item.MemberEnd()) {
                if (!d->value.IsArray()) fail(where + ": \"del\" must list property keys");
                for (auto& k : d->value.GetArray()) {
                    if (!k.IsString()) fail(where + ": \"del\" must list property keys");
                    p.inst.del.push_back(k.GetString());
                }
            }
        }
        p.order = out.size();
        p.where = where;
        out.push_back(std::move(p));
    }

    void roomInstances(const Value& room, const std::string& where, std::vector<Placed>& out) {
        if (auto it = room.FindMember("instances"); it != room.MemberEnd()) {
            if (!it->value.IsArray()) fail(where + ": \"instances\" must be a list");
            int n = 0;
            for (auto& e : it->value.GetArray()) {
                std::string w = where + ": instance " + std::to_string(++n);
                if (!e.IsObject()) fail(w + " must be a JSON object");
                std::string o = str(e, "o", "", w);
                if (o.empty()) fail(w + ": \"o\" (the library entry) is required");
                if (!e.HasMember("x") || !e.HasMember("y")) fail(w + ": \"x\" and \"y\" are required");
                double x = num(e, "x", 0, w), y = num(e, "y", 0, w);
                // One entry can stand for a grid. With nx = 3, x = 10 and dx = 32 the instances
                // stand at 10, 42 and 74, and each row is finished before the next one starts.
                int nx = integer(e, "nx", 1, w, 1, 10000), ny = integer(e, "ny", 1, w, 1, 10000);
                double dx = num(e, "dx", 32, w), dy = num(e, "dy", 32, w);
                for (int j = 0; j < ny; ++j)
                    for (int i = 0; i < nx; ++i) place(e, o, x + i * dx, y + j * dy, std::nullopt, w, out);
            }
        }
        if (auto it = room.FindMember("map"); it != room.MemberEnd()) {
            const Value& m = it->value;
            std::string w = where + ": map";
            if (!m.IsObject()) fail(w + " must be a JSON object");
            double cell = num(m, "cell", 32, w), ox = num(m, "x", 0, w), oy = num(m, "y", 0, w);
            auto legend = m.FindMember("legend");
            auto rows = m.FindMember("rows");
            if (legend == m.MemberEnd() || !legend->value.IsObject()) fail(w + ": \"legend\" must map characters to library entries");
            if (rows == m.MemberEnd() || !rows->value.IsArray()) fail(w + ": \"rows\" must be a list of texts");
            std::map<std::string, const Value*> key;
            for (auto& l : legend->value.GetObject()) {
                std::string c = l.name.GetString();
                // The length counts bytes, and the rows are walked byte by byte too, so a
                // character that takes several bytes in UTF-8 cannot be used.
                if (c.size() != 1) fail(w + ": legend key \"" + c + "\" must be one character");
                if (!l.value.IsString() && !l.value.IsObject()) fail(w + ": legend \"" + c + "\" must name a library entry");
                key[c] = &l.value;
            }
            int r = 0;
            for (auto& row : rows->value.GetArray()) {
                if (!row.IsString()) fail(w + ": \"rows\" must be a list of texts");
                std::string t = row.GetString();
                for (size_t c = 0; c < t.size(); ++c) {
                    std::string ch(1, t[c]);
                    // Space and dot are empty cells, even when the legend defines them.
                    if (ch == " " || ch == ".") continue;
                    auto k = key.find(ch);
                    std::string cw = w + " row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
                    if (k == key.end()) fail(cw + ": character '" + ch + "' is not in the legend");
                    const Value& v = *k->second;
                    std::string o = v.IsString() ? v.GetString() : str(v, "o", "", cw);
                    double ddx = v.IsObject() ? num(v, "dx", 0, cw) : 0, ddy = v.IsObject() ? num(v, "dy", 0, cw) : 0;
                    // Row and column count from 0 here, from 1 in messages. With 32 pixel cells
                    // and no offset, the fourth character of the third row lands at (96, 64); the
                    // legend's own "dx" and "dy" shift it from there.
                    place(v, o, ox + c * cell + ddx, oy + r * cell + ddy, std::nullopt, cw, out);
                }
                ++r;
            }
        }
    }

    void loadRooms(Value& rooms) {
        fs::path d = src / "rooms";
        std::vector<fs::path> files;
        if (fs::exists(d))
            for (auto& e : fs::directory_iterator(d))
                if (e.path().extension() == ".json") files.push_back(e.path());
        // The position of a file in this order is the room's place in `R`. Names compare as text,
        // so 10.json comes before 2.json.
        std::sort(files.begin(), files.end());
        if (files.empty()) fail(d.string() + ": no rooms (a game needs at least room 0)");
        std::set<double> ids;
        // Sized once and never grown, so the values that the instances point at stay where they
        // are.
        std::vector<Document> docs(files.size());
        for (size_t ri = 0; ri < files.size(); ++ri) {
            std::string where = files[ri].string();
            Document& room = docs[ri];
            parseJson(files[ri], room);
            if (!room.IsObject()) fail(where + ": must hold a JSON object");
            for (const char* k : {"obj", "flag"})
                if (room.HasMember(k)) fail(where + ": \"" + k + "\" is written by the packer; list \"instances\" or a \"map\"");
            for (const char* k : {"id", "type", "w", "h"})
                if (!room.HasMember(k)) fail(where + ": \"" + k + "\" is required");
            double id = num(room, "id", 0, where);
            if (id == 0 || id == 1) fail(where + ": room id " + textOf(&room["id"]) + " is kept for warps (this room, the next room)");
            // insert reports false when the id was there before.
            if (!ids.insert(id).second) fail(where + ": room id " + textOf(&room["id"]) + " is used by another room");
            int type = integer(room, "type", 0, where, 0, 4);
            // Called only to check that both are numbers.
            num(room, "w", 0, where), num(room, "h", 0, where);

            std::vector<Placed> placed;
            roomInstances(room, where, placed);
            // Orders by layer, then by library position; equal instances keep their source order
            // because the sort is stable. Layer and entry pairs (4,2), (4,1), (0,9) become (0,9),
            // (4,1), (4,2). The text styles below are numbered in this order.
            std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
                if (a.inst.layer != b.inst.layer) return a.inst.layer < b.inst.layer;
                return a.inst.lib < b.inst.lib;
            });
            bool start = false;
            std::vector<RoomInstance> insts;
            std::set<std::string> used;
            for (auto& p : placed) {
                int kind = libKind[p.inst.lib];
                start |= kind == 0;
                insts.push_back(p.inst);
                // Text styles in the order the room's instances are read back.
                if (kind == 42 || kind == 64) {
                    // Reads the library from out, so run has to add it before the rooms are
                    // loaded.
                    const Value& add = out["_o"][rapidjson::SizeType(p.inst.lib)]["add"];
                    // Resolves a property as the instance has it: a value in "set" comes first, a
                    // key in "del" counts as absent, and the rest is taken from the library entry.
                    textStyle(kind, [&](const char* k) -> const Value* {
                        for (auto& [sk, sv] : p.inst.set) if (sk == k) return sv;
                        for (auto& dk : p.inst.del) if (dk == k) return nullptr;
                        auto f = add.FindMember(k);
                        return f == add.MemberEnd() ? nullptr : &f->value;
                    }, p.where);
                }
                const Value& lib = out["_o"][rapidjson::SizeType(p.inst.lib)];
                if (lib.HasMember("spr") && lib["spr"].IsString() && kind != 0 && kind != 10 && kind != 42 && kind != 54 &&
                    kind != 55 && kind != 63 && kind != 64)
                    used.insert(lib["spr"].GetString());
            }
            // A room of type 0 needs no start. In other rooms an "x" and "y" on the room itself
            // can take the place of the start instance.
            if (type != 0 && !start && !(room.HasMember("x") && room.HasMember("y")))
                fail(where + ": a game room needs a player start (an instance of a kind 0 library entry)");
            if (type != 0) {
                for (const char* need : {"ply", "blt"})
                    if (!hasSprite(need)) fail(where + ": game rooms need the sprite \"" + need + "\" (sprites/" + need + ".png)");
                const Value* gov = nullptr;
                if (auto b = room.FindMember("bobj"); b != room.MemberEnd() && b->value.IsObject() && b->value.HasMember("gov"))
                    gov = &b->value["gov"];
                // Comes after the texts of the room's instances, so that their keys get the lower
                // numbers.
                gameOverText(gov, where);
            }
            std::string code;
            if (auto e = writeRoomCode(insts, code); !e.empty()) fail(where + ": " + e);

            Value rec(rapidjson::kObjectType);
            for (auto& m : room.GetObject()) {
                std::string k = m.name.GetString();
                // The coded text in "obj" takes the place of both source forms.
                if (k == "instances" || k == "map") continue;
                rec.AddMember(S(k), Value(m.value, A()), A());
            }
            rec.AddMember("obj", S(code), A());
            // A default record is put in, so the checks below can read "bg" for each room.
            if (!rec.HasMember("bg")) {
                Value bg(rapidjson::kObjectType);
                bg.AddMember("m", 3, A());
                bg.AddMember("g", "000", A());
                rec.AddMember("bg", bg, A());
            }
            const Value& bg = rec["bg"];
            if (!bg.IsObject()) fail(where + ": \"bg\" must be a JSON object");
            int mode = integer(bg, "m", 3, where + ": bg", 0, 5);
            if (mode <= 2) {
                // The picture's name is "id" and "g" joined: "sky" and "2" need backgrounds/2 with
                // the id in front, that is sky2.png. Mode 3 has no check of its own, and modes 4
                // and 5 must hold a gradient that can be parsed.
                std::string pic = str(bg, "id", std::string(data::kBuiltinBackgrounds[0]), where + ": bg") + str(bg, "g", "", where + ": bg");
                if (!backgroundByName.count(pic)) fail(where + ": background picture \"" + pic + "\" is missing (backgrounds/" + pic + ".png)");
            }
            if (mode >= 4 && !parseGradient(mode, str(bg, "g", "", where + ": bg")))
                fail(where + ": bg: \"g\" is not a gradient (" + (mode == 4 ? "\"angle:rrggbbXpos,...\"" : "\"rrggbbXpos,...\"") +
                     ", positions as numbers)");
            if (!rec.HasMember("bgm")) {
                Value bgm(rapidjson::kObjectType);
                bgm.AddMember("i", -1, A());
                rec.AddMember("bgm", bgm, A());
            }
            // The sprites the room shows: those of its instances, plus any the author lists.
            Value spr(rapidjson::kArrayType);
            if (auto s = room.FindMember("spr"); s != room.MemberEnd()) {
                if (!s->value.IsArray()) fail(where + ": \"spr\" must list sprite ids");
                for (auto& e : s->value.GetArray()) {
                    if (!e.IsString()) fail(where + ": \"spr\" must list sprite ids");
                    std::string id = e.GetString();
                    // An entry may carry a suffix after a colon: "coin:3" stands for "coin". Such
                    // entries are not checked against the sprites, but the part before the colon
                    // still counts as listed.
                    std::string bare = id.substr(0, id.find(':'));
                    if (bare == id && !hasSprite(id)) fail(where + ": \"spr\" names unknown sprite \"" + id + "\"");
                    // What the author listed is taken out of the collected set, so that it is not
                    // added a second time.
                    used.erase(bare);
                }
                // The room's own list was copied into rec with the other keys; it has to go before
                // the merged list is added, or "spr" would appear twice.
                rec.EraseMember("spr");
                spr.CopyFrom(s->value, A());
            }
            // The author's entries keep their order and come first; the collected ones follow in
            // sorted order.
            for (auto& u : used) spr.PushBack(S(u), A());
            if (!spr.Empty()) rec.AddMember("spr", spr, A());
            rooms.PushBack(rec, A());
        }
    }

    // A file named by the document must be a plain name inside its folder.
    static void plainName(const std::string& name, const char* folder, const std::string& where) {
        // A separator or ".." would let the name point outside the folder that is checked and
        // copied.
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
            name.find('\0') != std::string::npos)
            fail(where + ": file name \"" + name + "\" must be a plain name inside " + folder + "/");
    }

    // Besides checking that the named files exist, this fills fontFamilies and fontFiles, so it
    // must run before any text is rendered.
    void checkFiles(const Value& doc) {
        std::string where = (src / "game.json").string();
        if (auto b = doc.FindMember("_b"); b != doc.MemberEnd()) {
            if (!b->value.IsArray()) fail(where + ": \"_b\" must be a list of music records");
            for (auto& t : b->value.GetArray()) {
                std::string f = t.IsObject() ? str(t, "d", "", where + ": music") : "";
                if (f.empty()) fail(where + ": every music record needs a file key \"d\"");
                plainName(f, "music", where);
                if (!fs::is_regular_file(src / "music" / f)) fail(where + ": music file music/" + f + " is missing");
            }
        }
        if (auto m = doc.FindMember("_m"); m != doc.MemberEnd()) {
            if (!m->value.IsObject()) fail(where + ": \"_m\" must map sound ids to files");
            for (auto& s : m->value.GetObject()) {
                if (!s.value.IsString()) fail(where + ": sound \"" + std::string(s.name.GetString()) + "\" must name a file");
                plainName(s.value.GetString(), "sound", where);
                if (!fs::is_regular_file(src / "sound" / s.value.GetString()))
                    fail(where + ": sound file sound/" + std::string(s.value.GetString()) + " is missing");
            }
        }
        if (auto f = doc.FindMember("_f"); f != doc.MemberEnd()) {
            if (!f->value.IsArray()) fail(where + ": \"_f\" must be a list of font entries");
            for (auto& e : f->value.GetArray()) {
                std::string t = e.IsString() ? e.GetString() : "";
                // The first and the last hyphen are the borders, so the family may contain
                // hyphens: "2-my-font-3" is slot 2, family "my-font", 3 files. A single hyphen
                // makes both positions equal and is refused.
                size_t a = t.find('-'), b = t.rfind('-');
                if (a == std::string::npos || a == b) fail(where + ": font entry \"" + t + "\" is not slot-family-files");
                int slot = std::atoi(t.substr(0, a).c_str()), files = std::atoi(t.substr(b + 1).c_str());
                std::string family = t.substr(a + 1, b - a - 1);
                plainName(family, "font", where);
                if (slot < 0 || slot > 1000 || files < 1 || files > 4 || family.empty()) fail(where + ": font entry \"" + t + "\" is not slot-family-files");
                for (int k = 0; k < files; ++k)
                    if (!fs::is_regular_file(src / "font" / (family + std::to_string(k))))
                        fail(where + ": font file font/" + family + std::to_string(k) + " is missing");
                // Both lists grow together. If slot 3 comes first, slots 0 to 2 are left with an
                // empty family, which fontFileFor reads as the default font. A later entry for the
                // same slot replaces the earlier one.
                if (fontFamilies.size() <= size_t(slot)) fontFamilies.resize(slot + 1), fontFiles.resize(slot + 1);
                fontFamilies[slot] = family;
                fontFiles[slot] = files;
            }
        }
    }

    // Lays out the atlas and writes texture and uv into dir.
    void writeAtlas(const fs::path& dir) {
        std::vector<PackRect> rects;
        // The rectangles match pics by index and include the border on both sides. A 32x16 picture
        // takes 36x20 pixels, a tiled one 68x36.
        for (auto& p : pics) rects.push_back({(p.tiled ? 2 * p.w : p.w) + 2 * kPad, (p.tiled ? 2 * p.h : p.h) + 2 * kPad});
        if (pics.size() > 16383) fail("too many frames (" + std::to_string(pics.size()) + ")");
        int W = 0, H = 0;
        if (auto e = packRects(rects, kMaxAtlas, W, H); !e.empty()) fail(e);
        Image atlas(W, H);
        std::vector<uint8_t> uv;
        // Low byte first, as loadGameFolder reads it: 300 is written as 2C 01.
        auto put16 = [&](int v) { uv.push_back(uint8_t(v & 0xff)), uv.push_back(uint8_t(v >> 8)); };
        for (size_t i = 0; i < pics.size(); ++i) {
            const Pic& p = pics[i];
            // Skips the border, so the picture itself starts two pixels in from the corner of its
            // rectangle.
            int x = rects[i].x + kPad, y = rects[i].y + kPad;
            for (int ty = 0; ty < (p.tiled ? 2 : 1); ++ty)
                for (int tx = 0; tx < (p.tiled ? 2 : 1); ++tx) blit(*p.src, p.sx, p.sy, p.w, p.h, atlas, x + tx * p.w, y + ty * p.h);
            // Four numbers, eight bytes per picture. For a tiled one the size is that of a single
            // copy, not of the 2x2 block.
            put16(x), put16(y), put16(p.w), put16(p.h);
        }
        if (auto e = writePng((dir / "texture").string(), atlas); !e.empty()) fail(e);
        std::ofstream f(dir / "uv", std::ios::binary);
        f.write(reinterpret_cast<const char*>(uv.data()), std::streamsize(uv.size()));
        if (!f) fail((dir / "uv").string() + ": cannot write");
    }

    void copyFolder(const char* name, const fs::path& dir) {
        fs::path from = src / name;
        // The folders are optional. Only regular files directly inside are copied; subfolders are
        // passed over.
        if (!fs::exists(from)) return;
        fs::create_directories(dir / name);
        for (auto& e : fs::directory_iterator(from))
            if (e.is_regular_file()) fs::copy_file(e.path(), dir / name / e.path().filename());
    }

    void run(const fs::path& dir) {
        // Entry 0 is a 1x1 transparent picture: frame id 0 reads as "no frame" to some readers.
        static const Image blank(1, 1);
        addPic(&blank, 0, 0, 1, 1, false);
        loadGame();
        out.SetObject();
        // Goes before the library because rendering its texts looks up the fonts registered here.
        checkFiles(game);
        loadSprites();
        Value t(rapidjson::kObjectType), lib(rapidjson::kArrayType), oids, rooms(rapidjson::kArrayType);
        spriteRecords(t);
        loadLibrary(lib, oids);
        // The library goes in first: rooms read it while their text styles are assigned.
        out.AddMember("_o", lib, A());
        // Adding the library moved it into out and left lib null, so from now on it can only be
        // reached as out["_o"].
        loadRooms(rooms);

        // The document, with the author's keys in their order and computed ones added.
        Document doc;
        doc.SetObject();
        auto& a = doc.GetAllocator();
        for (auto& m : game.GetObject()) {
            std::string k = m.name.GetString();
            if (k == "objects") continue;
            // Copies deeply into the new document's own pool, so doc does not depend on the memory
            // of game or out.
            doc.AddMember(Value(k.c_str(), a), Value(m.value, a), a);
        }
        doc.AddMember("R", Value(rooms, a), a);
        doc.AddMember("_o", Value(out["_o"], a), a);
        if (oids.IsString()) doc.AddMember("_i", Value(oids, a), a);
        doc.AddMember("_t", Value(t, a), a);
        doc.AddMember("_s", Value(sprites_, a), a);
        // These lists are added empty only when the author gave none; otherwise the key would be
        // there twice.
        if (!doc.HasMember("_f")) doc.AddMember("_f", Value(rapidjson::kArrayType), a);
        if (!doc.HasMember("_b")) doc.AddMember("_b", Value(rapidjson::kArrayType), a);
        if (!doc.HasMember("_m")) doc.AddMember("_m", Value(rapidjson::kObjectType), a);

        // Must follow the rooms, since their texts and banners still add pictures, and the numbers
        // already written into the records have to match the table.
        writeAtlas(dir);
        std::string text;
        writeJson(text, doc);
        std::ofstream g(dir / "game", std::ios::binary);
        g.write(text.data(), std::streamsize(text.size()));
        if (!g) fail((dir / "game").string() + ": cannot write");
        g.close();
        for (const char* folder : {"sound", "music", "font"}) copyFolder(folder, dir);
        if (fs::is_regular_file(src / "icon")) fs::copy_file(src / "icon", dir / "icon");
    }
};

}  // namespace

std::string packGame(const std::string& sourceDir, const std::string& outDir) {
    std::error_code ec;
    if (!fs::is_directory(sourceDir, ec)) return sourceDir + ": not a folder";
    // Resolves links and dots in the parts that exist, so the comparison with the source folder
    // works on real locations.
    fs::path out = fs::weakly_canonical(fs::absolute(outDir), ec);
    if (ec || out.filename().empty() || out == out.root_path()) return outDir + ": not a usable output folder";
    fs::path src = fs::weakly_canonical(fs::absolute(sourceDir), ec);
    fs::path parent = out.parent_path();
    // The output folder is replaced as a whole: never the sources, nor a folder holding them,
    // nor a folder that holds anything but a game.
    auto rel = src.lexically_relative(out);
    // The path from the output to the source tells how they lie. For output /a and source /a/b it
    // is "b", for equal folders ".", and both are refused. For /a/out and /a/src it starts with
    // "..", which is allowed, as is an output folder inside the sources.
    if (!rel.empty() && *rel.begin() != "..") return outDir + ": would replace the source folder; choose another output folder";
    if (fs::exists(out, ec)) {
        if (!fs::is_directory(out, ec)) return outDir + ": exists and is not a folder";
        static const std::set<std::string> gameFiles = {"game", "texture", "uv", "icon", "sound", "music", "font"};
        for (auto& e : fs::directory_iterator(out, ec))
            if (!gameFiles.count(e.path().filename().string()))
                return outDir + ": holds " + e.path().filename().string() +
                       ", which is not part of a game folder; refusing to replace it";
    }
    fs::create_directories(parent, ec);
    if (ec) return parent.string() + ": " + ec.message();
    std::string tag = ".";
    tag += out.filename().string();
    tag += ".pack-";
    tag += std::to_string(getpid());
    // Both lie beside the output folder, so the swap can be done by renaming. The process id keeps
    // two packers running at once from using the same names: the output "demo" in process 12 gives
    // ".demo.pack-12-new".
    fs::path tmp = parent / (tag + "-new"), old = parent / (tag + "-old");
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(tmp, ec);
    try {
        fs::create_directories(tmp);
        Packer p;
        p.src = sourceDir;
        p.run(tmp);
        // Swap the finished folder in; the previous one is removed only after that succeeded.
        bool had = fs::exists(out);
        // The old folder is moved aside first, because a rename cannot replace a folder that holds
        // files.
        if (had) fs::rename(out, old);
        fs::rename(tmp, out);
        // Uses the error code form: the new game is already in place, so a failed cleanup does not
        // turn the result into an error.
        if (had) fs::remove_all(old, ec);
        return "";
    } catch (const PackError& e) {
        // Thrown only while the temporary folder is being built, before any rename, so the
        // previous output is still untouched.
        fs::remove_all(tmp, ec);
        return e.msg;
    } catch (const fs::filesystem_error& e) {
        fs::remove_all(tmp, ec);
        // The second rename may have failed after the first succeeded. The output is then missing
        // and the old folder is put back.
        if (!fs::exists(out) && fs::exists(old)) fs::rename(old, out, ec);
        return e.what();
    }
}

}  // namespace ztr::tool
