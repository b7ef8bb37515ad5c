// Number helpers shared by every part of the engine: rounding, the seeded generator, clamp,
// distance, direction, comparison by operator number, grid snapping and the identifier alphabet.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ztr {

// Nearest whole number, halves toward positive infinity (2.5 -> 3, -2.5 -> -2).
// Inline: the collision box is rounded on every move.
inline double roundHalfUp(double v) {
#if defined(__SSE4_1__) || defined(__wasm__)
    // floor(v + 0.5) misrounds 0.49999999999999994 (the sum rounds up to 1.0).
    double f = std::floor(v);
    return (v - f >= 0.5) ? f + 1.0 : f;
#else
    // The same numbers without a library call for std::floor (there is no rounding
    // instruction before SSE4.1) and without a branch on the fraction (mispredicted half the
    // time on moving objects). From 2^52 up every double is whole; NaN and the infinities
    // come back as they are, as above.
    if (!(std::fabs(v) < 4503599627370496.0)) return v;
    auto i = static_cast<int64_t>(v);      // toward zero
    i -= static_cast<double>(i) > v;       // floor
    i += v - static_cast<double>(i) >= 0.5;
    return v == 0 ? v : static_cast<double>(i);  // -0 stays -0
#endif
}

// A setting read as a whole number: truncated toward zero, NaN 0, beyond int's range clamped
// to it (a conversion that is defined for every double).
inline int truncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// The Runner's reproducible generator: seed = (seed * 9301 + 49297) mod 2^32.
// Replays restore the seed and replay keys, so the number and order of draws is behaviour.
struct SeededRandom {
    uint32_t seed = 0;

    // a when a == b (no draw); otherwise the next draw scaled into [a, b).
    double rand(double a, double b);
};

// One of n entries (n > 0) chosen by the seeded generator: trunc(rand(0, n)), one draw.
inline size_t pickIndex(SeededRandom& rng, size_t n) {
    const double at = std::trunc(rng.rand(0, double(n)));
    return at < double(n) ? size_t(at) : n - 1;
}

}  // namespace ztr

#include <string>
#include <string_view>

namespace ztr {

// The page's Math.min and Math.max of two numbers: any NaN operand gives NaN, and -0 is below +0.
double jsMin(double a, double b);
double jsMax(double a, double b);

// The page's 32-bit form of a number (its `v | 0`): truncated toward zero, wrapped modulo 2^32,
// read as signed; NaN and the infinities give 0.
int32_t int32Of(double v);

// v clamped to lo..hi: the larger of lo and the smaller of hi and v, with the page's rules for
// NaN (any NaN operand gives NaN) and signed zeros. A lo above hi gives lo.
double mM(double v, double lo, double hi);

// The length of (x, y), without overflow or underflow on the way.
double dis(double x, double y);

// The direction of (x, y) in degrees, [0, 360), counter-clockwise with y growing downwards:
// t = -atan(y / x) in degrees, then (t + 180) mod 360 for x < 0, else (t + 360) mod 360.
// (0, 0) gives 0, and x = -0 counts as 0, so (-0, 1) is 270 like (0, 1).
double dir(double x, double y);

// Comparison by operator number: 0 ==, 1 >, 2 <, 3 >=, 4 <=, 5 !=; any other number is false.
bool comp(double a, double op, double b);

// floor(v / g) * g: v snapped down to the grid of size g.
double snap(double v, double g);

// The identifier alphabet: digit values 0 to 63.
inline constexpr std::string_view kIdAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ()";

// The digit value (0..63) of an identifier character, or -1 for any other character.
int idValue(char c);

// n written in base 64 with the identifier alphabet, most significant digit first ("0" for n
// below 1, for NaN and for infinity); the digits are floor(n mod 64) while n is divided by 64
// (not floored) until it is below 1. With a width, padded on the left with fill (repeated and
// cut like the page's padStart) up to that width.
std::string id(double n, int width = 0, std::string_view fill = "0");

}  // namespace ztr
