// Prepared sprites and the keys under which the document's `_s` holds sprite, background and
// pre-rendered text records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.h"

namespace ztr::data {

// A sprite ready for drawing and collision, made once from its record.
struct PreparedSprite {
    std::string name;  // the `_s` key it was loaded under
    std::optional<int> i;
    int n = 1;
    double x = 0, y = 0, tx = 0, ty = 0;
    double w = 32, h = 32;
    double bL = 0, bT = 0, boxW = 32, boxH = 32;
    double ims = 0;  // steps per frame, 0: not animated
    bool px = false;  // has pixel masks
    // One flat bit array per frame (one byte per bit), row after row over the collision box,
    // or over the whole frame for sprites with texture scroll.
    std::vector<std::vector<uint8_t>> mask;
    double j = 0, k = 0;  // texture scroll, single-frame sprites only
    double m = 0;         // blend mode
    std::optional<PropertyRecord> ci, cw;
    bool tile = false;
    // Frame ids into the coordinate table; kNoPicture for an empty item.
    std::vector<int32_t> frames;
};

inline constexpr int32_t kNoPicture = -1;

PreparedSprite prepareSprite(const SpriteRecord& record, std::string name);

// The identifier alphabet: digit values 0..63; -1 for other characters.
int identifierDigit(char c);

// One mask: six bits per character, most significant first. A character outside the alphabet
// reads as all six bits set, as the page's lookup (-1) does.
std::vector<uint8_t> decodeMask(std::string_view chars);

// Frame ids of `_`: a number gives n consecutive ids; text gives one id per comma-separated
// item, an empty or unreadable item kNoPicture.
std::vector<int32_t> frameIds(const PropertyValue& frames, int n);

// The record key of a sprite id: built-in ids first (the game cannot redefine them), then the
// game's `_t`. Empty when neither has it: the sprite prepares to the invisible sprite.
std::string spriteDataKey(const GameDocument& doc, std::string_view spriteId);

// An id longer than two characters whose second-to-last character is "_" loses its last two
// ("ply_r" -> "ply"); other ids are returned unchanged.
std::string_view spriteBaseName(std::string_view spriteId);

// The room's colour suffix for a sprite id: the first `col` entry whose list holds it.
std::string_view colourSuffix(const RoomRecord& room, std::string_view spriteId);

// The `_s` key of a sprite id in a room (data key + colour suffix); empty for the invisible
// sprite.
std::string spriteKey(const GameDocument& doc, const RoomRecord& room, std::string_view spriteId);

// The `_s` key of an entry of a room's `spr` list ("id" or "id:dataKey").
std::string roomSpriteEntryKey(const GameDocument& doc, const RoomRecord& room, std::string_view entry);

// Picture backgrounds (modes 0 to 2): `id` (the first built-in background when absent) + `g`.
std::string backgroundKey(const BackgroundRecord& bg);

// Pre-rendered texts: `txt0`, `txt1`, ... handed out in the order in which styles are first
// met; a style met again gets its earlier key.
class TextKeys {
public:
    // The style identity of a library object or instance of this kind, when it has one
    // (kind 42: w, h and ten text properties; kind 64: the first six).
    static std::optional<std::string> styleOf(int kind, const PropertyRecord& add);
    static std::optional<std::string> styleOf(int kind, const OverlayRecord& add);
    static bool hasStyle(int kind) { return kind == 42 || kind == 64; }
    // The game-over banner's style from a room's merged `gov` record (ten keys, suffixes 1, 2).
    static std::string gameOverStyle(const PropertyRecord& gov);

    const std::string& keyFor(const std::string& style);
    int count() const { return int(keys_.size()); }

private:
    std::map<std::string, std::string> keys_;
};

// The room's `gov` record: built-in text defaults with the room's `bobj.gov` overrides.
PropertyRecord mergedGameOverText(const RoomRecord& room);

}  // namespace ztr::data
