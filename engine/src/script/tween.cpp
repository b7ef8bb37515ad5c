#include "script/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/dmath.h"
#include "data/document.h"

namespace ztr::script {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kLast = double(EasingTables::kPoints - 1);  // 512 intervals

// Whole numbers only index the curves: 2.5 names none (and falls back to linear).
bool whole(double v) { return v == std::trunc(v); }

}  // namespace

void EasingTables::build(Table& h, double a, double b, double c, double d) {
    // x(t) and y(t) of the curve from (0, 0) to (1, 1), as polynomials in t.
    const double xa = 3 * (a - c) + 1, xb = 3 * c - 6 * a, xc = 3 * a;
    const double ya = 3 * (b - d) + 1, yb = 3 * d - 6 * b, yc = 3 * b;
    const double da = 9 * (a - c) + 3, db = 6 * c - 12 * a, dc = 3 * a;  // x'(t)
    h[0] = 0;
    h[EasingTables::kPoints - 1] = 1;
    double t = 0;
    for (size_t k = 1; k + 1 < EasingTables::kPoints; ++k) {
        // Each point starts from the previous one's solution, a step of time further on.
        const double x = double(k) / kLast;
        t += 1 / kLast;
        for (int n = 0; n < 50; ++n) {
            const double dx = xa * t * t * t + xb * t * t + xc * t - x;
            if (std::fabs(dx) < 1e-15) break;
            t -= dx / (da * t * t + db * t + dc);
        }
        h[k] = ya * t * t * t + yb * t * t + yc * t;
    }
}

EasingTables::EasingTables(const std::vector<data::EasingRecord>& records) {
    // By record i; among records of one i the last one counts.
    std::vector<uint32_t> order(records.size());
    for (uint32_t r = 0; r < order.size(); ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return records[x].i < records[y].i; });
    for (size_t n = 0; n < order.size(); ++n) {
        if (n + 1 < order.size() && records[order[n + 1]].i == records[order[n]].i) continue;
        const data::EasingRecord& r = records[order[n]];
        byIndex_.emplace_back(r.i, uint32_t(tables_.size()));
        build(tables_.emplace_back(), r.a, r.b, r.c, r.d);
    }
}

Easing EasingTables::resolve(double index) const {
    if (index >= 0 && index <= 6 && whole(index)) return {uint8_t(index), nullptr};
    if (index >= 10 && index < 2147483648.0 && whole(index)) {
        const int i = int(index - 10);
        auto it = std::lower_bound(byIndex_.begin(), byIndex_.end(), i, [](const auto& p, int v) { return p.first < v; });
        if (it != byIndex_.end() && it->first == i) return {Easing::kTable, tables_[it->second].data()};
    }
    return {};
}

double peakSlope(double index) {
    static constexpr double kSlopes[] = {1, 4, kPi / 2, 2, kPi / 2, 2, kPi / 2};
    return index >= 0 && index <= 6 && whole(index) ? kSlopes[size_t(index)] : 1;
}

void Tween::init(double frames, double start, double change, Easing easing) {
    S = frames;
    // The sine curves run over a quarter turn: S ÷ T goes from π/2 to 0.
    T = easing.f == 2 || easing.f == 4 ? frames / kPi * 2 : frames;
    I = start;
    D = change;
    e = easing;
}

double Tween::F() const {
    const double r = S / T;
    if (std::isnan(r)) return I;  // an endless Tween (∞ ÷ ∞) holds its start
    switch (e.f) {
    case 1: return I + (54.598150033144236 - dm::exp(4 * r)) / 53.598150033144236 * D;  // (e⁴ − e^4r) ÷ (e⁴ − 1)
    case 2: return I + dm::cos(r) * D;
    case 3: return I + (1 - r * r) * D;
    case 4: return I + (1 - dm::sin(r)) * D;
    case 5: return I + (1 - r) * (1 - r) * D;
    case 6: return I + (1 - dm::cos((1 - r) * kPi)) / 2 * D;
    case Easing::kTable: {
        // Kept inside the table whatever S holds (S above T, or below 0 after the end).
        const double q = std::clamp(kLast * (1 - r), 0.0, kLast);
        const double lo = std::floor(q), hi = std::ceil(q);
        const double a = e.h[size_t(lo)], b = e.h[size_t(hi)];
        return I + (a + (b - a) * (q - lo)) * D;
    }
    default: return I + (1 - r) * D;
    }
}

}  // namespace ztr::script
