// Movement: trajectories of the movers frame by frame (paths, chase, move-to, oscillation,
// jitter), the Tween slot's life, the default behaviours with frames, and the
// faults that must not hang or run off (paths without progress, endless durations, frame wraps
// without frames).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script/movement.h"
#include "script_fixture.h"

namespace ztr::test {
namespace {

using namespace script;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Point {
    double x, y;
};

// The instance's place relative to where it started, after each of `frames` movement runs.
std::vector<Point> trajectory(Script& s, int frames) {
    // The 40 and 50 taken off below are the place where the fixture creates its instance. A test
    // that moves s.o before calling this would get offsets from the wrong origin.
    std::vector<Point> out;
    for (int n = 0; n < frames; ++n) {
        runMovement(s.world, s.o);
        out.push_back({s.o.x - 40, s.o.y - 50});
    }
    return out;
}

void expectPath(const std::vector<Point>& got, const std::vector<Point>& want) {
    // A fatal assertion leaves this helper but not the test that called it. It is needed because
    // the loop indexes `got` by the size of `want`.
    ASSERT_EQ(got.size(), want.size());
    for (size_t n = 0; n < want.size(); ++n) {
        EXPECT_NEAR(got[n].x, want[n].x, 1e-9) << "frame " << n + 1;
        EXPECT_NEAR(got[n].y, want[n].y, 1e-9) << "frame " << n + 1;
    }
}

TEST(MovementPath, FollowsItsStepsTurningCornersInsideTheFrame) {
    // The points are pairs of displacements, each step starting where the last one ended. At speed
    // 7 four frames cover 28 of the 30 along x, so the fifth spends 2 on the rest of that step and
    // 5 on the next, giving (30, 5). On the loop at speed 15, the second frame goes 5 on to x = 20
    // and 10 back, giving 10.
    struct Case {
        const char* name;
        std::vector<double> points;
        double speed;
        bool loop;
        std::vector<Point> want;
        bool ends;  // slot 4 free and the instance stopped after the frames
    } cases[] = {
        {"speed 10: three frames along x, four along y, stops on the end",
         {30, 0, 0, 40}, 10, false, {{10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {30, 30}, {30, 40}}, true},
        {"speed 7: the corner inside the fifth frame",
         {30, 0, 0, 40}, 7, false, {{7, 0}, {14, 0}, {21, 0}, {28, 0}, {30, 5}, {30, 12}}, false},
        {"a step of no length is dropped",
         {30, 0, 0, 0, 0, 40}, 10, false, {{10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {30, 30}, {30, 40}}, true},
        {"a loop goes on from its last step to its first without a stop",
         {20, 0, -20, 0}, 15, true, {{15, 0}, {10, 0}, {5, 0}, {20, 0}, {5, 0}, {10, 0}, {15, 0}}, false},
        {"an odd trailing number is no step",
         {30, 0, 5}, 10, false, {{10, 0}, {20, 0}, {30, 0}, {30, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        startPath(s.o, c.points.data(), c.points.size(), c.speed, c.loop);
        ASSERT_TRUE(slotFilled(s.o, kSlotSpecial));
        EXPECT_TRUE(s.o.phases & kPhaseMove);
        expectPath(trajectory(s, int(c.want.size())), c.want);
        // The slot has to be free in the very frame that reaches the end: 70 units at speed 10
        // take seven frames, and seven are run. The speed 7 case stops at (30, 12) with 28 units
        // still to go, so its slot must still be filled.
        EXPECT_EQ(!slotFilled(s.o, kSlotSpecial), c.ends);
        if (c.ends) {
            EXPECT_EQ(s.o.spd, 0);
        }
    }
}

// A path that can make no progress in a frame stops its follower instead of spinning.
TEST(MovementPath, NoProgressStopsTheFollower) {
    // These cases share one danger, a frame's distance that going round the loop never uses up. A
    // lap here is 40 long: infinity minus 40 is still infinity, and 1e300 minus 40 rounds back to
    // 1e300. A NaN or negative speed gives no distance to walk at all.
    struct Case {
        const char* name;
        std::vector<double> points;
        double speed;  // at the start
        bool started;  // slot 4 filled by the start
        bool change;   // `later` written into the speed before the first frame
        double later;
    } cases[] = {
        {"only steps of no length: nothing to follow", {0, 0, 0, 0}, 10, false, false, 0},
        {"a speed of 0", {30, 0, 0, 40}, 0, false, false, 0},
        {"a NaN speed", {30, 0, 0, 40}, kNaN, false, false, 0},
        {"a speed that becomes NaN on a loop", {20, 0, -20, 0}, 10, true, true, kNaN},
        {"a speed that becomes negative on a loop", {20, 0, -20, 0}, 10, true, true, -3},
        {"an infinite speed on a loop", {20, 0, -20, 0}, kInf, true, false, 0},
        {"a lap below the frame's rounding", {20, 0, -20, 0}, 10, true, true, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        startPath(s.o, c.points.data(), c.points.size(), c.speed, true);
        EXPECT_EQ(slotFilled(s.o, kSlotSpecial), c.started);
        // The path goes by the instance's current speed and not by the one it was started with, so
        // a value written here takes effect in the next run.
        if (c.change) s.o.spd = c.later;
        runMovement(s.world, s.o);
        // The same end state is expected whether the path was refused at the start or gave up in
        // its first frame: slot free, speed and both velocity components zero, and no NaN passed
        // on to the position.
        EXPECT_FALSE(slotFilled(s.o, kSlotSpecial));
        EXPECT_EQ(s.o.spd, 0);
        EXPECT_EQ(s.o.h_, 0);
        EXPECT_EQ(s.o.v_, 0);
        EXPECT_FALSE(std::isnan(s.o.x));
    }
}

TEST(MovementPath, ManyLapsInOneFrameEndOnThePath) {
    Script s;
    const double points[] = {20, 0, -20, 0};
    startPath(s.o, points, 4, 1e6 + 5, true);  // 25,000 laps a frame
    for (int n = 0; n < 3; ++n) runMovement(s.world, s.o);
    EXPECT_TRUE(slotFilled(s.o, kSlotSpecial));
    // In exact arithmetic x would be 55, as 1,000,005 is 25,000 laps of 40 plus 5, and three
    // frames add up to 15. Only the ends of the path, 40 and 60, are checked, so rounding over
    // that many laps doesn't matter.
    EXPECT_GE(s.o.x, 40 - 1e-6);
    EXPECT_LE(s.o.x, 60 + 1e-6);
    EXPECT_EQ(s.o.y, 50);
}

// A target instance for chases, held by handle.
struct Target {
    BuiltinObject t{2, 0, 0, 3};
    explicit Target(Script& s, double x, double y) {
        t.x = x, t.y = y;
        // The handle is looked up in this world, so the target has to be built with the same
        // Script whose world runs the chase.
        s.world.handles.join(t);
    }
    // The coordinates travel with the handle so that the chase has a place to head for once the
    // handle stops resolving.
    FollowTarget follow() const { return {FollowTarget::Kind::instance, t.handle(), t.x, t.y}; }
};

TEST(MovementChase, LandsOnItsTargetFleesAndKeepsTheLastPlaceOfASweptOne) {
    // The targets are absolute places, written as the start plus an offset. With an offset of (30,
    // 40) the distance is 50, so speed 20 moves by 20/50 of it, (12, 16), and the third frame
    // covers the remaining 10 without overshooting. Speed -5 moves by 5/50 of it the other way,
    // (-3, -4).
    struct Case {
        const char* name;
        double tx, ty, speed;
        std::vector<Point> want;  // relative to the start (40, 50)
    } cases[] = {
        {"slower than the distance: steps of the speed", 40 + 30, 50 + 40, 20, {{12, 16}, {24, 32}, {30, 40}, {30, 40}}},
        {"faster than the distance: lands exactly", 40 + 3, 50 - 4, 20, {{3, -4}, {3, -4}}},
        {"fleeing: away along the line", 40 + 30, 50 + 40, -5, {{-3, -4}, {-6, -8}, {-9, -12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        Target t(s, c.tx, c.ty);
        startChase(s.world, s.o, t.follow(), c.speed);
        expectPath(trajectory(s, int(c.want.size())), c.want);
        EXPECT_TRUE(slotFilled(s.o, kSlotSpecial));  // a chase never ends by itself
        if (c.speed < 0) {
            // Facing the target, the speed stored negative so the next frame flees again.
            EXPECT_NEAR(s.o.dir, ztr::dir(c.tx - s.o.x, c.ty - s.o.y), 1e-9);
            EXPECT_EQ(s.o.spd, c.speed);
        }
    }
}

TEST(MovementChase, ASweptTargetIsChasedToWhereItWasLastSeen) {
    Script s;
    // Held by pointer so that the test can destroy the target halfway through while the Script and
    // its world live on.
    auto t = std::make_unique<Target>(s, 100, 50);
    startChase(s.world, s.o, t->follow(), 10);
    runMovement(s.world, s.o);
    EXPECT_EQ(s.o.x, 50);
    // The target moves after the chase began, and one run sees it there before it goes. The chase
    // must therefore end at 80, its last seen place, and not at the 100 it was started with.
    t->t.x = 80;
    runMovement(s.world, s.o);
    EXPECT_EQ(s.o.x, 60);
    t.reset();  // swept: its handle reads as nothing
    // Two of these frames go from 60 to 80; the other two show that the instance then stays there.
    for (int n = 0; n < 4; ++n) runMovement(s.world, s.o);
    EXPECT_EQ(s.o.x, 80);
    EXPECT_EQ(s.o.y, 50);
}

TEST(MovementMoveTo, EndsExactlyOnTheTargetWhateverTheEasing) {
    for (int e = 0; e <= 6; ++e) {
        SCOPED_TRACE("easing " + std::to_string(e));
        Script s;
        startMoveTo(s.o, 17.3, -9.1, 12, EasingTables{}.resolve(e));
        // Of the 12 frames, the first 11 must leave the slot filled, even if an easing reaches or
        // passes the target early.
        for (int n = 0; n < 11; ++n) {
            runMovement(s.world, s.o);
            ASSERT_TRUE(slotFilled(s.o, kSlotSpecial)) << "frame " << n + 1;
        }
        runMovement(s.world, s.o);
        // Compared exactly, not within a tolerance: the last frame has to land on start plus
        // displacement, without the rounding that summing eased steps would leave.
        EXPECT_EQ(s.o.x, 40 + 17.3);
        EXPECT_EQ(s.o.y, 50 - 9.1);
        EXPECT_FALSE(slotFilled(s.o, kSlotSpecial));
        EXPECT_EQ(s.o.spd, 0);
        runMovement(s.world, s.o);  // slot 0 stays with no velocity
        EXPECT_EQ(s.o.x, 40 + 17.3);
    }
}

TEST(MovementMoveTo, NoDisplacementOrNoEndStopsTheInstance) {
    struct Case {
        const char* name;
        double dx, frames;
    } cases[] = {{"zero displacement", 0, 10}, {"infinite duration", 25, kInf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        // The instance starts out moving at (3, 4) with the velocity and acceleration slots filled
        // by hand. The refused move must clear these too, or the run below would carry the
        // instance away from x = 40.
        s.o.setHV(3, 4);
        setSlot(s.o, kSlotVelocity, kMoveVelocity);
        setSlot(s.o, kSlotAcceleration, kMoveAcceleration);
        startMoveTo(s.o, c.dx, 0, c.frames, {});
        EXPECT_EQ(s.o.MOV.filled, 0);
        EXPECT_EQ(s.o.spd, 0);
        EXPECT_EQ(s.o.h_, 0);
        runMovement(s.world, s.o);
        EXPECT_EQ(s.o.x, 40);
        EXPECT_FALSE(std::isnan(s.o.y));
    }
}

TEST(MovementOscillation, RepeatsItsOffsetEveryPeriodAndNeverFasterThanFourFrames) {
    // The offset from the base motion (speed 1 along x) after each frame.
    const auto offsets = [](double period, int frames) {
        Script s;
        s.o.setH(1);
        startOscillation(s.o, Axis::h, 10, period, 0);
        std::vector<double> out;
        for (int n = 1; n <= frames; ++n) {
            runMovement(s.world, s.o);
            // The base motion has covered n pixels after frame n, so taking off 40 and n leaves
            // the oscillation alone.
            out.push_back(s.o.x - 40 - n);
        }
        return out;
    };
    const std::vector<double> p40 = offsets(40, 80);
    // Frame n is stored at index n - 1, so index 9 is frame 10, a quarter of the period of 40, and
    // index 39 is frame 40, where the offset is back at zero.
    for (int n = 0; n < 40; ++n) EXPECT_NEAR(p40[size_t(n)], p40[size_t(n + 40)], 1e-9) << "frame " << n + 1;
    EXPECT_NEAR(p40[9], 10, 1e-9);  // a quarter period: the full amplitude
    EXPECT_NEAR(p40[39], 0, 1e-9);
    // Periods under four, negative ones included, must be raised to four. The lists can be
    // compared exactly because the same period gives the same arithmetic.
    for (double below : {2.0, 0.5, -7.0}) EXPECT_EQ(offsets(below, 8), offsets(4, 8)) << "period " << below;
}

TEST(MovementJitter, DrawsHThenVAndNoneForAZeroAmplitude) {
    struct Case {
        double h, v;
        int draws;  // a frame
    } cases[] = {{3, 2, 2}, {3, 0, 1}, {0, 2, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + ", " + std::to_string(c.v));
        Script s;
        startJitter(s.o, c.h, c.v);
        // The mirror starts from the same seed and asks for h before v, as the jitter does, so
        // swapped draws would show as wrong offsets. For a zero amplitude it relies on `rand`
        // taking no draw over an empty range; otherwise the two generators would drift apart after
        // the first frame.
        SeededRandom mirror{s.rng.seed};
        for (int n = 0; n < 5; ++n) {
            const uint32_t before = s.rng.seed;
            runMovement(s.world, s.o);
            EXPECT_EQ(s.drawsSince(before), uint32_t(c.draws));
            const double t = mirror.rand(-c.h, c.h);
            const double u = mirror.rand(-c.v, c.v);
            // The instance stands at its base plus this frame's offsets.
            EXPECT_NEAR(s.o.x, 40 + t, 1e-12);
            EXPECT_NEAR(s.o.y, 50 + u, 1e-12);
        }
    }
}

TEST(MovementTweens, SlotFiveIsFreedInTheFrameTheLastTweenEnds) {
    Script s;
    const Easing linear{};
    // The numbers are the duration in frames, the start value and the change. Alpha runs 1, 2/3,
    // 1/3, 0 and is done in frame 3, while the scale needs five frames to go from 1 to 2, so the
    // shared slot must outlast the first tween.
    startTween(s.o, TweenField::al, 3, 1, -1, linear);
    startTween(s.o, TweenField::scx, 5, 1, 1, linear);
    std::vector<double> al;
    for (int n = 1; n <= 5; ++n) {
        runMovement(s.world, s.o);
        al.push_back(s.o.al);
        EXPECT_EQ(slotFilled(s.o, kSlotTweens), n < 5) << "frame " << n;
    }
    EXPECT_NEAR(al[0], 2.0 / 3, 1e-15);
    EXPECT_EQ(al[2], 0);
    EXPECT_EQ(s.o.scx, 2);
    EXPECT_EQ(s.o._scx, 2);

    // One frame: written and freed at once. Endless: holds its start for good.
    Script one;
    startTween(one.o, TweenField::ang, 1, 10, 80, linear);
    runMovement(one.world, one.o);
    EXPECT_EQ(one.o.ang, 90);
    EXPECT_FALSE(slotFilled(one.o, kSlotTweens));
    Script endless;
    startTween(endless.o, TweenField::spd, kInf, 4, 6, linear);
    for (int n = 0; n < 3; ++n) runMovement(endless.world, endless.o);
    EXPECT_EQ(endless.o.spd, 4);
    EXPECT_TRUE(slotFilled(endless.o, kSlotTweens));
}

TEST(MovementTweens, RunInTheOrderTheyStartedAndARestartKeepsItsPlace) {
    Script s;
    // Both drive the velocity: the later write wins, so the order shows in the result.
    startTween(s.o, TweenField::h_, 10, 2, 0, {});
    startTween(s.o, TweenField::spd, 10, 5, 0, {});
    startTween(s.o, TweenField::h_, 10, 3, 0, {});  // restarted, still first
    runMovement(s.world, s.o);
    // With a change of 0 each tween writes its start value every frame. The horizontal one sets 3
    // first and the speed tween then makes it 5; had the restart moved to the back, the speed
    // would read 3.
    EXPECT_EQ(s.o.spd, 5);
    cancelTween(s.o, TweenField::spd);
    runMovement(s.world, s.o);
    // With the speed tween gone the horizontal one decides, and 3 instead of 2 shows that the
    // restart replaced the old values.
    EXPECT_EQ(s.o.h_, 3);
}

// A sprite of `n` frames for the animation behaviours.
struct Frames {
    SpriteInfo info;
    explicit Frames(int n) { info.frames.assign(size_t(n), 1); }
};

TEST(DefaultBehaviours, AnimationsWrapStopAtZeroAndLeaveASpriteWithoutFrames) {
    struct Case {
        const char* name;
        int def, frames;
        // `ims` counts frames per index step, so the index moves by 1 / ims: 0.5 moves it by 2 and
        // -2 moves it by -0.5. With three frames, 1 goes to 3, which wraps to 0, then 2, then 4,
        // which wraps to 1. The stopping animation sets `ims` to 0 on reaching frame 0, so the
        // index stays there.
        double ind, ims;
        std::vector<double> want;  // the index after each frame
        double imsAfter;
    } cases[] = {
        {"stopping at frame 0: 2 of 4 at speed 1 shows 3, then 0 and stops", 1, 4, 2, 1, {3, 0, 0}, 0},
        {"stopping at frame 0 backward", 1, 4, 2, -1, {1, 0, 0}, 0},
        {"looping wraps forward", 0, 3, 1, 0.5, {0, 2, 1, 0}, 0.5},
        {"looping wraps backward", 0, 3, 0.5, -2, {0, 2.5, 2}, -2},
        {"looping without frames leaves the index", 0, 0, 5, 1, {6, 7}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        Frames f(c.frames);
        // Replaces the fixture's sprite, whose million frames would keep these indexes from
        // wrapping forward.
        s.o.spr = &f.info;
        s.o.ind = c.ind;
        s.o.ims = c.ims;
        installDefault(s.world, s.o, c.def);
        EXPECT_TRUE(s.o.phases & kPhaseMove);
        std::vector<double> got;
        for (size_t n = 0; n < c.want.size(); ++n) {
            runMovement(s.world, s.o);
            got.push_back(s.o.ind);
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(s.o.ims, c.imsAfter);
    }
}

TEST(DefaultBehaviours, FlagsJoinTheRecordsBehaviourAndTheMovePhase) {
    for (int def = 0; def < kDefaultBehaviours; ++def) {
        SCOPED_TRACE("def " + std::to_string(def));
        Script s;
        // `with` just writes the record; `ready` prepares it into the program, so there is no
        // behaviour to read before that.
        s.with("def", double(def)).ready();
        const uint8_t flags = s.prog.behaviour(0).flags;
        EXPECT_EQ(flags, def == 3 || def == 4 ? kCollisionMoving : kNeedsMove);
    }
    EXPECT_EQ(defaultBehaviourFlags(7), 0);
    EXPECT_EQ(defaultBehaviourFlags(-1), 0);
}

TEST(DefaultBehaviours, FallingKeepsOnlyTheSpeedAlongTheAcceleration) {
    Script s;
    s.o.hacc = 0, s.o.vacc = 0.5;
    // The acceleration (0, 0.5) points along y, so of the velocity (3, 2) the x part is dropped
    // and 2 remains. The chase put into the special slot below must be gone as well, leaving the
    // velocity slot in charge.
    s.o.setHV(3, 2);
    setSlot(s.o, kSlotSpecial, kMoveChase);
    installDefault(s.world, s.o, kDefFalling);
    runMovement(s.world, s.o);  // the chase has no target: it does nothing
    EXPECT_EQ(s.o.h_, 0);
    EXPECT_EQ(s.o.v_, 2);
    EXPECT_TRUE(slotFilled(s.o, kSlotVelocity));
    EXPECT_FALSE(slotFilled(s.o, kSlotSpecial));
}

}  // namespace
}  // namespace ztr::test
