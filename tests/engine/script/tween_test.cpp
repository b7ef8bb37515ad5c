// Tweens: the seven closed-form easings frame by frame against their curves in long double, the
// frame counts that end at once or never, the peak slopes, and the document's Bézier curves as a
// prepared game keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/game.h"
#include "engine/port/recording_port.h"
#include "runtime/headless_run.h"
#include "script/tween.h"

namespace ztr {
namespace {

using script::EasingTables;
using script::Tween;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// Easing e at r = S ÷ T, computed in long double.
long double curve(int e, long double r, long double i, long double d) {
    switch (e) {
    case 0: return i + (1 - r) * d;
    case 1: return i + (std::exp(4.0L) - std::exp(4 * r)) / (std::exp(4.0L) - 1) * d;
    case 2: return i + std::cos(r) * d;
    case 3: return i + (1 - r * r) * d;
    case 4: return i + (1 - std::sin(r)) * d;
    case 5: return i + (1 - r) * (1 - r) * d;
    default: return i + (1 - std::cos((1 - r) * kPiL)) / 2 * d;
    }
}

double ulp(double v) { return std::nextafter(std::fabs(v), kInf) - std::fabs(v); }

// The values one Tween hands its target frame by frame until it ends (at most `limit` frames).
std::vector<double> run(Tween t, int limit = 100) {
    std::vector<double> out;
    bool running = true;
    for (int n = 0; running && n < limit; ++n) running = t.step([&](double v) { out.push_back(v); });
    return out;
}

TEST(Tween, ClosedFormEasingsFollowTheirCurvesAtEveryFrame) {
    const EasingTables none;
    struct Ends { double i, d; } ends[] = {{0, 10}, {2, -10}, {-1, 0.75}, {-3, 4}};
    for (int e = 0; e <= 6; ++e) {
        for (const Ends& c : ends) {
            SCOPED_TRACE("easing " + std::to_string(e) + " from " + std::to_string(c.i) + " by " + std::to_string(c.d));
            Tween t;
            t.init(10, c.i, c.d, e, none);
            const long double T = e == 2 || e == 4 ? 10.0L * 2 / kPiL : 10.0L;
            // The start (S = 10), then frames 1 to 9; the tenth frame gives the final value.
            for (int frame = 0; frame < 10; ++frame) {
                if (frame > 0) ASSERT_TRUE(t.advance()) << "frame " << frame;
                const long double want = curve(e, (10 - frame) / T, c.i, c.d);
                EXPECT_LE(std::fabs(double(t.F() - want)), 4 * ulp(c.d))
                    << "frame " << frame << ": " << t.F() << " vs " << double(want);
            }
            EXPECT_FALSE(t.advance());
            EXPECT_EQ(t.end(), c.i + c.d);
        }
    }
}

TEST(Tween, EdgeCasesFrameByFrame) {
    const EasingTables none;
    struct Case {
        const char* name;
        double easing, frames, start, change;
        std::vector<double> values;  // what the target receives, the final value last
    } cases[] = {
        {"linear, 0 by 10 over 5", 0, 5, 0, 10, {2, 4, 6, 8, 10}},
        {"sine ease-out over 2", 2, 2, 0, 1, {double(std::cos(kPiL / 4)), 1}},
        {"sine ease-in over 2", 4, 2, 0, 1, {double(1 - std::sin(kPiL / 4)), 1}},
        {"quadratic ease-in over 4", 5, 4, 1, -8, {1 - 8.0 / 16, 1 - 8.0 * 4 / 16, 1 - 8.0 * 9 / 16, -7}},
        {"sine ease-in-out over 2: half way at the middle", 6, 2, 4, 2, {5, 6}},
        {"one frame: the final value at once", 3, 1, 7, 1, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tween t;
        t.init(c.frames, c.start, c.change, c.easing, none);
        const std::vector<double> got = run(t);
        ASSERT_EQ(got.size(), c.values.size());
        for (size_t k = 0; k + 1 < got.size(); ++k) EXPECT_NEAR(got[k], c.values[k], 1e-15) << "frame " << k + 1;
        EXPECT_EQ(got.back(), c.values.back());
    }
}

TEST(Tween, IndexesWithoutACurveAreLinear) {
    const EasingTables none;
    Tween linear;
    linear.init(7, 3, -5, 0, none);
    const std::vector<double> want = run(linear);
    // 7 to 9 have no curve; 10 and up only what the document gives (here nothing).
    for (double e : {7.0, 8.0, 9.0, 10.0, 11.0, -1.0, 2.5, 1e12, kNaN, kInf, -kInf}) {
        Tween t;
        t.init(7, 3, -5, e, none);
        EXPECT_EQ(run(t), want) << "easing " << e;
    }
}

TEST(Tween, CountsThatEndInTheFirstFrame) {
    const EasingTables none;
    // 0, below 0 and NaN end with I + D, whichever curve (the sine ones would divide by a zero
    // time scale); so do counts up to 1.
    for (double frames : {0.0, -0.0, -3.0, -kInf, kNaN, 0.25, 1.0}) {
        for (int e = 0; e <= 6; ++e) {
            Tween t;
            t.init(frames, 2, 3, e, none);
            EXPECT_EQ(run(t), std::vector<double>{5}) << frames << " frames, easing " << e;
        }
    }
}

TEST(Tween, FractionalCountsEndAtTheFirstFrameNotAboveZero) {
    const EasingTables none;
    struct Case { double frames; size_t values; } cases[] = {
        {2.5, 3}, {1.5, 2}, {3, 3}, {3.0000001, 4}, {1.0000001, 2}, {99.99, 100},
    };
    for (const Case& c : cases) {
        Tween t;
        t.init(c.frames, 0, 1, 3, none);
        const std::vector<double> got = run(t, 1000);
        ASSERT_EQ(got.size(), c.values) << c.frames << " frames";
        EXPECT_EQ(got.back(), 1) << c.frames << " frames";
        for (size_t k = 0; k + 1 < got.size(); ++k)  // eased values on the way, never past the end
            EXPECT_TRUE(got[k] >= 0 && got[k] < 1) << c.frames << " frames, frame " << k + 1 << ": " << got[k];
    }
}

TEST(Tween, AnEndlessTweenHoldsItsStart) {
    EasingTables::Table curve;
    EasingTables::build(curve, 0.25, 0.5, 0.75, 0.5);
    std::vector<script::Easing> easings;
    for (uint8_t e = 0; e <= 6; ++e) easings.push_back({e, nullptr});
    easings.push_back({script::Easing::kTable, curve.data()});
    for (const script::Easing& e : easings) {
        Tween t;
        t.init(kInf, -4, 9, e);
        const std::vector<double> got = run(t, 500);
        EXPECT_EQ(got, std::vector<double>(500, -4)) << "easing " << int(e.f);
    }
}

TEST(Tween, ReinitRestartsIt) {
    const EasingTables none;
    Tween t;
    t.init(4, 0, 8, 0, none);
    t.advance();
    t.advance();
    t.init(4, 1, 8, 3, none);
    Tween fresh;
    fresh.init(4, 1, 8, 3, none);
    EXPECT_EQ(run(t), run(fresh));
}

// The peak-slope factors are the steepest change per frame of each curve, in changes per
// unit of time: a move at a peak speed lasts distance ÷ speed × factor frames. Easing 1's
// factor 4 is its slope 4e⁴ ÷ (e⁴ − 1) ≈ 4.07 rounded.
TEST(Tween, PeakSlopeIsEachCurvesSteepestStep) {
    const EasingTables none;
    const double frames = 100000;
    for (int e = 0; e <= 6; ++e) {
        Tween t;
        t.init(frames, 0, 1, e, none);
        double prev = t.F(), steepest = 0;
        while (t.advance()) {
            steepest = std::max(steepest, t.F() - prev);
            prev = t.F();
        }
        steepest = std::max(steepest, t.end() - prev);
        EXPECT_NEAR(script::peakSlope(e) / (steepest * frames), 1, 0.02) << "easing " << e << ": " << steepest * frames;
    }
    for (double e : {7.0, 9.0, 10.0, 12.0, 2.5, -1.0, kNaN, kInf}) EXPECT_EQ(script::peakSlope(e), 1) << "easing " << e;
}

// A Bézier curve's height at time x, solved by bisection in long double.
long double bezier(long double x, double a, double b, double c, double d) {
    auto at = [](long double t, long double p, long double q) {
        const long double u = 1 - t;
        return 3 * u * u * t * p + 3 * u * t * t * q + t * t * t;
    };
    long double lo = 0, hi = 1;
    for (int n = 0; n < 100; ++n) {
        const long double mid = (lo + hi) / 2;
        (at(mid, a, c) < x ? lo : hi) = mid;
    }
    return at((lo + hi) / 2, b, d);
}

// A document with three easing records: curve 0 the straight line, curve 1 given twice (the
// later record counts) and nothing at 2.
const char* kDocument = R"({"id":"e","N":"Easings","v":10,
  "R":[{"id":0,"type":0,"w":800,"h":608,"obj":"","bg":{"m":3,"g":"#000"},"bgm":{"i":-1}}],
  "_o":[],"_s":{},"_f":[],"_b":[],"_m":{},
  "_v":{"s":[{"i":1,"a":0.9,"b":0.1,"c":0.9,"d":0.1},
             {"i":0,"a":0,"b":0,"c":1,"d":1},
             {"i":1,"a":0.42,"b":0,"c":0.58,"d":1}]}})";

TEST(Tween, DocumentCurvesKeptWithThePreparedGame) {
    test::RecordingPort port;
    HeadlessRun game(data::prepareGame(data::GameDocument::parse(kDocument)), port, 1);
    ASSERT_TRUE(game.begin(0));
    const EasingTables& tables = game.runner().world().prep.easings;
    EXPECT_EQ(tables.size(), 2u);
    const double frames = 40;

    // Curve 0 (easing 10), from (0, 0) through (0, 0) and (1, 1) to (1, 1), is the line.
    Tween line, linear;
    line.init(frames, 5, -20, 10, tables);
    linear.init(frames, 5, -20, 0, tables);
    const std::vector<double> l = run(line), want = run(linear);
    ASSERT_EQ(l.size(), want.size());
    for (size_t k = 0; k < l.size(); ++k) EXPECT_NEAR(l[k], want[k], 1e-13) << "frame " << k + 1;

    // Curve 1 (easing 11) is the later record's; the earlier one is far from it. Over 512
    // frames every frame falls on a point of the table (where Newton's method put the curve);
    // over 40 most fall between two, where the straight line between points 1/512 apart is
    // off by at most (1/512)² ÷ 8 × |y''| (here below 5e-6).
    const struct { double frames, tol; } spans[] = {{512, 1e-12}, {40, 5e-6}};
    for (const auto& span : spans) {
        Tween eased;
        eased.init(span.frames, 0, 1, 11, tables);
        const std::vector<double> got = run(eased, 1000);
        ASSERT_EQ(got.size(), size_t(span.frames));
        double fromReplaced = 0;
        for (size_t k = 0; k + 1 < got.size(); ++k) {
            const long double x = (k + 1) / span.frames;
            EXPECT_NEAR(got[k], double(bezier(x, 0.42, 0, 0.58, 1)), span.tol) << span.frames << " frames, frame " << k + 1;
            fromReplaced = std::max(fromReplaced, std::fabs(got[k] - double(bezier(x, 0.9, 0.1, 0.9, 0.1))));
        }
        EXPECT_GT(fromReplaced, 0.1);
        EXPECT_EQ(got.back(), 1);
    }

    // No record for 2: easing 12 is linear, exactly.
    Tween missing;
    missing.init(frames, 5, -20, 12, tables);
    EXPECT_EQ(run(missing), want);
}

}  // namespace
}  // namespace ztr
