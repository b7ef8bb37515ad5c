/*
 * Implements the number helpers so that game state comes out the same in each build: lengths and
 * angles go through dm, and the generator uses plain integer arithmetic. SeededRandom::rand is the
 * one function here that changes state; the others depend on their arguments alone.
 */
#include "base/numbers.h"

#include <cmath>
#include <limits>

#include "base/dmath.h"

namespace ztr {

double SeededRandom::rand(double a, double b) {
    if (a == b) return a;
    // The 64-bit product cannot overflow, and the cast keeps the low 32 bits, which is the modulo.
    // Seed 0 becomes 49297.
    seed = static_cast<uint32_t>(static_cast<uint64_t>(seed) * 9301u + 49297u);
    return static_cast<double>(seed) / 4294967296.0 * (b - a) + a;
}

}  // namespace ztr

namespace ztr {

double jsMin(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    // == treats both zeros as equal, so the sign bit picks -0.
    if (a == b) return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

double jsMax(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    if (a == b) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}

int32_t int32Of(double v) {
    // NaN fails this comparison and is caught by the next line. 3000000000 goes on to the wrap and
    // ends as -1294967296.
    if (std::fabs(v) < 2147483648.0) return int32_t(v);
    if (!std::isfinite(v)) return 0;
    double m = std::fmod(std::trunc(v), 4294967296.0);  // exact
    if (m < 0) m += 4294967296.0;
    return int32_t(uint32_t(m));
}

double mM(double v, double lo, double hi) { return jsMax(lo, jsMin(hi, v)); }

double dis(double x, double y) { return dm::hypot(x, y); }

double dir(double x, double y) {
    if (x == 0 && y == 0) return 0;
    // y / -0 would flip the vertical directions: both zeros are the same axis here.
    double t = x == 0 ? (y < 0 ? 90 : -90) : -dm::atanDeg(y / x);
    // Adding a turn before fmod keeps the result from going negative: (1, 1) has t = -45 and gives
    // 315, while (-1, 0) gives 180.
    return x < 0 ? std::fmod(t + 180, 360) : std::fmod(t + 360, 360);
}

bool comp(double a, double op, double b) {
    if (op == 0) return a == b;
    if (op == 1) return a > b;
    if (op == 2) return a < b;
    if (op == 3) return a >= b;
    if (op == 4) return a <= b;
    if (op == 5) return a != b;
    return false;
}

double snap(double v, double g) { return std::floor(v / g) * g; }

int idValue(char c) {
    size_t i = kIdAlphabet.find(c);
    return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

std::string id(double n, int width, std::string_view fill) {
    std::string digits;  // least significant first
    // Infinity would never fall below 1 (the page's loop would not end): it writes "0" too.
    if (!(n >= 1) || std::isinf(n)) digits = "0";
    while (n >= 1 && !std::isinf(n)) {
        // For 65 this pushes '1', then n is 1.015625 and pushes '1' again, giving "11".
        digits.push_back(kIdAlphabet[static_cast<size_t>(std::floor(std::fmod(n, 64)))]);
        n /= 64;
    }
    std::string out;
    size_t len = digits.size();
    if (width > 0 && static_cast<size_t>(width) > len && !fill.empty()) {
        while (out.size() < static_cast<size_t>(width) - len) out.append(fill);
        // A fill of several characters may overshoot, so the padding is cut to its exact length.
        out.resize(static_cast<size_t>(width) - len);
    }
    out.append(digits.rbegin(), digits.rend());
    return out;
}

}  // namespace ztr
