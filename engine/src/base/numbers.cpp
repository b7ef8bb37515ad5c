#include "base/numbers.h"

#include <cmath>

namespace ztr {

double roundHalfUp(double v) {
    // floor(v + 0.5) misrounds 0.49999999999999994 (the sum rounds up to 1.0).
    double f = std::floor(v);
    return (v - f >= 0.5) ? f + 1.0 : f;
}

double SeededRandom::rand(double a, double b) {
    if (a == b) return a;
    seed = static_cast<uint32_t>(static_cast<uint64_t>(seed) * 9301u + 49297u);
    return static_cast<double>(seed) / 4294967296.0 * (b - a) + a;
}

}  // namespace ztr
