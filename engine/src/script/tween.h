// Tweens: one number moved from a start value I by a change D over a number of frames along an
// easing curve. Timed changes of scale, angle, alpha, length, speed, direction and rotation,
// move-to and the barrage bullets' scale all run on it; it needs nothing but itself.
//
// Contract:
// - The curve is resolved once, by `EasingTables::resolve` (at preparation when the easing is a
//   constant, else at `init`); `F`, `advance`, `apply`, `finish` and `step` never allocate, look
//   nothing up and read no table but the resolved curve. All exp, sin and cos go through dm.
// - Its user lowers S by one per frame (`advance`) before it reads the value: while S is above
//   0 the value is `F()`, after that the final value I + D. The test is S > 0, never S == 0:
//   durations derived from speeds are fractional. A count of 0, below 0 or NaN thus ends in the
//   first frame with I + D and its curve is never evaluated.
// - An infinite count never ends and holds the start value: `F()` is I whenever S ÷ T is not a
//   number.
// - The document's curves live in an `EasingTables`, built once per prepared game and kept with
//   it; a Tween points into it, and the prepared game outlives every room and object.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ztr::data {
struct EasingRecord;
}

namespace ztr::script {

// A resolved easing: one of the closed-form curves 0 to 6, or a document curve's table.
struct Easing {
    static constexpr uint8_t kTable = 7;
    uint8_t f = 0;                 // 0 to 6, or kTable
    const double* h = nullptr;     // with kTable: the curve's EasingTables::kPoints values
};

// The document's cubic Bézier curves (`_v.s`), each as the curve's height at 513 evenly spaced
// points of time, found once by Newton's method, so that a frame costs a look-up and a linear
// interpolation. Curve record i is easing i + 10; a later record of the same i replaces an
// earlier one.
class EasingTables {
public:
    static constexpr size_t kPoints = 513;
    using Table = std::array<double, kPoints>;

    EasingTables() = default;
    explicit EasingTables(const std::vector<data::EasingRecord>& records);

    // The curve of an easing index: 0 to 6 the closed forms, 10 and above a document curve;
    // any other index (7 to 9, a curve the document lacks, fractions, negatives, NaN) is linear.
    Easing resolve(double index) const;
    size_t size() const { return tables_.size(); }

    // The table of the curve from (0, 0) to (1, 1) with control points (a, b) and (c, d).
    static void build(Table& h, double a, double b, double c, double d);

private:
    std::vector<Table> tables_;
    std::vector<std::pair<int, uint32_t>> byIndex_;  // (record i, table), sorted by i
};

// The steepest slope of easing `index` in units of the change per unit of normalised time
// (1, 4, π/2, 2, π/2, 2, π/2 for 0 to 6; 1 for any other index). A move given a peak speed
// instead of a duration lasts distance ÷ speed × peakSlope frames.
double peakSlope(double index);

struct Tween {
    double S = 0;  // frames left
    double T = 0;  // time scale: the frame count, × 2 ÷ π for easings 2 and 4
    double I = 0;  // start value
    double D = 0;  // change; the final value is I + D
    Easing e;

    // (Re)starts the Tween: S = T = frames (T scaled for easings 2 and 4).
    void init(double frames, double start, double change, Easing easing);
    void init(double frames, double start, double change, double easing, const EasingTables& tables) {
        init(frames, start, change, tables.resolve(easing));
    }

    // The eased value at the current S: I when S equals the frame count, I + D at S = 0.
    double F() const;
    double end() const { return I + D; }

    // One frame passes: true while the Tween still runs (read F), false once it is done (read
    // end).
    bool advance() {
        S -= 1;
        return S > 0;
    }
    // Hands the current value, or the final value, to a target (a field's setter).
    template <class Set>
    void apply(Set&& set) const {
        set(F());
    }
    template <class Set>
    void finish(Set&& set) const {
        set(end());
    }
    // One frame of a Tween that writes a target: advance, then apply while running or finish
    // once done. True while it runs.
    template <class Set>
    bool step(Set&& set) {
        if (advance()) {
            apply(set);
            return true;
        }
        finish(set);
        return false;
    }
};

}  // namespace ztr::script
