// Colour transitions started on a Drawable and played by its colour step to the end: straight
// through RGB, around the hue either way (the turn in whole degrees, a whole turn between equal
// hues, across hue 0), with a grey at either end, and the counts that set the colour at once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/colour.h"
#include "objects/drawable.h"
#include "script/colour_transition.h"

namespace ztr {
namespace {

using color::Triple;
using script::ColourWay;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The RGB colour of a hue form (inside the RGB cube for the values used here).
Triple rgbOf(double hue, double chroma, double luma) {
    Triple c;
    color::y2r(c, hue, chroma, luma);
    return c;
}
Triple hueForm(const Triple& c) { return color::r2yc(c[0], c[1], c[2]); }

// A hue change brought into (-3, 3]: one step's turn.
double turnOf(double from, double to) {
    const double d = std::fmod(to - from + 9, 6) - 3;
    return d == -3 ? 3 : d;
}

void expectNear(const Triple& got, const Triple& want, double tol, const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tol) << what << ", channel " << c;
}

TEST(ColourTransition, RgbStepsEvenlyToTheTarget) {
    Drawable o(0, 0);
    o.rgb = {1, 1, 1};
    ASSERT_TRUE(script::startColourTransition(o, {0, 0, 0}, ColourWay::rgb, 4));
    for (double want : {0.75, 0.5, 0.25, 0.0}) {
        o.colourStep();
        EXPECT_EQ(o.rgb, (Triple{want, want, want}));
    }
    EXPECT_EQ(o.rgbT, 0);
    o.colourStep();  // ended: no further change
    EXPECT_EQ(o.rgb, (Triple{0, 0, 0}));
}

TEST(ColourTransition, AroundTheHue) {
    const double frames = 12;
    struct Case {
        const char* name;
        Triple from, to;
        ColourWay way;
        double turn;  // the whole hue turn, to within half a degree; 0: the hue stays
        bool wraps;   // the hue passes from below 6 to 0 or back
    } cases[] = {
        {"up, 1.2345 to 3.1", rgbOf(1.2345, 0.15, 0.3), rgbOf(3.1, 0.1, 0.4), ColourWay::hueUp, 1.8655, false},
        {"down, 1.2345 to 3.1: the long way round", rgbOf(1.2345, 0.15, 0.3), rgbOf(3.1, 0.1, 0.4), ColourWay::hueDown, -4.1345, true},
        {"down, 3.1 to 1.2345", rgbOf(3.1, 0.1, 0.4), rgbOf(1.2345, 0.15, 0.3), ColourWay::hueDown, -1.8655, false},
        {"up across 0, 5.523 to 0.471", rgbOf(5.523, 0.12, 0.35), rgbOf(0.471, 0.18, 0.3), ColourWay::hueUp, 0.948, true},
        {"down across 0, 0.471 to 5.523", rgbOf(0.471, 0.18, 0.3), rgbOf(5.523, 0.12, 0.35), ColourWay::hueDown, -0.948, true},
        {"up, equal hues: a whole turn", rgbOf(2, 0.1, 0.3), rgbOf(2, 0.15, 0.45), ColourWay::hueUp, 6, true},
        {"down, equal hues: a whole turn", rgbOf(2, 0.1, 0.3), rgbOf(2, 0.15, 0.45), ColourWay::hueDown, -6, true},
        {"to a grey: only chroma and luma", rgbOf(4, 0.15, 0.3), {0.5, 0.5, 0.5}, ColourWay::hueUp, 0, false},
        {"from a grey: only chroma and luma", {0.2, 0.2, 0.2}, rgbOf(4, 0.15, 0.3), ColourWay::hueDown, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawable o(0, 0);
        o.rgb = c.from;
        o.rgbT = 3;  // an RGB transition running: replaced
        ASSERT_TRUE(script::startColourTransition(o, c.to, c.way, frames));
        EXPECT_EQ(o.rgbT, 0);
        const Triple start = o.hsl, end = hueForm(c.to);
        double turn = 0;
        bool wrapped = false;
        for (int k = 1; k <= frames; ++k) {
            const double before = o.hsl[0];
            o.colourStep();
            const double step = turnOf(before, o.hsl[0]);
            turn += step;
            wrapped |= std::fabs(o.hsl[0] - before) > 3;
            EXPECT_TRUE(o.hsl[0] >= 0 && o.hsl[0] < 6) << "frame " << k << ": hue " << o.hsl[0];
            // Evenly: each frame turns the same, and chroma and luma move in a straight line.
            EXPECT_NEAR(step, c.turn / frames, 0.5 / 60 / frames) << "frame " << k;
            EXPECT_NEAR(o.hsl[1], start[1] + (end[1] - start[1]) * k / frames, 1e-12) << "frame " << k;
            EXPECT_NEAR(o.hsl[2], start[2] + (end[2] - start[2]) * k / frames, 1e-12) << "frame " << k;
            expectNear(o.rgb, rgbOf(o.hsl[0], o.hsl[1], o.hsl[2]), 0, "frame " + std::to_string(k));
        }
        EXPECT_EQ(o.hslT, 0);
        EXPECT_EQ(wrapped, c.wraps);
        // Whole degrees, in the way's direction, ending within half a degree of the target.
        EXPECT_NEAR(turn, c.turn, 0.5 / 60);
        EXPECT_NEAR(turn * 60, std::round(turn * 60), 1e-9);
        if (c.turn == 0) {
            EXPECT_NEAR(o.hsl[0], start[0], 1e-12);
            // No hue of its own at one end: the colour arrives exactly where it was sent.
            expectNear(o.rgb, c.to, 1e-9, "end");
        }
        const Triple last = o.rgb;
        o.colourStep();  // ended: no further change
        EXPECT_EQ(o.rgb, last);
    }
}

TEST(ColourTransition, CountsBelowOneSetTheColourAtOnce) {
    const Triple target{0.1, 0.6, 0.9};
    for (ColourWay way : {ColourWay::rgb, ColourWay::hueUp, ColourWay::hueDown}) {
        for (double frames : {0.0, 0.5, -4.0, kNaN}) {
            SCOPED_TRACE("way " + std::to_string(int(way)) + ", " + std::to_string(frames) + " frames");
            Drawable o(0, 0);
            o.rgb = {1, 0, 0};
            ASSERT_TRUE(script::startColourTransition(o, {0, 0, 1}, ColourWay::hueUp, 10));
            o.colourStep();
            EXPECT_FALSE(script::startColourTransition(o, target, way, frames));
            EXPECT_EQ(o.rgb, target);
            EXPECT_EQ(o.hslT, 0);
            EXPECT_EQ(o.rgbT, 0);
            o.colourStep();  // the earlier transition does not come back
            EXPECT_EQ(o.rgb, target);
        }
    }
}

TEST(ColourTransition, AnRgbTransitionReplacesOneAroundTheHue) {
    Drawable o(0, 0);
    o.rgb = {1, 0, 0};
    ASSERT_TRUE(script::startColourTransition(o, {0, 0, 1}, ColourWay::hueDown, 10));
    for (int k = 0; k < 3; ++k) o.colourStep();
    const Triple from = o.rgb;
    ASSERT_TRUE(script::startColourTransition(o, {0, 1, 0}, ColourWay::rgb, 2));
    EXPECT_EQ(o.hslT, 0);
    o.colourStep();
    expectNear(o.rgb, {from[0] / 2, (from[1] + 1) / 2, from[2] / 2}, 1e-15, "half way");
    o.colourStep();
    expectNear(o.rgb, {0, 1, 0}, 1e-15, "end");
}

}  // namespace
}  // namespace ztr
