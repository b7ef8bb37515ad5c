// Deterministic math against the C library, per call, on inputs in the ranges games use.
// Report the ratio of each BM_Dm* line to its BM_Libm* twin (same inputs, same loop).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/dmath.h"

namespace {

// Degrees in one radian (180 / pi). The C library works in radians, so its side of the degree
// pairs also pays for this conversion: 90 / 57.2958 gives about 1.5708.
constexpr double kDegPerRad = 57.29577951308232;

// The fixed seed restarts for each list, so both halves of a pair read identical values on every
// run.
std::vector<double> inputs(double lo, double hi) {
    std::mt19937_64 g(42);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(4096);
    for (double& x : v) x = d(g);
    return v;
}

// The callable's type is a template parameter, so the compiler can inline it rather than call
// through a pointer.
template <typename F>
void run(benchmark::State& state, const std::vector<double>& in, F f) {
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += f(in[i]);
        // The mask wraps the index only because the size is a power of two: 4095 + 1 = 4096, and
        // 4096 & 4095 = 0.
        i = (i + 1) & (in.size() - 1);
    }
    // Using the sum keeps the optimizer from discarding the calls.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

const auto kDeg = inputs(-720, 720);
const auto kRad = inputs(-10, 10);
const auto kUnit = inputs(-1, 1);
const auto kWide = inputs(-50, 50);
// Within ±700 the exponential neither overflows a double nor becomes subnormal.
const auto kExp = inputs(-700, 700);
const auto kPos = inputs(1e-3, 1e3);

}  // namespace

// Both expressions are pasted into lambdas, so they must name their argument x.
#define PAIR(name, in, ours, libm)                    \
    static void BM_Dm_##name(benchmark::State& s) {   \
        run(s, in, [](double x) { return ours; });    \
    }                                                 \
    BENCHMARK(BM_Dm_##name);                          \
    static void BM_Libm_##name(benchmark::State& s) { \
        run(s, in, [](double x) { return libm; });    \
    }                                                 \
    BENCHMARK(BM_Libm_##name);

PAIR(sinDeg, kDeg, ztr::dm::sinDeg(x), std::sin(x / kDegPerRad))
PAIR(cosDeg, kDeg, ztr::dm::cosDeg(x), std::cos(x / kDegPerRad))
PAIR(tanDeg, kDeg, ztr::dm::tanDeg(x), std::tan(x / kDegPerRad))
PAIR(asinDeg, kUnit, ztr::dm::asinDeg(x), std::asin(x) * kDegPerRad)
PAIR(acosDeg, kUnit, ztr::dm::acosDeg(x), std::acos(x) * kDegPerRad)
PAIR(atanDeg, kWide, ztr::dm::atanDeg(x), std::atan(x) * kDegPerRad)
PAIR(atan2Deg, kWide, ztr::dm::atan2Deg(x, 1.5 - x), std::atan2(x, 1.5 - x) * kDegPerRad)
PAIR(sin, kRad, ztr::dm::sin(x), std::sin(x))
PAIR(cos, kRad, ztr::dm::cos(x), std::cos(x))
PAIR(atan, kWide, ztr::dm::atan(x), std::atan(x))
PAIR(exp, kExp, ztr::dm::exp(x), std::exp(x))
PAIR(log, kPos, ztr::dm::log(x), std::log(x))
PAIR(pow, kPos, ztr::dm::pow(x, 1 / 2.2), std::pow(x, 1 / 2.2))
PAIR(hypot, kWide, ztr::dm::hypot(x, 3 - x), std::hypot(x, 3 - x))
