// The GameDocument: the game's one JSON document, parsed once into typed records with every
// default filled in. Field names are the document's keys; docs/game-data.md lists them.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/value.h"

namespace ztr::data {

// What is wrong with a document; what() names the place ("R[2].bg.m: expected a number").
struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Room background `bg`. Absent keys stay absent: their defaults depend on the mode.
struct BackgroundRecord {
    int m = 0;
    std::optional<std::string> id;  // picture id (modes 0 to 2)
    std::optional<std::string> g;   // key suffix, colour or gradient text
    std::optional<double> h, v;     // mode 0 scroll speed
    std::optional<double> a;        // mode 1 rotation speed
    std::optional<double> sx, sy;   // modes 0 and 1 tile scale
};

// Room music `bgm`.
struct RoomMusic {
    double i = -2;   // track id; -1 keeps the current music, -2 silence
    bool a = true;   // autoplay
    bool l = true;   // loop
    bool s = false;  // synced to the step count
};

struct RoomRecord {
    double id = 0;
    int type = 0;
    double w = 0, h = 0;
    std::string obj;      // RoomCode, the document's UTF-8 text (RoomDecoder reads it as units)
    std::u16string flag;  // RoomCode marker string
    std::optional<double> x, y;
    std::vector<std::string> spr;                                      // "id" or "id:dataKey"
    std::vector<std::pair<std::string, std::vector<std::string>>> col; // suffix -> sprite ids, in key order
    std::vector<int> _i;                                               // library indices created at run time
    BackgroundRecord bg;
    std::optional<int> dbg;  // 12 reads as absent
    RoomMusic bgm;
    // Built-in kind name -> overrides; a null value removes the default key.
    std::vector<std::pair<std::string, PropertyRecord>> bobj;
    PropertyRecord RV;
    bool cP = true, cR = true, cI = true, cN = true;
    double ptc = 0;
    std::optional<double> oR;
    bool gui = false;
    int vM = 0;
    std::optional<double> vW, vH, vMW, vMH, vS;
    double vSm = 10;
};

struct ObjectRecord {
    std::optional<int> ind;  // kind; absent: an instance without a kind
    PropertyValue spr;       // sprite id (text) or a list of frames; null when absent
    PropertyRecord add;
    std::optional<double> def;
};

// A value of `_s`. `frameIds` is the record's `_` key.
struct SpriteRecord {
    std::optional<int> i;  // 0 player sheet, 2 tile set
    int n = 1;
    PropertyValue frameIds;  // a number (the first frame) or comma-separated text
    double x = 0, y = 0, tx = 0, ty = 0;
    double w = 32, h = 32;
    double L = 0, T = 0;
    std::optional<double> W, H;
    double s = 0;
    std::optional<std::string> p;  // pixel masks
    double j = 0, k = 0;
    double m = 0;
    std::optional<PropertyRecord> ci, cw;
};

struct FontEntry {
    int slot = 0;
    std::string family;
    int files = 1;
};

struct MusicRecord {
    double i = 0;
    std::string d;  // file in music/
    double v = 100;
};

struct BlendRecord {
    int i = 0;  // mode number - 10
    double cs = 0, cd = 0, as = 0, ad = 0, cf = 0, af = 0;
    std::optional<std::string> cc;
    double ac = 0;
};

struct EasingRecord {
    int i = 0;  // easing function i + 10
    double a = 0, b = 0, c = 0, d = 0;
};

struct Achievement {
    PropertyValue id;
    std::string n, d, c;
};

// The format version's effects, as one place to ask.
struct VersionRules {
    double v = 0;
    bool olderPlayerKeys() const { return v < 3; }       // jump, gravDir, ... and $j/$g/$d saves
    bool builderShiftsStart() const { return v < 3; }    // the room builder shifts by gravity
    bool playerShiftsStart() const { return v >= 4; }    // exactly 3: nobody shifts it
    bool shakeAxesTogether() const { return v < 10; }
    bool outOfRoomDestroys() const { return v >= 3; }    // moving objects outside the room go
};

// Escaped lone surrogates ("\ud800" without its pair) are valid JSON for the page but cannot be
// read in place; parse() rewrites them on its own copy of the text.
struct LoneSurrogates : DocumentError {
    using DocumentError::DocumentError;
};

// Root members to copy out of a document as it is parsed: `json` receives those of `names`
// that are present, as one JSON object text, once the text is known to be a JSON object and
// before the model is built, so a document the model then refuses still has them. It stays
// empty for text that is not JSON or not an object.
struct KeptMembers {
    std::vector<const char*> names;
    std::string json;
};

// Any JSON text (replay entries, save states) as a PropertyValue, numbers at full precision.
// Throws DocumentError for text that is not JSON or nests too deeply.
PropertyValue parseValue(std::string_view json);

struct GameDocument {
    PropertyValue id;  // text or number
    std::string N;
    std::optional<std::string> i;
    double v = 0;
    std::vector<RoomRecord> R;
    std::vector<ObjectRecord> _o;
    std::map<long long, int> _i;                                   // object id -> index into _o
    std::vector<std::pair<std::string, std::string>> _t;           // sprite id -> data key
    std::unordered_map<std::string, SpriteRecord> _s;
    std::vector<FontEntry> _f;
    std::vector<MusicRecord> _b;
    std::vector<std::pair<std::string, std::string>> _m;           // sound id -> file in sound/
    std::vector<BlendRecord> blends;                               // _v.b
    std::vector<EasingRecord> easings;                             // _v.s
    PropertyRecord VAR;
    std::vector<Achievement> ACH;
    int S = 1;  // 0 reads as 1
    bool F = false;

    VersionRules version() const { return {v}; }

    // Parses UTF-8 JSON text. Throws DocumentError for text that is not JSON, a missing
    // required key, or a value of the wrong type or out of range. Unknown keys are ignored.
    // With `kept`, its named root members are copied out before the model is built (below).
    static GameDocument parse(std::string_view json, KeptMembers* kept = nullptr);
    // The same on text[0, size) where it stands, without a copy: text[size] must be NUL, and the
    // text is changed (strings are unescaped in place). Throws LoneSurrogates, with the text
    // already changed, when it escapes a lone surrogate: parse() reads those from the original.
    static GameDocument parseInPlace(char* text, size_t size, KeptMembers* kept = nullptr);

    // Lookups as the engine makes them; null when there is none.
    const RoomRecord* roomById(double id) const;
    const ObjectRecord* objectById(long long objectId) const;
    const MusicRecord* track(double id) const;
    const std::string* soundFile(std::string_view soundId) const;
    const SpriteRecord* sprite(std::string_view key) const;
    const Achievement* achievement(const PropertyValue& id) const;
    // The game's own data key of a sprite id (`_t`), without the built-in table.
    const std::string* gameSpriteKey(std::string_view spriteId) const;

    // Index of `_t` by sprite id; parse() fills it (call reindex() after changing `_t`).
    std::unordered_map<std::string, size_t> tIndex;
    void reindex();
};

// Nesting deeper than this in a document is refused (a guard for the stack).
inline constexpr int kMaxDocumentDepth = 256;

}  // namespace ztr::data
