// Gradient backgrounds as pictures. The page shows a room's gradient as CSS text on its
// background element; a room that draws its background in a layer needs the same gradient as
// pixels. Both builds compute them here from the text the page turns into CSS, with the
// browser's geometry for that CSS, so the native tools and the page draw the same picture.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/gpu.h"

namespace ztr {

struct GradientStop {
    std::array<double, 4> rgba;  // straight alpha, 0..1
    double at;                   // position along the gradient, 1 = 100 %
};

struct Gradient {
    bool radial = false;
    double angle = 0;  // linear: the CSS angle in degrees (0 points up, clockwise)
    std::vector<GradientStop> stops;  // sorted by position
};

// A background's gradient text as the page reads it: mode 4 "angle:stops" gives
// linear-gradient((90 - angle)deg, stops); mode 5 and above "stops" give
// radial-gradient(circle, stops). Stops are comma-separated items of a colour (the first six
// characters, written after "#") and a position (from the eighth character, a number read as
// the page reads numbers, 0 when empty), sorted by position (stable). Empty when the CSS text
// would not be valid: the page's element then keeps what it had, and the picture is empty.
std::optional<Gradient> parseGradient(int mode, std::string_view text);

// The colour at a point of a w by h box (CSS pixels, (0, 0) the top-left corner): linear
// gradients run through the centre along their angle over the length that puts the corners
// at 0 % and 100 %; radial circles reach the farthest corner at 100 %. Premultiplied
// interpolation, straight alpha out.
std::array<double, 4> gradientAt(const Gradient& g, double x, double y, int w, int h);

// The w by h picture, sampled at pixel centres, channels rounded to 8 bits.
Bitmap renderGradient(const Gradient& g, int w, int h);

// A number read as the page's Number(text) reads decimal text: surrounding white space
// ignored, empty text 0, "Infinity" with a sign; NaN for anything else.
double jsNumber(std::string_view text);

}  // namespace ztr
