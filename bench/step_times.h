// Per-step time samples and their percentiles, shared by the native benchmarks and the
// in-browser module (std::chrono's steady clock is performance.now() in the browser).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace ztr::bench {

using Clock = std::chrono::steady_clock;

inline double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

struct Percentiles {
    double p50 = 0, p90 = 0, p95 = 0, p99 = 0, max = 0, mean = 0;
};

// Nearest-rank percentiles of the samples (microseconds in, microseconds out).
inline Percentiles percentiles(std::vector<double> v) {
    Percentiles p;
    if (v.empty()) return p;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        size_t rank = size_t(q * double(v.size()) + 0.999999);
        return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
    };
    p.p50 = at(0.50);
    p.p90 = at(0.90);
    p.p95 = at(0.95);
    p.p99 = at(0.99);
    p.max = v.back();
    double sum = 0;
    for (double x : v) sum += x;
    p.mean = sum / double(v.size());
    return p;
}

// One step's two halves, timed apart: the step and the draw that follows it.
struct StepSamples {
    std::vector<double> step, draw, both;

    template <class Step, class Draw>
    void run(Step&& stepFn, Draw&& drawFn) {
        auto t0 = Clock::now();
        stepFn();
        auto t1 = Clock::now();
        drawFn();
        auto t2 = Clock::now();
        step.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        draw.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        both.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
    }
    void clear() {
        step.clear();
        draw.clear();
        both.clear();
    }
};

}  // namespace ztr::bench
