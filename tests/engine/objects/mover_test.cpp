#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "base/colour.h"
#include "base/dmath.h"
#include "base/numbers.h"
#include "objects/drawable.h"
#include "objects/mover.h"

namespace ztr {
namespace {

struct MoverCase {
    const char* name;
    std::function<void(Mover&)> run;
    double h, v, spd, dir;
};

// Expected values that involve trigonometry are computed through the same math module, so
// the table pins the order of operations, not a particular libm.
const double c180 = dm::cosDeg(180), s180 = dm::sinDeg(180);

TEST(Mover, SetterEdgeCases) {
    const double d34 = dir(3, 4);
    const MoverCase cases[] = {
        {"h_(0) with v_ 0 keeps dir; spd then moves that way",
         [](Mover& m) { m.setH(-3); m.setH(0); m.setSpd(3); },
         c180 * 3, -s180 * 3, 3, 180},
        {"h_(0) alone keeps dir", [](Mover& m) { m.setH(-3); m.setH(0); }, 0, 0, 0, 180},
        {"dir on a resting object changes dir only", [](Mover& m) { m.setDir(45); }, 0, 0, 0, 45},
        {"dir normalised by whole turns", [](Mover& m) { m.setDir(-90); }, 0, 0, 0, 270},
        {"dir above a turn", [](Mover& m) { m.setDir(725); }, 0, 0, 0, 5},
        {"negative spd is stored", [](Mover& m) { m.setSpd(-2); }, -2, -0.0, -2, 0},
        {"acc on a negative spd grows it away from zero",
         [](Mover& m) { m.setSpd(-2); m.acc = 1; m.applyAcc(); }, -3, -0.0, -3, 0},
        {"braking stops exactly at 0", [](Mover& m) { m.setH(0.5); m.acc = -1; m.applyAcc(); },
         0, 0, 0, 0},
        {"braking never turns round",
         [](Mover& m) { m.setH(-0.5); m.acc = -1; m.applyAcc(); m.applyAcc(); }, 0, 0, 0, 180},
        {"braking scales both components",
         [](Mover& m) { m.setHV(3, 4); m.acc = -1; m.applyAcc(); }, 3 * 0.8, 4 * 0.8, 4, d34},
        {"hvspd with current values changes nothing, not even dir",
         [](Mover& m) { m.setHV(3, 4); m.dir = 10; m.setHV(3, 4); }, 3, 4, 5, 10},
        {"hvspd to zero keeps dir", [](Mover& m) { m.setDir(30); m.setHV(0, 0); }, 0, 0, 0, 30},
        {"v_ up is 90", [](Mover& m) { m.setV(-2); }, 0, -2, 2, 90},
        {"v_ down is 270", [](Mover& m) { m.setV(2); }, 0, 2, 2, 270},
        {"h_ then v_ gives the vector's length and direction",
         [](Mover& m) { m.setH(3); m.setV(4); }, 3, 4, 5, d34},
        {"Sd with unchanged values is skipped",
         [](Mover& m) { m.setSd(0, 0); m.h_ = 7; m.setSd(0, 0); }, 7, 0, 0, 0},
        {"dspd toward a vector, negative speed turns round",
         [](Mover& m) { m.setDspd(3, 4, -10); }, -6, -8, 10, std::fmod(d34 + 180, 360.0)},
        {"dspd toward the zero vector stops", [](Mover& m) { m.setH(5); m.setDspd(0, 0, 4); },
         0, 0, 0, 0},
        {"constant accelerations go through the vector setter",
         [](Mover& m) { m.hacc = 1; m.vacc = -1; m.applyAcc(); m.applyAcc(); }, 2, -2,
         dm::sqrt(8), dir(2, -2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mover m(0, 0);
        c.run(m);
        EXPECT_DOUBLE_EQ(m.h_, c.h);
        EXPECT_DOUBLE_EQ(m.v_, c.v);
        EXPECT_DOUBLE_EQ(m.spd, c.spd);
        EXPECT_DOUBLE_EQ(m.dir, c.dir);
    }
}

// The one-write form must leave every field as the two setters do, to the bit: the signs of
// zeros, a direction kept at rest, NaN components. Every start state against every target.
TEST(Mover, SetHThenVMatchesTheTwoSetters) {
    const double nan = std::nan(""), vals[] = {0.0, -0.0, 3, -4, 1e-300, nan};
    const double dirs[] = {0, 123.5};
    const auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
    for (double h0 : vals)
        for (double v0 : vals)
            for (double d0 : dirs)
                for (double h : vals)
                    for (double v : vals) {
                        Mover a(0, 0), b(0, 0);
                        for (Mover* m : {&a, &b}) m->h_ = h0, m->v_ = v0, m->spd = 7, m->dir = d0;
                        a.setH(h);
                        a.setV(v);
                        b.setHThenV(h, v);
                        SCOPED_TRACE(testing::Message() << "from (" << h0 << ", " << v0 << ") dir " << d0
                                                        << " to (" << h << ", " << v << ")");
                        EXPECT_EQ(bits(b.h_), bits(a.h_));
                        EXPECT_EQ(bits(b.v_), bits(a.v_));
                        EXPECT_EQ(bits(b.spd), bits(a.spd));
                        EXPECT_EQ(bits(b.dir), bits(a.dir));
                    }
}

// The direction a vector setter leaves is worked out when it is read, from the vector as it
// was set: a later change of the velocity that keeps the direction (braking scales it, a plain
// write of h_) does not change what is read; a plain write of dir replaces it; a NaN vector
// reads NaN. The vector is one whose scaled copies have directions that differ in the last
// bit, so a direction taken from the velocity at the read would fail.
TEST(Mover, DirectionIsTheSetVectorsWhenReadLater) {
    const auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
    const auto same = [&](double a, double b) { return (a != a && b != b) || bits(a) == bits(b); };
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::function<void(Mover&)> run;
        double want;
    };
    const double h = -49.26, v = -98.18;
    const Case cases[] = {
        {"hvspd, then braking", [=](Mover& m) { m.setHV(h, v); m.acc = -0.32; m.applyAcc(); }, dir(h, v)},
        {"dspd takes the target vector's direction, not the velocity's",
         [=](Mover& m) { m.setDspd(h, v, 0.76); }, dir(h, v)},
        {"h_ then v_, then a plain write of h_", [=](Mover& m) { m.setH(h); m.setV(v); m.h_ = 3; }, dir(h, v)},
        {"read between two vectors", [](Mover& m) { m.setHV(3, 4); (void)double(m.dir); m.setHV(-1, 0.5); }, dir(-1, 0.5)},
        {"a plain write after a vector", [](Mover& m) { m.setHV(3, 4); m.dir = 10; }, 10},
        {"a NaN vector after a finite one", [=](Mover& m) { m.setHV(3, 4); m.setHV(nan, 1); }, nan},
        {"a vector after a NaN one", [=](Mover& m) { m.setHV(nan, 1); m.setHV(h, v); }, dir(h, v)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mover m(0, 0);
        c.run(m);
        const double read = m.dir;
        EXPECT_TRUE(same(read, c.want)) << read << " against " << c.want;
        EXPECT_TRUE(same(m.dir, read));  // the second read is the first
    }
    // ... which holds for the two that scale it.
    Mover braked(0, 0);
    braked.setHV(h, v);
    braked.acc = -0.32;
    braked.applyAcc();
    EXPECT_NE(bits(dir(braked.h_, braked.v_)), bits(dir(h, v)));
    Mover toward(0, 0);
    toward.setDspd(h, v, 0.76);
    EXPECT_NE(bits(dir(toward.h_, toward.v_)), bits(dir(h, v)));

    // The speed setter turns the new speed along it, as it did when the direction was stored.
    Mover m(0, 0);
    m.setHV(h, v);
    m.setSpd(2);
    EXPECT_EQ(bits(m.h_), bits(dm::cosDeg(dir(h, v)) * 2));
    EXPECT_EQ(bits(m.v_), bits(-dm::sinDeg(dir(h, v)) * 2));
}

TEST(Mover, DirectionStaysInHalfOpenRange) {
    EXPECT_EQ(normalizeDeg(-1e-20), 0.0);  // never a full turn
    EXPECT_EQ(normalizeDeg(-360), 0.0);
    EXPECT_EQ(normalizeDeg(-450), 270.0);
}

TEST(GroupPoint, MovedOnlyWhenTheValueChanges) {
    GroupPoint g(4, 5);
    g.setX(4);
    g.setY(5);
    EXPECT_FALSE(g.m_);
    g.setY(6);
    EXPECT_TRUE(g.m_);
    EXPECT_EQ(g.y, 6);
}

TEST(Drawable, ColourStep) {
    Drawable d(0, 0);
    d.rgbD = {0.25, -0.5, 0};
    d.rgbT = 2;
    d.rgb = {0, 1, 0.5};
    d.colourStep();
    d.colourStep();
    d.colourStep();  // finished: no further change
    EXPECT_EQ(d.rgb, (std::array<double, 3>{0.5, 0, 0.5}));
    EXPECT_EQ(d.rgbT, 0);

    // Hue form wins over RGB and wraps the hue into [0, 6).
    d.hsl = {5.5, 0.1, 0.4};
    d.hslD = {1, 0, 0.1};
    d.hslT = 1;
    d.rgbT = 5;
    d.colourStep();
    EXPECT_DOUBLE_EQ(d.hsl[0], 0.5);
    EXPECT_DOUBLE_EQ(d.hsl[2], 0.5);
    std::array<double, 3> want;
    color::y2r(want, d.hsl[0], d.hsl[1], d.hsl[2]);
    EXPECT_EQ(d.rgb, want);
    EXPECT_EQ(d.rgbT, 5);
}

}  // namespace
}  // namespace ztr
