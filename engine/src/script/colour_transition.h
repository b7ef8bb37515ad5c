// Colour transitions: an object's tint moves to a target colour over a number of frames, either
// straight through RGB or around the hue circle in the hue, chroma and luma form of
// base/colour.h. Starting one only sets the Drawable's transition fields; Drawable::colourStep
// plays it, one frame per call, and allocates nothing.
#pragma once

#include <cstdint>

#include "base/colour.h"

namespace ztr {
class Drawable;
}

namespace ztr::script {

// How a transition runs: straight through RGB, or around the hue with growing or with
// shrinking hue.
enum class ColourWay : uint8_t { rgb = 0, hueUp = 1, hueDown = 2 };

// Starts a transition of o's tint to `target` over `frames` frames, replacing a running one.
// RGB: a constant change per channel and frame. Around the hue: the hue turns by the difference
// taken to whole degrees, brought into the way's direction (same hue: a whole turn), while
// chroma and luma change evenly; with a grey at either end the hue does not turn (a grey start
// takes the target's hue, which it lacks, so the transition ends on the target).
// Frames below 1 (and NaN) set the colour at once and end any transition: false then, true when
// a transition runs.
bool startColourTransition(Drawable& o, const color::Triple& target, ColourWay way, double frames);

}  // namespace ztr::script
