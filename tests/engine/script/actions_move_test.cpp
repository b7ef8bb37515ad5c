// The movement actions, one row per action number: the velocity, slots, follow target and
// Tweens each sets, with and without a player and the branches that matter; then the
// durations of move-to at a peak speed (the easing's peak slope) and bad input.
#include "engine/script/action_rows.h"

namespace ztr::script {
namespace {

using L = data::PropertyList;
using test::ActionFixture;
using test::check;
using test::Row;
using test::slots;

// Gives the instance speed 2 in direction 0, so h_ is 2 and v_ is 0 before the action runs. The
// expected values of the rows that use it build on that: 2.03 adds 1 to reach h_ 3, and a turn to
// 90 keeps the speed and gives v_ -2, as y grows downward.
void moving(ActionFixture& s) { s.o.setSd(2, 0); }
// The player stands to the right of the instance at (100, 50). Expected places and directions
// follow from that: x at the player's + 5 is 105, and away from the player is direction 180.
void player(ActionFixture& s) { s.withPlayer(); }

// Each row gives a name, the action entry, an optional setup, the fields expected afterwards and,
// for 2.05 mode 1, the number of random draws. A row whose expectation is an empty list describes
// an action that must do nothing, such as 2.18 without a player.
TEST(ActionsMove, EachActionChangesItsFieldsAndNothingElse) {
    // Cast to double because the rows state every expected value as a number, the follow target's
    // kind included.
    const double kPlayer = double(FollowTarget::Kind::player), kView = double(FollowTarget::Kind::view);
    const double kDelayed = double(FollowTarget::Kind::delayed);
    // In the "slots" values, slots({0, 4}) stands for exactly those slots being filled and 0 for
    // none. Velocity sits in slot 0, the angle functions in 2, oscillation and jitter in 3, and
    // chases, paths, move-tos and syncs in 4; a timed change adds slot 5. The "fn" fields tell
    // which function a slot holds, which matters where two actions fill the same one: 2.12 and
    // 2.13 both fill slot 2, with different functions. 2.29 starts at -10 where 2.15 starts at +10
    // for the same amplitude and phase, because it subtracts its starting offset to begin at the
    // current angle.
    const Row rows[] = {
        {"2.01 stops; a running alpha Tween stays but no longer runs",
         L{2.01},
         [](ActionFixture& s) {
             moving(s);
             // Fills slot 0 beforehand, so that the expected slots value of 0 means the action
             // emptied it.
             setSlot(s.o, kSlotVelocity, kMoveVelocity);
             // A running Tween needs slot 5, as the timed 2.30 row shows. Expecting no filled slot
             // therefore also covers the Tween no longer being stepped.
             startTween(s.o, TweenField::al, 10, 1, -1, Easing{});
         },
         {{"spd", 0}, {"h_", 0}, {"slots", 0}}},
        {"2.02 [0, -2, 0] backwards, slot 4 cleared", L{2.02, L{0.0, -2.0, 0.0}},
         [](ActionFixture& s) { setSlot(s.o, kSlotSpecial, kMoveChase); },
         {{"spd", -2}, {"h_", -2}, {"v_", 0}, {"slots", slots({0})}}},
        {"2.02 [0, 3, 0] keeps slot 4", L{2.02, L{0.0, 3.0, 0.0}},
         [](ActionFixture& s) { setSlot(s.o, kSlotSpecial, kMoveChase); },
         {{"spd", 3}, {"h_", 3}, {"slots", slots({0, 4})}}},
        {"2.03 adds to h", L{2.03, L{2.0, 1.0, 0.0}}, moving, {{"h_", 3}, {"spd", 3}, {"slots", slots({0})}}},
        {"2.04 v down", L{2.04, L{0.0, 4.0, 0.0}}, {}, {{"v_", 4}, {"spd", 4}, {"dir", 270}, {"slots", slots({0})}}},
        {"2.05 mode 0 keeps the speed", L{2.05, L{0.0, 90.0}}, moving, {{"dir", 90}, {"h_", 0}, {"v_", -2}}},
        {"2.05 mode 3 toward the player's last place", L{2.05, L{3.0, 0.0}},
         [](ActionFixture& s) { moving(s); s.world.plyX = 40, s.world.plyY = 0; }, {{"dir", 90}, {"h_", 0}, {"v_", -2}}},
        {"2.05 mode 6 with equal bounds turns without a draw", L{2.05, L{6.0, 180.0, 180.0}}, moving,
         {{"dir", 180}, {"h_", -2}, {"v_", 0}}},
        {"2.05 mode 1 draws once (seed 7 steps to 114404)", L{2.05, L{1.0, 0.0, 360.0}}, {}, {{"dir", 114404.0 / 4294967296.0 * 360}}, 1},
        {"2.06 op 0 adds", L{2.06, L{0.0, 5.0}}, {}, {{"rot", 5}, {"fn2", kMoveRotation}, {"slots", slots({2})}}},
        {"2.06 to 0 clears slot 2", L{2.06, L{1.0, 0.0}},
         [](ActionFixture& s) { motion(s.o).rot = 5; setSlot(s.o, kSlotAngle, kMoveRotation); },
         {{"rot", 0}, {"slots", 0}}},
        {"2.07 on target stops", L{2.07, L{0.0, 0.0}, L{0.0, 0.0}, L{0.0, 5.0, 0.0}, 0.0}, moving,
         {{"spd", 0}, {"h_", 0}, {"slots", 0}}},
        {"2.07 a move-to", L{2.07, L{0.0, 30.0}, L{1.0, 90.0}, L{0.0, 5.0, 0.0}, 0.0}, {},
         {{"slots", slots({0, 4})}, {"fn4", kMoveToStep}}},
        {"2.08 speed, direction and a move-to", L{2.08, 100.0, L{0.0, 0.0}, L{0.0, 10.0, 0.0}, 0.0}, {},
         {{"spd", 10}, {"h_", 10}, {"slots", slots({0, 4})}, {"fn4", kMoveToStep}}},
        {"2.09 both components", L{2.09, L{0.0, 1.0, 0.0}, L{0.0, 0.0, 0.0}}, {},
         {{"h_", 1}, {"spd", 1}, {"slots", slots({0})}}},
        {"2.10 speed and direction", L{2.10, L{0.0, 4.0, 0.0}, L{0.0, 180.0}}, {},
         {{"spd", 4}, {"dir", 180}, {"h_", -4}, {"slots", slots({0})}}},
        {"2.10 away from the player", L{2.10, L{0.0, 4.0, 0.0}, L{4.0, 0.0}}, player,
         {{"spd", 4}, {"dir", 180}, {"h_", -4}, {"slots", slots({0})}}},
        {"2.11 straight up", L{2.11, 2.0, 90.0, 0.0}, {}, {{"vacc", -2}, {"slots", slots({0, 1})}}},
        {"2.12 toward the player", L{2.12, L{1.0, 15.0}}, {},
         {{"aAD", 15}, {"fn2", kMoveAngleToPlayer}, {"slots", slots({2})}}},
        {"2.13", L{2.13, L{0.0, 7.0, 0.0}}, {}, {{"rot", 7}, {"fn2", kMoveRotation}, {"slots", slots({2})}}},
        {"2.14", L{2.14, 10.0, 20.0, 40.0}, {}, {{"angSinO", 10}, {"fn2", kMoveAngleOscillation}, {"slots", slots({2})}}},
        {"2.15 starts at amplitude × sin(phase)", L{2.15, 10.0, 40.0, 90.0}, {},
         {{"addX", 10}, {"fn3", kMoveOscillation}, {"slots", slots({0, 3})}}},
        {"2.16", L{2.16, 10.0, 40.0, 0.0}, {}, {{"fn3", kMoveOscillation}, {"slots", slots({0, 3})}}},
        {"2.17 a path", L{2.17, L{30.0, 0.0, 0.0, 40.0}, 10.0, 0.0}, {},
         {{"spd", 10}, {"h_", 10}, {"fn4", kMovePath}, {"slots", slots({0, 4})}}},
        {"2.17 one number: nothing", L{2.17, L{30.0}, 10.0, 0.0}, {}, {}},
        {"2.18 without a player: nothing", L{2.18, 5.0}, {}, {}},
        {"2.18 chases at once", L{2.18, 5.0}, player,
         {{"spd", 5}, {"h_", 5}, {"follow", kPlayer}, {"fn4", kMoveChase}, {"slots", slots({0, 4})}}},
        {"2.18 in a group: nothing", L{2.18, 5.0},
         [](ActionFixture& s) { static GroupPoint g(0, 0); s.withPlayer(); s.o.gpi = &g; }, {}},
        {"2.19 x at the player's + 5", L{2.19, 1.0, 5.0, 0.0, 0.0}, player,
         {{"x", 105}, {"syncX", 5}, {"follow", kPlayer}, {"fn4", kMoveSyncList}, {"slots", slots({4})}}},
        {"2.20 push-out", L{2.20, L{2.0}, 0.5}, {}, {{"outB", 0.5}}},
        {"2.21", L{2.21, 3.0}, {}, {{"acc", -3}, {"slots", slots({0, 1})}}},
        {"2.22 jitter draws nothing yet", L{2.22, 2.0, 0.0}, {}, {{"fn3", kMoveJitter}, {"slots", slots({0, 3})}}},
        {"2.23 bounce", L{2.23, L{2.0, 3.0}}, {}, {{"bcO", 2}}},
        {"2.24 the view with an offset", L{2.24, 1.0, L{1.0, 10.0}, 0.5, 0.0, L{0.0, 0.0}, 1.0}, {},
         {{"syncX", 10}, {"follow", kView}, {"fn4", kMoveSyncList}, {"slots", slots({4})}}},
        {"2.25 nothing marked: nothing", L{2.25, 0.0, 1.0, 0.0, 1.0, 0.0}, {}, {}},
        {"2.26 without a player: nothing", L{2.26, 1.0, 1.0, 1.0, 0.0}, {}, {}},
        {"2.26 the first behaviour becomes the look sync", L{2.26, 1.0, 1.0, 1.0, 0.0}, player,
         {{"def0", kDefPlayerLook}, {"defs", 1}}},
        {"2.27 x from the player's y, doubled, + 5", L{2.27, 2.0, 2.0, 5.0, 3.0, 9.0, 1.0, 0.0, 0.0}, player,
         {{"x", 2 * 50 + 5}, {"syncX", 5}, {"follow", kDelayed}, {"fn4", kMoveSyncList}, {"slots", slots({4})}}},
        {"2.27 without a player: nothing", L{2.27, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0}, {}, {}},
        {"2.27 no source needs no player", L{2.27, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0}, {},
         {{"follow", kDelayed}, {"fn4", kMoveSyncList}, {"slots", slots({4})}}},
        {"2.28 keeps the velocity", L{2.28},
         [](ActionFixture& s) {
             moving(s);
             setSlot(s.o, kSlotVelocity, kMoveVelocity);
             // Gives the action something to remove: the row expects slot 0 to survive and slot 4
             // to be freed.
             setSlot(s.o, kSlotSpecial, kMoveChase);
         },
         {{"slots", slots({0})}}},
        {"2.29 starts at the current angle", L{2.29, 10.0, 40.0, 90.0}, {},
         {{"angSinO", -10}, {"fn2", kMoveAngleOscillation}, {"slots", slots({2})}}},
        {"2.30 h", L{2.30, 1.0, 0.0, 3.0, 0.0, 0.0}, {}, {{"h_", 3}, {"spd", 3}, {"slots", slots({0})}}},
        {"2.30 the speed keeps a path", L{2.30, 0.0, 0.0, 4.0, 0.0, 0.0},
         [](ActionFixture& s) { setSlot(s.o, kSlotSpecial, kMovePath); },
         {{"spd", 4}, {"h_", 4}, {"slots", slots({0, 4})}}},
        {"2.30 timed", L{2.30, 0.0, 0.0, 4.0, 0.0, 10.0}, {}, {{"tweens", 1}, {"slots", slots({0, 5})}}},
        {"2.31 relative to the direction", L{2.31, 1.0, 90.0, 0.0, 0.0}, moving, {{"dir", 90}, {"h_", 0}, {"v_", -2}}},
        {"2.32", L{2.32, 0.0, 3.0, 0.0, 0.0}, {}, {{"rot", 3}, {"fn2", kMoveRotation}, {"slots", slots({2})}}},
        {"2.33 by time", L{2.33, 0.0, 30.0, 0.0, 40.0, 0.0, 1.0, 10.0}, {}, {{"fn4", kMoveToStep}, {"slots", slots({0, 4})}}},
        {"2.34", L{2.34, 50.0, 0.0, 0.0, 0.0, 1.0, 5.0}, {}, {{"fn4", kMoveToStep}, {"slots", slots({0, 4})}}},
        {"2.35", L{2.35, 2.0, 10.0}, {}, {{"aAD", 10}, {"fn2", kMoveRotation}, {"slots", slots({2})}}},
    };
    for (const Row& r : rows) check(r);
}

// Frames until a move-to started by `entry` lands (slot 4 freed), and where it lands.
int framesToLand(data::PropertyValue entry, double& x, double& y) {
    // A new fixture for each call puts the instance back at (40, 50), so landing places do not
    // depend on earlier cases.
    ActionFixture s;
    s.with("mov", L{std::move(entry)}).ready();
    // Without this check an entry rejected during preparation could show up only as a puzzling
    // frame count.
    EXPECT_EQ(s.prog.problems(), std::vector<std::string>{});
    // The script runs once, to start the move-to. The loop below then steps movement alone, so the
    // action cannot start the move again.
    runMov(s.x);
    // Counts movement steps. The limit of 1000 turns a move that never frees its slot into a
    // failed comparison instead of an endless loop.
    int n = 0;
    while (slotFilled(s.o, kSlotSpecial) && n < 1000) runMovement(s.world, s.o), ++n;
    x = s.o.x;
    y = s.o.y;
    return n;
}

// The fastest frame covers distance × slope / frames, so holding it to the given speed needs
// distance / speed × slope frames. With easing 1, whose expected count implies slope 4, 50 / 5 × 4
// = 40 frames.
TEST(ActionsMove, MoveToAtAPeakSpeedLastsDistanceOverSpeedTimesThePeakSlope) {
    // 50 pixels at peak speed 5: 10 frames times the easing's steepest slope.
    const struct {
        double easing;
        // Divided by 10, these are the steepest slopes: 1, 4, 1.6, 2, 2 and 1.
        int frames;
    } cases[] = {{0, 10}, {1, 40}, {2, 16}, {3, 20}, {5, 20}, {8, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.easing);
        double x, y;
        // The offsets 30 and 40 are relative to the start and make a 3-4-5 triangle, hence the 50
        // pixels.
        EXPECT_EQ(framesToLand(L{2.07, L{0.0, 30.0}, L{0.0, 40.0}, L{0.0, 5.0, 0.0}, c.easing}, x, y), c.frames);
        // Compared exactly: the move must end on 40 + 30 itself, without rounding left over from
        // the steps, whatever the easing.
        EXPECT_EQ(x, 70);
        EXPECT_EQ(y, 90);
    }
    double x, y;
    // The argument before the last chooses how the last is read: 0 makes 5 a peak speed, so 50 / 5
    // = 10 frames; 1 would make it a duration. The landing place is not checked here, and the next
    // call overwrites it.
    EXPECT_EQ(framesToLand(L{2.33, 0.0, 30.0, 0.0, 40.0, 0.0, 0.0, 5.0}, x, y), 10) << "2.33 at a peak speed";
    EXPECT_EQ(framesToLand(L{2.34, 50.0, 0.0, 270.0, 0.0, 1.0, 7.0}, x, y), 7) << "2.34 by time";
    // Direction 270 points straight down, so x must stay exactly 40, while y goes from 50 to 100
    // and is allowed a rounding error.
    EXPECT_EQ(x, 40);
    EXPECT_NEAR(y, 100, 1e-9);
}

TEST(ActionsMove, MalformedEntriesAreProblemsNamingTheEntry) {
    // Arguments are counted from 1 after the action number, so 2.14 with two values lacks argument
    // 3. The limits differ by action: mode 6 is valid for 2.05 in the table above but not for
    // 2.12. A path of one number is not among these cases, since 2.17 accepts it and does nothing.
    const std::pair<data::PropertyValue, const char*> cases[] = {
        {L{2.12, L{6.0, 0.0}}, "direction mode 6"},
        {L{2.05, L{7.0, 0.0}}, "direction mode 7"},
        {L{2.02, L{5.0, 1.0, 0.0}}, "argument 1"},
        {L{2.09, 3.0, L{0.0, 1.0, 0.0}}, "argument 1"},
        {L{2.17, L{1.0, "a"}, 3.0, 0.0}, "must list numbers"},
        {L{2.20, L{"a"}, 0.0}, "must list collision keys"},
        {L{2.35, 4.0, 1.0}, "is mode 4"},
        {L{2.14, 1.0, 2.0}, "argument 3 is missing"},
    };
    for (const auto& [entry, text] : cases) test::expectOneProblem(entry, text);
}

}  // namespace
}  // namespace ztr::script
