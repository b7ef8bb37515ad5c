// Value bars (kind 55): a bar on the shape set's 32 by 32 box that shows a value as a share of
// a maximum, filled in a colour mixed between a full and an empty one, inside a border.
//
// Contract:
// - The settings are read once, at load (`readBarRecord`); the colours are ready for mixing in
//   the record's way (hue form for ways 1 and 2). An object keeps the record it was made from
//   in its side record, `BarState`, with what default behaviour 2 changes every frame: the
//   shown fraction, its target and the fill's tint.
// - `BarState::follow` is that behaviour's frame once the two values are read: the target is
//   current ÷ maximum within 0..1 (a result that is not a number keeps the last one); the shown
//   fraction jumps to it the first time and whenever the bar does not smooth, otherwise it
//   moves toward it by at most the rate. True when the shown fraction changed: the bar is then
//   drawn again, and unless it became 0 the tint is the mix at the new fraction.
// - `drawBar` (nothing when hidden or a scale is 0): border width t = min(`hbw`, 16 |scx|,
//   16 |scy|); with a fraction above 0, the fill, fraction × (32 scx − 2t) by 32 scy − 2t, t
//   pixels inside the bar's corner at the origin's offset, in the tint and opacity; with t not
//   0, the border outline of 32 scx by 32 scy and line width t in `hbc`. Both are turned by the
//   angle about the position, and drawn under the object's blend mode.
#pragma once

#include <cstdint>
#include <memory>

#include "base/colour.h"
#include "objects/kinds.h"
#include "script/expr.h"

namespace ztr {

struct BarRecord : KindRecord {
    // Where a value comes from: the maximum's `hpf` [0 a number, 1 Counter, 2 InstanceVariable,
    // 3 SaveVariable, 4 RoomVariable] and the current value's `hp` [0 Counter, 1 InstanceVariable,
    // 2 SaveVariable, 3 RoomVariable] both become one of these.
    struct Source {
        enum class Kind : uint8_t { none, number, counter, instance, save, room };
        Kind kind = Kind::none;  // none: counts 0
        double number = 0;       // the number, or the Counter's index
        script::NameId name = 0; // the variable
    };
    Source max, cur;
    bool smooth = false;  // `hpt`[0]
    double rate = 0;      // `hpt`[1] ÷ 100: most of a whole bar a frame when smoothing
    color::Triple full{1, 1, 1}, empty{1, 1, 1};  // `hcf`, `hce`; hue form for ways 1 and 2
    uint8_t way = 0;      // `hct`: 0 RGB, 1 and 2 around the hue
    double hbw = 1;       // border width
    color::Triple hbc{1, 1, 1};  // border colour
};

std::shared_ptr<const BarRecord> readBarRecord(const data::PropertyRecord& add, script::Program& scripts);

struct BarState : KindState {
    explicit BarState(std::shared_ptr<const BarRecord> r);
    std::shared_ptr<const BarRecord> rec;
    double fraction = -1;  // shown; -1 before the first frame
    double target = -1;
    color::Triple tint{1, 1, 1};

    bool follow(double current, double maximum);
};

}  // namespace ztr
