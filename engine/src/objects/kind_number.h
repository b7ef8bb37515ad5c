// Number displays (kind 64): a value written in one of four formats with the glyphs of a
// generated sheet (its sprite, made from the display's text style, with a frame and an advance
// width per character).
//
// Contract:
// - The settings are read once, at load (`readNumberRecord`): `sh` = [source, argument] with
//   sources 0 Counter (its index), 1 SaveVariable, 2 the display's own InstanceVariable, 4
//   RoomVariable (their names), 3 a player value (0 x, 1 y, 2 current health) and 5 an
//   expression, compiled into the game's program; `fm` = [format, digits], digits truncated and
//   kept within 0..100, a format outside 0..3 counting as 0; `fst`, the style's stroke width.
//   Anything unreadable makes a source that always reads 0.
// - Each frame the followers phase reads the value (script/follow.h: a missing value, or an
//   expression that fails, is 0) and hands it to `showNumber`, which writes the text
//   (`appendNumberText`) and, when it differs from the shown one, keeps it with its width and
//   anchors it: sprX = 0, or with the alignment `a` set and k = a − 1, half the width (halved
//   as a whole number) plus `fst` for bit 0 of k, else the whole width plus 2 `fst` for bit 1.
//   An unchanged value is not written again; a changed one allocates nothing once the text
//   has had room.
// - `drawNumber` (nothing when hidden, a scale is 0 or the text is empty), under the blend
//   mode: each character's frame at offset (pen, −sprY), the pen starting at −sprX and moving on
//   by the character's width; a character without a frame only moves the pen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "objects/kinds.h"
#include "script/expr.h"

namespace ztr {

// A generated sheet's characters (the sprite's `ci` and `cw`): frame index and advance width
// by character. Number texts are ASCII, so other characters have neither.
struct GlyphSheet {
    static constexpr size_t kChars = 128;
    std::array<int32_t, kChars> frame;  // -1: none
    std::array<double, kChars> width{};
    GlyphSheet() { frame.fill(-1); }
};

std::shared_ptr<const GlyphSheet> readGlyphSheet(const data::PropertyRecord& ci, const data::PropertyRecord* cw);

struct NumberRecord : KindRecord {
    enum class Source : uint8_t { none, counter, save, instance, player, room, expression };
    Source source = Source::none;
    uint32_t index = 0;        // Counter index, or the player value
    script::NameId name = 0;   // variable
    script::Expr expr;         // expression
    uint8_t format = 0;        // 0 String(v), 1 toFixed, 2 mm:ss, 3 percent
    int digits = 0;
    double fst = 0;
};

std::shared_ptr<const NumberRecord> readNumberRecord(const data::PropertyRecord& add, script::Program& scripts);

// The display text of v, appended to out. Format 0: the page's String(v) ("true" and "false"
// for truth values); 1: toFixed(digits); 2: minutes and seconds of v seconds, each truncated
// and at least two digits ("01:15"; below zero "-" first); 3: percent,
// trunc(round(1000 v 10^digits) ÷ 10) ÷ 10^digits then "%" (0.567 -> "56%"). Formats 1 to 3
// read a truth value as 1 or 0; 2 writes what is not finite as format 0 does.
void appendNumberText(std::string& out, script::Value v, int format, int digits);

struct NumberState : KindState {
    explicit NumberState(std::shared_ptr<const NumberRecord> r);
    std::shared_ptr<const NumberRecord> rec;
    std::string text;   // shown
    double width = 0;   // its advance
    script::Value last; // the value it shows
    bool shown = false; // a value was shown
    std::string next;   // where the next text is written
};

class BuiltinObject;

// Shows v on display o: true when its text changed (it is then drawn again).
bool showNumber(BuiltinObject& o, script::Value v);

}  // namespace ztr
