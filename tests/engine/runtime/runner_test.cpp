// The Runner: step order, timing, pause, retained drawing, room entry, layers, activation and
// transitions, on a small game built in code.
#include <gtest/gtest.h>

#include <cmath>

#include "data/roomcode.h"
#include "data/sprites.h"
#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"
#include "runtime/transitions.h"

namespace ztr {
namespace {

// A recording port whose clock the test moves.
class ClockPort : public test::RecordingPort {
public:
    // Time moves only when a test adds to it, so the elapsed milliseconds of a step are exact.
    double clock = 1000;
    double now() override { return clock; }
    void stepTimer(double ms) override { timers.push_back(ms); }
    void overlayFill(const std::string& c, double a) override { fills.push_back(c + " " + std::to_string(a)); }
    void pausePanel(bool shown, const std::string&, int) override { panel = shown; }
    void fatalLoop(int kind, double, double, double, double) override { loops.push_back(kind); }
    std::vector<double> timers;
    std::vector<std::string> fills;
    std::vector<int> loops;
    bool panel = false;
};

// Rooms: 0 title (type 0), 1 and 2 game rooms (type 2 and 1), 3 a closed room (oR 2, type 3).
// Library: 0 the player start, 1 a block with sprite "blk".
data::PreparedGame makeGame() {
    data::GameDocument d;
    d.N = "Test";
    d.v = 10;
    data::ObjectRecord start;
    start.ind = 0;
    data::ObjectRecord block;
    block.ind = 2;
    block.spr = std::string("tblock");
    d._o = {start, block};
    d._t = {{"tblock", "tblock"}};
    d.reindex();
    data::SpriteRecord s;
    s.frameIds = 0.0;
    d._s["tblock"] = s;
    test::addGameRoomSprites(d);
    // The value a title room puts back: `RoomEntryKeepsAndResets` changes it to 5 and expects 1
    // again.
    d.VAR.set("v", 1.0);
    // Every room gets the same background, which is why the scroll position survives a change of
    // room in `RoomEntryKeepsAndResets`. Room 3 replaces the width set here with its own.
    auto room = [](double id, int type, std::vector<data::RoomEntry> e) {
        data::RoomRecord r = test::plainRoom(id, type, std::move(e));
        r.w = 1600;
        r.bg.g = "#123456";
        return r;
    };
    d.R.push_back(room(10, 0, {{1, 1, 0, 0, {}}, {11, 1, 5000, 5000, {}}}));
    // An entry is layer, library index, x, y. Layers 1 and 11 both hold a block at x 3000, far
    // from the player start at x 100, so the activation test can compare them.
    d.R.push_back(room(11, 2, {{7, 0, 100, 100, {}}, {1, 1, 64, 64, {}}, {1, 1, 3000, 64, {}}, {11, 1, 3000, 64, {}}}));
    d.R.push_back(room(12, 1, {{7, 0, 200, 200, {}}}));
    d.R.push_back(room(13, 3, {}));
    d.R[3].oR = 2;
    d.R[3].w = 320;
    d.R[3].h = 240;
    return data::prepareGame(std::move(d));
}

struct RunnerTest : ::testing::Test {
    ClockPort port;
    SeededRandom rng{7};
    KeyState keys;
    // Declared last because members are initialised in order and this one takes the port,
    // generator and keys.
    Runner r{makeGame(), port, rng, keys};
    void SetUp() override {
        ASSERT_TRUE(r.init());
        ASSERT_TRUE(r.ready());
    }
    void press(int code) { keys.keyDown(code, false, false); }
};

TEST_F(RunnerTest, StepRunsItsPhasesInOrder) {
    r.start(1);
    std::vector<std::string> trace;
    // Set after `start`, whose own step would otherwise stand in the trace ahead of this one.
    r.world().trace = &trace;
    r.main();
    const std::vector<std::string> expected = {
        "gate", "controls", "replay", "followers.clear", "step0", "timer", "player.step", "step1",
        "movers", "move", "groups", "colli", "pushout", "barrage", "player.move", "step2", "ev",
        "player.colli", "bullets.colli", "view", "followers", "gc", "activate", "switches",
        "background", "tint", "flash", "effect", "music", "input.end", "clock", "online", "draw"};
    EXPECT_EQ(trace, expected);
}

TEST_F(RunnerTest, StartEntersTheRoomRunsAStepAndStartsTheTimerAt20) {
    r.start(1);
    EXPECT_EQ(r.world().room, 1);
    EXPECT_EQ(r.world().run, 1);
    EXPECT_EQ(r.spd(), 20);
    ASSERT_FALSE(port.timers.empty());
    EXPECT_EQ(port.timers.back(), 20);
    // Outside a replay another period is refused.
    r.setSpd(5);
    EXPECT_EQ(r.spd(), 20);
    EXPECT_TRUE(r.world().inGame);
    ASSERT_NE(r.world().$p, nullptr);
    EXPECT_EQ(r.world().$p->x, 117);  // start marker + (17, 23)
    EXPECT_EQ(r.world().$p->y, 123.4) << "the start's step let it fall by its gravity";
}

TEST_F(RunnerTest, ClockRunsOnlyInType2Rooms) {
    struct Case {
        int room;
        double expected;
    };
    for (Case c : {Case{1, 60}, Case{2, 0}, Case{0, 0}}) {
        r.start(c.room);
        for (int i = 0; i < 3; ++i) {
            // The clock moves before each step: three steps of 20 ms give 60 in the type 2 room,
            // while types 1 and 0 stay at 0. The second case also shows that `start` sets the time
            // back, as the first left 60.
            port.clock += 20;
            r.main();
        }
        EXPECT_EQ(r.world().time, c.expected) << "room " << c.room;
    }
}

TEST_F(RunnerTest, PauseStopsTheTimerAndCorrectsShift) {
    r.start(1);
    press(16);
    r.main();  // Shift held (no longer pressed) when pausing
    r.pause();
    EXPECT_EQ(r.world().run, 0);
    EXPECT_TRUE(port.panel);
    EXPECT_EQ(port.timers.back(), 0);
    r.main();  // no step while paused
    keys.keyUp(16, false);
    press(16);  // released and pressed again during the pause
    // `kD` is the pressed flag, `kO` the held one. Up and down during the pause set `kD` again;
    // the second `pause()` resumes the game and must clear it while leaving `kO`, or the next step
    // would act on a fresh press.
    EXPECT_TRUE(keys.kD[16]);
    r.pause();
    EXPECT_EQ(r.world().run, 1);
    EXPECT_FALSE(port.panel);
    EXPECT_FALSE(keys.kD[16]) << "a key held through the pause is not pressed anew";
    EXPECT_TRUE(keys.kO[16]);
}

TEST_F(RunnerTest, RetainedDrawingRendersOnlyAfterAChange) {
    r.start(1);
    EXPECT_GE(r.renderedFrames(), 1u);
    r.world().$p->fz = true;  // a frozen player stands still in the air
    // The page's display frame follows each step.
    auto step = [&] {
        r.main();
        r.draw();
    };
    for (int i = 0; i < 100; ++i) step();  // the camera settles
    const size_t after = r.renderedFrames();
    step();
    step();
    EXPECT_EQ(r.renderedFrames(), after) << "steps without change render nothing";
    // Marks the layer as changed. A `draw` without a step does not use the mark up, so the next
    // step still renders once, giving `after + 1`.
    r.world().L[1].upd = true;
    r.draw();
    EXPECT_EQ(r.renderedFrames(), after) << "frames without a step draw nothing";
    step();
    EXPECT_EQ(r.renderedFrames(), after + 1);
    // A full flash keeps the last picture: nothing renders while it covers the screen.
    flash(r.world(), "#fff", 1, 1, 10);
    r.world().L[1].upd = true;
    step();
    EXPECT_EQ(r.renderedFrames(), after + 1);
    EXPECT_EQ(port.fills.back(), "#fff 1.000000");
}

TEST_F(RunnerTest, RoomEntryKeepsAndResets) {
    r.start(1);
    r.world().VAR.set("v", 5.0);
    r.world().trg[3] = 2;
    r.world().counter[4] = 9;
    r.world().bgX = 12;
    // `roomTo` enters a room at once and by index, whereas `warp` leaves the change to a later
    // step.
    roomTo(r.world(), 2);
    EXPECT_EQ(r.world().VAR.find("v")->number(), 5) << "save variables survive game rooms";
    EXPECT_EQ(r.world().trg[3], 0);
    EXPECT_EQ(r.world().counter[4], 0);
    EXPECT_EQ(r.world().bgX, 12) << "the same background keeps its scroll";
    EXPECT_TRUE(r.world().inGame);
    roomTo(r.world(), 3);
    EXPECT_TRUE(r.world().inGame) << "type 3 leaves inGame as it was";
    roomTo(r.world(), 0);
    EXPECT_EQ(r.world().VAR.find("v")->number(), 1) << "a title room resets the variables";
    EXPECT_FALSE(r.world().inGame);
    EXPECT_EQ(r.world().$p, nullptr) << "a type 0 room has no player";
    roomTo(r.world(), 99);
    EXPECT_EQ(r.world().room, 0) << "an index that names no room changes nothing";
}

TEST_F(RunnerTest, ActivationKeepsFarInstancesOutExceptLayer11) {
    r.start(1);
    // `o` holds every instance of the layer, `a` the active ones. Both blocks stay in `o`; only
    // the one near the camera is in `a`.
    EXPECT_EQ(r.world().L[1].o.size(), 2u);
    ASSERT_EQ(r.world().L[1].a.size(), 1u) << "the block at x 3000 is far from the view";
    EXPECT_EQ(r.world().L[1].a[0]->x, 64);
    EXPECT_EQ(r.world().L[11].a.size(), 1u) << "layer 11 is always active";
}

TEST_F(RunnerTest, ClosedRoomGetsFourWalls) {
    r.start(3);
    std::vector<Box> boxes;
    for (auto& o : r.world().L[kPlayerLayer].o) {
        boxes.push_back(o->B);
        // Hidden solids the grid knows, so the player and blocks stop at them.
        EXPECT_EQ(o->cm, 2);
        EXPECT_TRUE(o->hd);
        EXPECT_TRUE(r.world().Col._.registered(*o));
        EXPECT_EQ(o->cmL, std::vector<uint16_t>{uint16_t(r.world().cm.find(2))});
    }
    // Left, top, right and bottom of each box, for the top, left, bottom and right wall in turn.
    // They lie 32 outside the 320 by 240 room (320 + 32 = 352, 240 + 32 = 272), and the side walls
    // also cover the corners.
    const std::vector<Box> expected = {
        {0, -32, 320, 0}, {-32, -32, 0, 272}, {0, 240, 320, 272}, {320, -32, 352, 272}};
    EXPECT_EQ(boxes, expected);
}

TEST_F(RunnerTest, TransitionCountdownsByType) {
    struct Case {
        data::PropertyList params;
        int countdown;
        bool effect;
    };
    const std::vector<Case> cases = {
        {{}, 30, false},
        {{0.0, "#fff", 10.0}, 15, false},
        {{1.0}, 0, false},
        {{2.0, "#f00", 5.0}, 35, true},
        {{4.0, "#000"}, 40, true},
        {{5.0}, 25, false},
        {{5.0, 7.0}, 7, false},
    };
    for (const Case& c : cases) {
        r.start(1);
        // The second argument of `warp` is an offset from the current room: 1 leads from room 1 to
        // room 2, and 0 rebuilds the room.
        warp(r.world(), 1, c.params);
        EXPECT_EQ(r.world().trans.countdown, c.countdown) << "type " << (c.params.empty() ? 0 : c.params[0].number());
        EXPECT_EQ(r.world().effect != nullptr, c.effect);
        EXPECT_TRUE(r.world().$p->fz);
        // The first warp wins.
        warp(r.world(), 0, {{1.0}});
        EXPECT_EQ(r.world().trans.countdown, c.countdown);
        // Runs countdown + 2 steps, so even a countdown of 0 gets two; by then the room has
        // changed and -1 says that no transition is under way.
        for (int i = 0; i <= c.countdown + 1; ++i) r.main();
        EXPECT_EQ(r.world().room, 2);
        EXPECT_EQ(r.world().trans.countdown, -1);
    }
}

TEST_F(RunnerTest, IrisCountdownCoversItsClosingSteps) {
    r.start(1);
    warp(r.world(), 0, {3.0, "#000"});
    // Centred on the player, the radius reaches the farthest screen corner.
    int steps = 0;
    const double dx = r.world().$p->x - r.world().view->cameraX, dy = r.world().$p->y - r.world().view->cameraY;
    double radius = std::floor(1.42 * std::max({400 + dx, 400 + dy, 400 - dx, 400 - dy}));
    // Repeats the closing: each step takes 10 plus a 32nd of the radius. With the player at the
    // camera's position the radius starts at floor(1.42 * 400) = 568 and is 540.25 after one step.
    // The amount shrinks with the circle, so the steps are counted in a loop; the countdown then
    // adds 8.
    for (; radius > 0; ++steps) radius = std::max(0.0, radius - (10 + radius / 32));
    EXPECT_EQ(r.world().trans.countdown, steps + 8);
}

TEST_F(RunnerTest, WarpToTheCurrentRoomRebuildsIt) {
    r.start(1);
    r.world().counter[1] = 3;
    // The flag only marks the block; the step that follows removes it from `o`, 2 becoming 1.
    r.world().L[1].a[0]->_des = true;
    r.main();
    EXPECT_EQ(r.world().L[1].o.size(), 1u);
    // Type 1 has a countdown of 0, so a single step carries it out.
    warp(r.world(), 0, {1.0});
    r.main();
    EXPECT_EQ(r.world().room, 1);
    EXPECT_EQ(r.world().L[1].o.size(), 2u);
    EXPECT_EQ(r.world().counter[1], 0);
    warp(r.world(), 77, {1.0});  // no room with that id: ignored, the player stays free
    EXPECT_EQ(r.world().trans.countdown, -1);
    EXPECT_FALSE(r.world().$p->fz);
}

TEST_F(RunnerTest, F2RestartsFromRoomZeroExceptInTitleRooms) {
    r.start(0);
    press(KeyState::kF2);
    r.main();
    EXPECT_EQ(r.world().trans.countdown, -1) << "F2 does nothing in a type 0 room";
    // A key-down for a key still held is no new press, so F2 has to be released before it is
    // pressed again.
    keys.keyUp(KeyState::kF2, false);
    r.start(1);
    press(KeyState::kF2);
    r.main();
    // 49 is what remains after the step that saw the key; the 50 steps below run it out.
    EXPECT_EQ(r.world().trans.countdown, 49);
    EXPECT_EQ(r.world().stM, 3);
    for (int i = 0; i < 50; ++i) r.main();
    EXPECT_EQ(r.world().room, 0);
    EXPECT_EQ(r.world().stM, 0);
}

TEST_F(RunnerTest, FatalErrorEndsTheRunAndTheStep) {
    r.start(1);
    // The exception leaves `mE` with `run` already at 0, and the port has been told the kind, 2.
    EXPECT_THROW(mE(r.world(), r.world().L[1].a[0], 2), FatalScriptError);
    EXPECT_EQ(r.world().run, 0);
    EXPECT_EQ(port.loops, std::vector<int>{2});
    const uint64_t h = r.stateHash();
    r.world().L[1].a[0]->setX(500);
    r.main();  // ended: no step runs
    EXPECT_NE(r.stateHash(), h);  // the change is there, but no step moved anything else
    EXPECT_EQ(r.world().run, 0);
}

TEST_F(RunnerTest, SameSeedSameRun) {
    ClockPort port2;
    SeededRandom rng2{7};
    KeyState keys2;
    Runner other{makeGame(), port2, rng2, keys2};
    other.init();
    other.ready();
    r.start(1);
    other.start(1);
    for (int i = 0; i < 10; ++i) {
        r.main();
        other.main();
    }
    EXPECT_EQ(r.stateHash(), other.stateHash());
    // From here only `r` goes on, and its block is moved from 64 to 65, so the hashes must part.
    warp(r.world(), 0, {1.0});
    r.main();
    r.world().L[1].a[0]->setX(65);
    EXPECT_NE(r.stateHash(), other.stateHash());
}

TEST_F(RunnerTest, VariablesByBareName) {
    r.start(1);
    // The game declares only `v`; this adds a name stored with a `$`, which the lookup must also
    // find under the bare name `p`.
    r.world().VAR.set("$p", 2.0);
    struct Case {
        const char* name;
        double value;
        const char* stored;  // the key that holds it afterwards, or null
    };
    for (Case c : {Case{"p", 7, "$p"}, Case{"v", 8, "v"}, Case{"nope", 9, nullptr}}) {
        sVR(r.world(), c.name, c.value);
        const data::PropertyValue* got = gVR(r.world(), c.name);
        if (!c.stored) {
            EXPECT_EQ(got, nullptr) << "an undeclared name is not created";
            continue;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->number(), c.value);
        EXPECT_EQ(r.world().VAR.find(c.stored)->number(), c.value);
    }
    sRV(r.world(), "x", 1.0);
    EXPECT_EQ(r.world().RV.find("x"), nullptr) << "a room variable the room does not declare";
}

// Layers: holes filled with the last entry, oid kept as the index.
TEST(LayerTest, GcFillsHolesWithTheLastEntry) {
    Layer l(3);
    l.init(false);
    std::vector<BuiltinObject*> made;
    // The x of an instance is its creation number, so a moved entry can be recognised. The layer
    // owns the instances and `made` holds bare pointers, so those that `gc` removes must not be
    // reached through it afterwards.
    for (int i = 0; i < 6; ++i) made.push_back(&l.create(std::make_unique<BuiltinObject>(2, i, 0, 3)));
    made[1]->_des = true;
    made[4]->_des = true;
    // Entries 1 and 4 go, and the order is not kept: x 0, 1, 2, 3, 4, 5 becomes 0, 5, 2, 3, with
    // the moved entry taking 1 as its `oid`.
    l.gc();
    ASSERT_EQ(l.o.size(), 4u);
    for (size_t i = 0; i < l.o.size(); ++i) {
        EXPECT_EQ(l.o[i]->oid, i);
        EXPECT_FALSE(l.o[i]->_des);
    }
    EXPECT_EQ(l.o[1]->x, 5) << "the last entry moved into the first hole";
    EXPECT_EQ(l.a.size(), 4u);
    // A destroyed instance that was never active stays until the room is left.
    l.o[0]->_des = true;
    // `gc` goes by the active list: taken out of `a`, a destroyed instance is passed over and the
    // size stays 4.
    std::erase(l.a, l.o[0].get());
    l.gc();
    EXPECT_EQ(l.o.size(), 4u);
    // Everything destroyed: the layer empties.
    for (BuiltinObject* p : l.a) p->_des = true;
    // Back in `a`, the instance left over above can be collected with the other three.
    l.a.push_back(l.o[0].get());
    l.gc();
    EXPECT_TRUE(l.o.empty());
}

}  // namespace
}  // namespace ztr
