// The player's physics in a running room: jumps, falls, ceilings, platforms, vines, water, ice,
// ladders, shots, damage, the air gauge and the room's edges, with keys as the page sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/objects/player_room.h"
#include "engine/script/script_fixture.h"
#include "objects/player.h"
#include "runtime/room_entry.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyRecord;
using test::Block;
using test::PlayerRoom;

PropertyRecord settings(std::initializer_list<std::pair<const char*, data::PropertyValue>> kv) {
    PropertyRecord r;
    for (const auto& [k, v] : kv) r.set(k, v);
    return r;
}

// A floor of solid blocks with its top at 400, from x 0 to 800.
std::vector<Block> floorAt(double top = 400, std::vector<Block> more = {}) {
    for (int i = 0; i < 25; ++i) more.push_back({3, i * 32.0, top});
    return more;
}

// Standing on the floor: the start puts the origin at y 391; the first steps settle it where
// gravity leaves it resting (its box's rounded bottom on the floor's top).
constexpr double kStartX = 100, kStartY = 368;

void settle(PlayerRoom& room) {
    room.step(5);
    ASSERT_NE(room.w().$p, nullptr);
    ASSERT_EQ(room.p().B[3], 400);
}

TEST(PlayerPhysics, GroundJumpRises86Point1Over21StepsAndAnAirJump57Point8) {
    PlayerRoom room(kStartX, kStartY, floorAt());
    settle(room);
    const double y0 = room.p().y;
    room.down("J");
    room.step();
    EXPECT_NEAR(room.p().y, y0 - 8.1, 1e-9) << "the first move";
    EXPECT_EQ(room.lastSound(), "jp 1");
    room.step(20);
    EXPECT_NEAR(room.p().y, y0 - 86.1, 1e-9) << "the top after 21 steps";
    room.step();
    EXPECT_GT(room.p().y, y0 - 86.1) << "then it falls";
    EXPECT_EQ(room.p().dj, 2);
    // Falling, J up (no cut while falling), then down again: an air jump from here.
    room.up("J");
    room.step();
    const double ya = room.p().y;
    room.down("J");
    room.step();
    EXPECT_EQ(room.p().dj, 1);
    EXPECT_EQ(room.lastSound(), "jp 2") << "the air jump's sound plays at rate 2";
    double top = room.p().y;
    for (int i = 0; i < 30; ++i) {
        room.step();
        top = std::min(top, room.p().y);
    }
    EXPECT_NEAR(ya - top, 57.8, 1e-9) << "57.8 above where it was made";
}

TEST(PlayerPhysics, JumpCounts) {
    struct Case {
        const char* name;
        double jp;
        int airJumps;  // air jumps that lift it, pressed one after another while falling
    };
    const Case cases[] = {{"jp 1: no air jump", 1, 0}, {"jp 2: one", 2, 1}, {"jp -1: unlimited", -1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRoom room(kStartX, kStartY - 300, floorAt(2000), settings({{"jp", c.jp}}), 800, 2400);
        room.step(3);  // falling from high up
        int lifted = 0;
        for (int i = 0; i < 5; ++i) {
            room.down("J");
            room.step();
            if (room.p().v_ < 0) ++lifted;
            room.up("J");
            room.step(10);
        }
        EXPECT_EQ(lifted, c.airJumps);
    }
    // jp 0: J does nothing on the ground.
    PlayerRoom none(kStartX, kStartY, floorAt(), settings({{"jp", 0.0}}));
    settle(none);
    none.down("J");
    none.step();
    EXPECT_EQ(none.p().v_, 0);
    EXPECT_FALSE(none.w().ev[0]);
}

TEST(PlayerPhysics, ReleaseCutOnceAndTerminalFall) {
    PlayerRoom room(kStartX, kStartY, floorAt());
    settle(room);
    room.down("J");
    room.step(2);
    room.up("J");
    room.step();
    EXPECT_NEAR(room.p().v_, (-8.5 + 0.8) * 0.45 + 0.4, 1e-12) << "cut in the frame of release";
    room.step();
    EXPECT_NEAR(room.p().v_, (-8.5 + 0.8) * 0.45 + 0.8, 1e-12) << "only once";

    PlayerRoom fall(kStartX, 0, {}, {}, 800, 4000);
    fall.step(40);
    const double y = fall.p().y;
    fall.step();
    EXPECT_NEAR(fall.p().y - y, 9.4, 1e-9) << "limited to 9 in the input step, then gravity";
}

TEST(PlayerPhysics, LandsOnATopFivePixelsBelowAtFullSpeedAndRefillsItsJumps) {
    // Where the falling box's bottom is after 60 steps (at 9.4 a frame by then), with an air jump
    // spent on the way down; then the same fall onto a floor whose top is 5 pixels below that.
    const auto fall = [](double top) {
        auto room = std::make_unique<PlayerRoom>(kStartX, 0, top > 0 ? floorAt(top) : std::vector<Block>{},
                                                 PropertyRecord{}, 800, 4000);
        room->down("J");
        room->step(2);
        room->up("J");
        room->step(58);
        return room;
    };
    const double bottom = fall(0)->p().B[3];
    auto room = fall(bottom + 5);
    ASSERT_EQ(room->p().B[3], bottom);
    ASSERT_EQ(room->p().v_, 9.4);
    EXPECT_EQ(room->p().dj, 1);
    room->step();
    EXPECT_EQ(room->p().B[3], bottom + 5) << "moved back, then pixel by pixel down to the top";
    EXPECT_EQ(room->p().v_, 0);
    EXPECT_EQ(room->p().dj, 2) << "landing refills the jumps";
}

TEST(PlayerPhysics, CeilingStopsTheRise) {
    // A ceiling block 40 pixels above the player's head.
    std::vector<Block> blocks = floorAt(400, {{3, 100, 391 - 12 - 40 - 32}});
    PlayerRoom room(kStartX, kStartY, blocks);
    settle(room);
    room.down("J");
    room.step(5);
    EXPECT_LT(room.p().v_, 0) << "still rising after 36.5";
    room.step();
    EXPECT_EQ(room.p().B[1], 391 - 12 - 40) << "its head at the ceiling's bottom";
    EXPECT_EQ(room.p().v_, 0) << "the rise stopped";
}

TEST(PlayerPhysics, PlatformsAreJumpedThroughAndLandedOn) {
    // A platform 60 pixels above the floor, wide enough to land on.
    std::vector<Block> blocks = floorAt(400, {{3, 96, 340, 3}, {3, 128, 340, 3}});
    PlayerRoom room(kStartX, kStartY, blocks);
    settle(room);
    room.down("J");
    room.step(40);
    EXPECT_TRUE(room.p().oP) << "landed on the platform from above";
    EXPECT_EQ(room.p().B[3], 340);
}

TEST(PlayerPhysics, WalkingIceAndBothDirections) {
    PlayerRoom room(kStartX, kStartY, floorAt());
    settle(room);
    room.down("L");
    room.down("R");
    room.step();
    EXPECT_EQ(room.p().h_, 3) << "L and R together walk right";
    EXPECT_GT(room.p().scx, 0);
    room.up("R");
    room.step();
    EXPECT_EQ(room.p().h_, -3);
    EXPECT_LT(room.p().scx, 0) << "facing left";

    // A slippery floor with fra 0.5, frd 0.5: 1.5 then 3; back to 0 in two.
    std::vector<Block> ice;
    for (int i = 0; i < 25; ++i) ice.push_back({5, i * 32.0, 400, 2, {{"fra", 0.5}, {"frd", 0.5}}});
    PlayerRoom slip(kStartX, kStartY, ice);
    settle(slip);
    slip.down("R");
    slip.step();
    EXPECT_EQ(slip.p().h_, 1.5);
    slip.step();
    EXPECT_EQ(slip.p().h_, 3);
    slip.up("R");
    slip.step();
    EXPECT_EQ(slip.p().h_, 1.5);
    slip.step();
    EXPECT_EQ(slip.p().h_, 0);
}

TEST(PlayerPhysics, VineSlideAndWallJump) {
    // A vine (kind 14, angle 0) just right of the player in the air: slides at 2.
    const double x = kStartX + 17, y = 200;
    PlayerRoom room(kStartX, y - 23, {{14, x + 6, y - 16, 1}}, {}, 800, 2000);
    room.step(2);
    EXPECT_EQ(room.p().v_, 2 + 0.4) << "slides at 2 (then gravity)";
    EXPECT_EQ(room.p().pose, Pose::slide);
    room.down("J");
    room.down("L");
    room.step();
    EXPECT_EQ(room.p().h_, -15) << "the one-frame horizontal jump away from the wall";
    EXPECT_NEAR(room.p().v_, -9 + 0.4, 1e-12);
    EXPECT_EQ(room.lastSound(), "wj 1");
}

TEST(PlayerPhysics, Waters) {
    struct Case {
        const char* name;
        int kind;
        double v;  // the speed after J
    };
    // With jp 1 there is no normal air jump.
    const Case cases[] = {{"16: always a ground jump", 16, -8.5 + 0.4},
                          {"17: only the normal air jumps", 17, 2 + 0.4},
                          {"other water: unlimited air jumps", 3, -7 + 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> water;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) water.push_back({c.kind, 32.0 * i, 100 + 32.0 * j, 5});
        PlayerRoom room(kStartX, 150, water, settings({{"jp", 1.0}}), 800, 2000);
        room.step(10);
        EXPECT_LE(room.p().v_, 2 + 0.4) << "sinks at 2 at most";
        room.down("J");
        room.step();
        EXPECT_NEAR(room.p().v_, c.v, 1e-12);
    }
}

TEST(PlayerPhysics, ShotsEveryFiveStepsWithAutoFire) {
    PlayerRoom room(kStartX, kStartY, floorAt(), settings({{"cs", 1.0}}));
    settle(room);
    const auto shots = [&room] {
        return std::count_if(room.port.calls.begin(), room.port.calls.end(),
                             [](const std::string& c) { return c.rfind("playSound st ", 0) == 0; });
    };
    ASSERT_EQ(shots(), 0);
    room.down("z");
    room.step(11);
    EXPECT_EQ(shots(), 3) << "steps n, n + 5 and n + 10";
}

TEST(PlayerPhysics, HurtWithInvulnerabilityThenDeathAndTheBanner) {
    // mh 3 on a killer floor: one hit, 50 invulnerable frames, another.
    std::vector<Block> blocks = floorAt(400, {{3, 96, 400 - 32, 4}});
    PlayerRoom room(kStartX, kStartY, blocks, settings({{"mh", 3.0}}));
    room.step();
    ASSERT_NE(room.w().$p, nullptr);
    EXPECT_EQ(room.p().nh, 2) << "the first hit";
    room.step(10);
    EXPECT_EQ(room.p().nh, 2) << "invulnerable";
    room.step(45);
    EXPECT_EQ(room.p().nh, 1) << "hurt again once the 50 frames ended";
    room.step(60);
    EXPECT_EQ(room.w().$p, nullptr) << "dead";
    EXPECT_EQ(room.w().dth, 1);
    ASSERT_FALSE(room.w().L[11].o.empty()) << "the game-over banner";
    EXPECT_EQ(room.w().L[11].o.back()->x, 400);
    EXPECT_EQ(room.lastSound(), "dth 1");
}

TEST(PlayerPhysics, AirGaugeCostsAHitAfter251Frames) {
    std::vector<Block> zone = floorAt();
    for (int i = 0; i < 4; ++i) zone.push_back({18, 64 + 32.0 * i, 368, 1});
    PlayerRoom room(kStartX, kStartY, zone, settings({{"mh", 2.0}}));
    // The start's step was the first frame in the zone.
    room.step(249);
    EXPECT_EQ(room.p().nh, 2);
    EXPECT_EQ(room.p().ng, 0);
    EXPECT_TRUE(room.p().gaugeShown);
    room.step();
    EXPECT_EQ(room.p().nh, 1) << "frame 251";
    EXPECT_EQ(room.p().ng, 250) << "refilled";
}

TEST(PlayerPhysics, RoomEdges) {
    // Falling out of the bottom: mode 0 never kills, 3 wraps, 4 kills below.
    for (double mode : {0.0, 3.0, 4.0}) {
        SCOPED_TRACE(mode);
        PlayerRoom room(kStartX, 500, {}, {}, 800, 608, mode);
        room.step(40);
        if (mode == 4) {
            EXPECT_EQ(room.w().$p, nullptr);
        } else {
            ASSERT_NE(room.w().$p, nullptr);
            if (mode == 3) EXPECT_LT(room.p().y, 608);
            else EXPECT_GT(room.p().y, 608);
        }
    }
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// One map turned into the four gravities, one input: per step the same speeds, and positions
// mapped by the turn. The room is square so that each turn maps it onto itself; the start keeps
// the box's edges off exact half pixels, where rounding halves upward is not symmetric.
TEST(PlayerPhysics, TheFourGravitiesMirrorOneAnother) {
    constexpr double N = 800;
    struct Turn {
        double gd;
        // A point of the map (drawn for gravity 270) in the turned room.
        void map(double x, double y, double& tx, double& ty) const {
            if (gd == 90) tx = x, ty = N - y;
            else if (gd == 0) tx = y, ty = N - x;
            else if (gd == 180) tx = N - y, ty = x;
            else tx = x, ty = y;
        }
    };
    // A floor, a wall two blocks high on it and a ceiling block above the way.
    std::vector<std::pair<double, double>> map;
    for (int i = 0; i < 25; ++i) map.push_back({i * 32.0, 600});
    map.push_back({256, 568});
    map.push_back({256, 536});
    map.push_back({96, 500});
    struct Event {
        int step;
        const char* action;
        bool down;
    };
    const Event input[] = {{3, "R", true}, {10, "J", true}, {22, "J", false}, {30, "J", true}, {31, "J", false},
                           {45, "J", true}, {50, "J", false}, {60, "R", false}, {62, "L", true}, {80, "L", false}};
    struct Row {
        double x, y, h, v;
    };
    std::vector<std::vector<Row>> traces;
    for (double gd : {270.0, 90.0, 0.0, 180.0}) {
        SCOPED_TRACE(gd);
        const Turn t{gd};
        std::vector<Block> blocks;
        for (auto [bx, by] : map) {
            double ax, ay, bx2, by2;
            t.map(bx, by, ax, ay);
            t.map(bx + 32, by + 32, bx2, by2);
            blocks.push_back({3, std::min(ax, bx2), std::min(ay, by2)});
        }
        PropertyRecord ply;
        ply.set("gd", gd);
        PlayerRoom room(0, 0, blocks, ply, N, N);
        double sx, sy;
        t.map(100.25, 560.3, sx, sy);
        roomTo(room.w(), 0, sx, sy);
        ASSERT_NE(room.w().$p, nullptr);
        std::vector<Row> trace;
        for (int k = 0; k < 100; ++k) {
            for (const Event& e : input)
                if (e.step == k) e.down ? room.down(e.action) : room.up(e.action);
            room.step();
            ASSERT_NE(room.w().$p, nullptr) << "step " << k;
            // Back into the map's frame: the inverse turn.
            const Player& p = room.p();
            double mx = p.x, my = p.y;
            if (gd == 90) my = N - p.y;
            else if (gd == 0) mx = N - p.y, my = p.x;
            else if (gd == 180) mx = p.y, my = N - p.x;
            trace.push_back({mx, my, p.h_, p.v_});
        }
        traces.push_back(std::move(trace));
    }
    const std::vector<Row>& down = traces[0];
    EXPECT_EQ(down[55].h, 0) << "the run went right into the wall";
    EXPECT_LT(down[99].x, down[60].x) << "and came back";
    for (size_t g = 1; g < traces.size(); ++g)
        for (size_t k = 0; k < down.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "gravity " << g << " step " << k);
            ASSERT_NEAR(traces[g][k].x, down[k].x, 1e-9);
            ASSERT_NEAR(traces[g][k].y, down[k].y, 1e-9);
            ASSERT_EQ(traces[g][k].h, down[k].h);
            ASSERT_EQ(traces[g][k].v, down[k].v);
        }
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// Growing boxes are ejected from the solids they would overlap, on the axes they grew along;
// when that cannot free the player it goes back to where it was.
TEST(PlayerPhysics, GravityChangesAndEjection) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        double x, y;  // the player's origin
        void (*change)(Player&);
        double x1, y1;  // where it ends
    };
    const Case cases[] = {
        // Standing on a floor (bottom 400): the box keeps its pixels, the origin moves 3 up.
        {"a reversal keeps the box's pixels", floorAt(), 117, 391, [](Player& p) { p.setGrav(90); }, 117, 388},
        // A wall whose left side is 2 pixels right of the box: turned to gravity 0 the box's
        // right edge is 9 px past the origin (was 6): pushed back left by 1.
        {"an axis change ejects", {{3, 125, 360, 2}}, 117, 370, [](Player& p) { p.setGrav(0); }, 116, 370},
        // Walls touching the box's sides: turned, it grows into both and stays where it was.
        {"undone when nothing frees it", {{3, 80, 360, 2}, {3, 123, 360, 2}}, 117, 370,
         [](Player& p) { p.setGrav(0); }, 117, 370},
        // Leaving dot mode by a wall just right of the dot: the full box is pushed left.
        {"leaving dot mode ejects", {{3, 119, 360, 2}}, 117, 370,
         [](Player& p) {
             p.setDk(false);
         },
         113, 370},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRoom room(0, 0, c.blocks, {}, 800, 608, 0);
        roomTo(room.w(), 0, c.x, c.y);
        Player& p = room.p();
        if (std::string(c.name) == "leaving dot mode ejects") p.setDk(true);
        const Box before = p.B;
        ASSERT_FALSE(p.mp(room.w().Col, CollisionClasses::kSolid)) << "free before the change";
        c.change(p);
        EXPECT_EQ(p.x, c.x1);
        EXPECT_EQ(p.y, c.y1);
        if (std::string(c.name) == "a reversal keeps the box's pixels") EXPECT_EQ(p.B, before);
    }
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// The room's player settings give the player scripts of its own: a timeline that waits two
// frames, then sets the opacity to a half at once.
TEST(PlayerPhysics, ScriptsFromTheRoomsPlayerSettings) {
    using L = PropertyList;
    PlayerRoom room(kStartX, kStartY, floorAt(), settings({{"tml", L{L{1.0, L{L{0.01, 0.0, 3.0}, L{1.05, L{0.0, 0.5}, 1.0}}}}}}));
    EXPECT_EQ(room.p().al, 1);
    room.step(3);
    EXPECT_EQ(room.p().al, 0.5);
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// 2.26 with a delay of 3: an object repeats the player's facing and pose three frames late; 1.15
// switches an object to a pose sprite (the player's idle pose when its sprite has none).
TEST(PlayerPhysics, ObjectsTakeThePlayersLook) {
    using L = PropertyList;
    const auto mimic = L{L{1.0, L{L{2.26, 1.0, 1.0, 1.0, 3.0}}}};
    const auto posed = L{L{1.0, L{L{1.15, 1.0}}}};
    PlayerRoom room(kStartX, kStartY, floorAt(400, {{3, 300, 200, 0, {{"tml", mimic}}}, {3, 400, 200, 0, {{"tml", posed}}}}));
    settle(room);
    const BuiltinObject& m = *room.w().L[3].o.at(0);
    const BuiltinObject& q = *room.w().L[3].o.at(1);
    ASSERT_NE(room.p().poses[0], nullptr);
    EXPECT_EQ(q.spr, &room.p().poses[0]->info) << "1.15: no pose sprite of its own, the player's idle";
    EXPECT_GT(m.scx, 0);
    room.down("L");
    room.step();
    ASSERT_LT(room.p().scx, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(m.scx, 0) << "frame " << k;
        room.step();
    }
    EXPECT_LT(m.scx, 0) << "three frames late";
    EXPECT_EQ(m.spr, &room.p().poses[size_t(Pose::run)]->info) << "the player's run pose, three frames late";
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// The player is drawn with layer 7: a step that moves it redraws that layer, a step that leaves
// it standing does not.
TEST(PlayerPhysics, MovingRedrawsThePlayersLayer) {
    PlayerRoom room(kStartX, kStartY, floorAt());
    room.step(30);  // settled, its idle animation at a frame boundary or not
    bool& upd = room.w().L[7].upd;
    room.down("R");
    upd = false;
    room.step();
    EXPECT_TRUE(upd) << "walking redraws";
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// The player conditions on the live player of a running room: an object's step trigger adds 1
// to Counter 0 whenever its condition holds, after the player's input step of that frame
// (so the flags it raised are seen).
TEST(PlayerPhysics, ConditionsOnTheLivePlayer) {
    using L = PropertyList;
    struct Row {
        const char* what;
        L condition;
        const char* key;  // held from the second step on (nullptr: none)
        bool holds;
    };
    const Row rows[] = {
        {"7.05 x is 117", L{7.05, 0.0, 0.0, 0.0, 117.0}, nullptr, true},
        {"7.05 x is not 100", L{7.05, 0.0, 0.0, 0.0, 100.0}, nullptr, false},
        {"7.06 jump count 2", L{7.06, 0.0, 0.0, 2.0}, nullptr, true},
        {"7.09 gravity 270", L{7.09, 0.0, 0.0, 270.0}, nullptr, true},
        {"7.17 1.5 walking right", L{7.17, 0.0, 1.5}, "R", true},
        {"7.17 1.4 walking left, while walking right", L{7.17, 0.0, 1.4}, "R", false},
        {"7.17 0.2 a ground jump", L{7.17, 0.0, 0.2}, "J", true},
        {"7.19 horizontal speed 3", L{7.19, 0.0, 0.0, 0.0, 3.0}, "R", true},
        {"7.20 facing left", L{7.20, 0.0, 0.0}, "L", true},
        {"7.29 one air jump left", L{7.29, 0.0, 1.0, 0.0, 1.0}, nullptr, true},
        {"7.30 health 1", L{7.30, 0.0, 1.0, 0.0, 1.0}, nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A step trigger (kind 1).
        const L trg{L{1.0, L{test::block(0, L{r.condition}, L{L{3.09, 0.0, L{0.0, 1.0}}})}}};
        PlayerRoom room(kStartX, kStartY, floorAt(400, {{3, 300, 200, 0, {{"trg", trg}}}}));
        settle(room);
        const double before = room.w().counter[0];
        if (r.key) room.down(r.key);
        room.step();
        EXPECT_EQ(room.w().counter[0] != before, r.holds);
    }
}

}  // namespace
}  // namespace ztr
