// Number helpers shared by every part of the engine: rounding and the seeded generator.
#pragma once

#include <cstdint>

namespace ztr {

// Nearest whole number, halves toward positive infinity (2.5 -> 3, -2.5 -> -2).
double roundHalfUp(double v);

// The Runner's reproducible generator: seed = (seed * 9301 + 49297) mod 2^32.
// Replays restore the seed and replay keys, so the number and order of draws is behaviour.
struct SeededRandom {
    uint32_t seed = 0;

    // a when a == b (no draw); otherwise the next draw scaled into [a, b).
    double rand(double a, double b);
};

}  // namespace ztr
