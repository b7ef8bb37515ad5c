// The condition catalogue: a table per family, each row one condition on the scripted instance
// (families 7 and 9) or in a running room (family 8 and what needs frames: switches aging,
// contacts beginning and ending, marking); what a false condition spares the rest of its
// group; malformed entries. A row holds when a block with the condition runs its then list.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/port/recording_port.h"
#include "engine/script/action_rows.h"
#include "engine/script/scripted_game.h"
#include "objects/kind_text_box.h"
#include "runtime/headless_run.h"
#include "runtime/key_gate.h"
#include "script/program.h"

namespace ztr::script {
namespace {

using L = data::PropertyList;
using data::PropertyValue;
using test::add;
using test::yes;

// An expression drawing once and giving a number in [0, 1).
const PropertyValue kDraw = L{0.0, 0.0, 1.0};

// The scripted instance (at (40, 50)) with a player at (100, 50) to switch on, two instances to
// mark and a sprite to name.
struct Conditions : test::ActionFixture {
    BuiltinObject a{2, 10, 20, 3}, b{2, 30, 40, 3};
    PoolSprite named;

    void mark(BuiltinObject& m) {
        if (m.handle().empty()) world.handles.join(m);
        st.mK.push(m.handle());
    }
};

// Whether the conditions hold (a block adding 1 when they do), and the draws they took.
struct Outcome {
    bool held;
    uint32_t draws;
};
Outcome run(Conditions& s, L conditions) {
    s.with("mov", L{test::block(0, std::move(conditions), {add(1)})});
    setUp(s.prog, s.prog.prepare(s.record, "_o[5]", &s.world.cm), s.st);
    EXPECT_EQ(s.prog.problems(), std::vector<std::string>{});
    // Named sprites resolve to the fixture's sprite, as a room resolves them to its own.
    s.world.namedSprites.assign(s.prog.spriteNames().size(), &s.named);
    const double before = s.o.ind;
    const uint32_t seed = s.rng.seed;
    runMov(s.x);
    return {s.o.ind != before, s.drawsSince(seed)};
}

struct Row {
    const char* what;
    PropertyValue condition;
    std::function<void(Conditions&)> setup;
    bool holds;
};

void check(const Row& r) {
    SCOPED_TRACE(r.what);
    Conditions s;
    if (r.setup) r.setup(s);
    EXPECT_EQ(run(s, {r.condition}).held, r.holds);
}

void player(Conditions& s) {
    s.withPlayer();
    s.ply.jp = 2, s.ply.dj = 2, s.ply.gd = 270, s.ply.mh = 3, s.ply.nh = 2, s.ply.og = 250, s.ply.ng = 100;
    s.ply.dk = 0, s.ply.cs = 1, s.ply.ad = 0;
}

// The fixture's instance as a text box with transition countdown txT on page txi.
std::function<void(Conditions&)> textBox(int txT, int txi) {
    return [txT, txi](Conditions& s) {
        s.o.obj = 63;
        auto t = std::make_unique<TextBoxState>();
        t->txT = txT;
        t->txi = txi;
        s.o.ks = std::move(t);
    };
}

TEST(Conditions, Family7OnTheInstance) {
    const auto angles = [](double ang, double dir) {
        return [ang, dir](Conditions& s) {
            s.o.setAng(ang);
            s.o.dir = dir;
        };
    };
    const Row rows[] = {
        {"7.02 x", L{7.02, 0.0, 0.0, 0.0, 40.0}, {}, true},
        {"7.02 another axis is y", L{7.02, 0.0, 7.0, 1.0, 49.0}, {}, true},
        {"7.02 an operator outside the table", L{7.02, 0.0, 0.0, 6.0, 40.0}, {}, false},
        {"7.03 shown", L{7.03, 0.0, 0.0}, {}, true},
        {"7.03 hidden", L{7.03, 0.0, 1.0}, [](Conditions& s) { s.o.hd = true; }, true},
        {"7.04 vertical scale", L{7.04, 0.0, 1.0, 4.0, 2.0}, [](Conditions& s) { s.o.scyTo(2); }, true},
        {"7.11 h_", L{7.11, 0.0, 0.0, 0.0, 3.0}, [](Conditions& s) { s.o.setH(3); }, true},
        {"7.11 spd", L{7.11, 0.0, 2.0, 0.0, 5.0}, [](Conditions& s) { s.o.setHV(3, 4); }, true},
        {"7.11 another which compares 0", L{7.11, 0.0, 9.0, 0.0, 0.0}, [](Conditions& s) { s.o.setH(3); }, true},
        {"7.12 angle", L{7.12, 0.0, 0.0, 0.0, 10.0}, angles(10, 350), true},
        {"7.12 angle 10, direction 350: 20", L{7.12, 0.0, 1.0, 0.0, 20.0}, angles(10, 350), true},
        {"7.12 angle 350, direction 10: -20", L{7.12, 0.0, 1.0, 0.0, -20.0}, angles(350, 10), true},
        {"7.12 exactly opposite: 180", L{7.12, 0.0, 1.0, 0.0, 180.0}, angles(270, 90), true},
        {"7.12 toward the player's last place (0): angle 45", L{7.12, 0.0, 2.0, 0.0, 45.0},
         [](Conditions& s) { s.o.setAng(45); s.world.plyX = 90; s.world.plyY = 50; }, true},
        {"7.12 another which compares 0", L{7.12, 0.0, 4.0, 0.0, 0.0}, angles(10, 350), true},
        {"7.13 alpha", L{7.13, 0.0, 2.0, 1.0}, [](Conditions& s) { s.o.al = 0.5; }, true},
        {"7.15 direction", L{7.15, 0.0, 0.0, 0.0, 350.0}, angles(10, 350), true},
        {"7.15 direction 350, the player's last place at 270: 80", L{7.15, 0.0, 1.0, 0.0, 80.0},
         [](Conditions& s) { s.o.dir = 350; s.world.plyX = 40; s.world.plyY = 90; }, true},
        {"7.16 not exact: 2.75 compares 2", L{7.16, 0.0, 0.0, 2.0, 0.0}, [](Conditions& s) { s.o.ind = 2.75; }, true},
        {"7.16 exact: 2.75", L{7.16, 0.0, 0.0, 2.0, 1.0}, [](Conditions& s) { s.o.ind = 2.75; }, false},
        {"7.16 exact: 2.75 above 2.5", L{7.16, 0.0, 1.0, 2.5, 1.0}, [](Conditions& s) { s.o.ind = 2.75; }, true},
        {"7.21 from its start", L{7.21, 0.0, 0.0, 0.0, 0.0, 5.0}, [](Conditions& s) { s.o.xs = 35; }, true},
        {"7.21 y from the player's last place", L{7.21, 0.0, 1.0, 1.0, 0.0, -10.0},
         [](Conditions& s) { s.world.plyY = 60; }, true},
        {"7.21 from the view's centre (400, 304)", L{7.21, 0.0, 0.0, 2.0, 0.0, -360.0}, {}, true},
        {"7.21 from a group controller: in none", L{7.21, 0.0, 0.0, 3.0, 5.0, 0.0}, {}, false},
        {"7.21 another reference", L{7.21, 0.0, 0.0, 4.0, 5.0, 0.0}, {}, false},
        {"7.23 collision mode", L{7.23, 0.0, 3.0}, [](Conditions& s) { s.o.cm = 3; }, true},
        {"7.24 to the player's last place", L{7.24, 0.0, L{0.0}, 0.0, 50.0},
         [](Conditions& s) { s.world.plyX = 70; s.world.plyY = 90; }, true},
        {"7.24 to a point", L{7.24, 0.0, L{1.0, 40.0, 40.0}, 0.0, 10.0}, {}, true},
        {"7.24 another mode", L{7.24, 0.0, L{2.0, 40.0, 40.0}, 5.0, 10.0}, {}, false},
        {"7.28 the named sprite", L{7.28, 0.0, 0.0, "glow"}, [](Conditions& s) { s.o.spr = &s.named.info; }, true},
        {"7.28 not the named sprite", L{7.28, 0.0, 1.0, "glow"}, {}, true},
        {"7.28 negated, but it is", L{7.28, 0.0, 1.0, "glow"}, [](Conditions& s) { s.o.spr = &s.named.info; }, false},
        {"7.32 gravity zone", L{7.32, 0.0, 0.0, 0.7}, [](Conditions& s) { s.o.ag = 0.7; }, true},
        {"7.33 speed zone", L{7.33, 0.0, 1.0, 5.0}, [](Conditions& s) { s.o.as = 6; }, true},
        {"7.34 landing mode", L{7.34, 0.0, 2.0}, [](Conditions& s) { s.o.pfs = 2; }, true},
        {"7.35 beam off", L{7.35, 0.0, 0.0}, [](Conditions& s) { s.o.lso = false; }, true},
        {"7.36 len", L{7.36, 0.0, 0.0, 100.0}, [](Conditions& s) { s.o.len = 100; }, true},
        {"7.36 a cut-off beam: its height before scaling", L{7.36, 0.0, 0.0, 40.0},
         [](Conditions& s) { s.o.len = 100; s.o._h = 40; addDefault(s.o, kDefLaserCut); }, true},
        {"7.36 a beam through solids: len", L{7.36, 0.0, 0.0, 100.0},
         [](Conditions& s) { s.o.len = 100; s.o._h = 40; s.o.lst = true; addDefault(s.o, kDefLaserCut); }, true},
        {"7.08 no save state: v 0 holds", L{7.08, 0.0, 0.0}, {}, true},
        {"7.08 no save state: v 1 does not", L{7.08, 0.0, 1.0}, {}, false},
        {"7.08 a save state: v 1 holds", L{7.08, 0.0, 1.0}, [](Conditions& s) { s.world.saveState.emplace(); }, true},
        {"7.08 a save state: v 0 does not", L{7.08, 0.0, 0.0}, [](Conditions& s) { s.world.saveState.emplace(); }, false},
        {"7.40 typing", L{7.40, 0.0, 1.0}, textBox(3, 0), true},
        {"7.40 idle", L{7.40, 0.0, 0.0}, textBox(0, 0), true},
        {"7.40 not a text box", L{7.40, 0.0, 0.0}, {}, false},
        {"7.41 page", L{7.41, 0.0, 1.0, 1.0}, textBox(0, 2), true},
        {"7.41 not a text box", L{7.41, 0.0, 0.0, 0.0}, {}, false},
    };
    for (const Row& r : rows) check(r);
}

TEST(Conditions, Family7OnThePlayer) {
    const auto did = [](std::initializer_list<int> flags) {
        return [flags](Conditions& s) {
            player(s);
            for (int f : flags) s.world.ev[size_t(f)] = true;
        };
    };
    const Row rows[] = {
        {"7.05 x", L{7.05, 0.0, 0.0, 0.0, 100.0}, player, true},
        {"7.05 without a player", L{7.05, 0.0, 0.0, 0.0, 0.0}, {}, false},
        {"7.06 jump count", L{7.06, 0.0, 0.0, 2.0}, player, true},
        {"7.06 another jump count", L{7.06, 0.0, 0.0, 2.0},
         [](Conditions& s) { player(s); s.ply.jp = 1; }, false},
        {"7.09 gravity", L{7.09, 0.0, 5.0, 90.0}, player, true},
        {"7.17 0.1 any jump: a wall jump", L{7.17, 0.0, 0.1}, did({3}), true},
        {"7.17 0.2 ground jump: an air jump", L{7.17, 0.0, 0.2}, did({1}), false},
        {"7.17 1.1 any move: down a climb", L{7.17, 0.0, 1.1}, did({7}), true},
        {"7.17 1.2 left or right: up a climb", L{7.17, 0.0, 1.2}, did({5}), false},
        {"7.17 1.5 right", L{7.17, 0.0, 1.5}, did({4}), true},
        {"7.17 2 a shot", L{7.17, 0.0, 2.0}, did({6}), true},
        {"7.17 another action", L{7.17, 0.0, 1.0}, did({0, 1, 2, 3, 4, 5, 6, 7}), false},
        {"7.17 without a player", L{7.17, 0.0, 0.1}, [](Conditions& s) { s.world.ev[0] = true; }, false},
        {"7.18 died, the player gone", L{7.18, 0.0, 0.0}, [](Conditions& s) { s.world.ev[8] = true; }, true},
        {"7.18 hurt", L{7.18, 0.0, 1.0}, did({9}), true},
        {"7.18 hurt is not died", L{7.18, 0.0, 0.0}, did({9}), false},
        {"7.19 with the platform's part", L{7.19, 0.0, 1.0, 0.0, 3.0},
         [](Conditions& s) { player(s); s.ply.v_ = 2; s.ply.pv_ = 1; }, true},
        {"7.19 another which", L{7.19, 0.0, 2.0, 0.0, 0.0}, player, false},
        {"7.20 faces right", L{7.20, 0.0, 1.0}, player, true},
        {"7.20 faces left", L{7.20, 0.0, 0.0}, [](Conditions& s) { player(s); s.ply.scx = -1; }, true},
        {"7.20 another value", L{7.20, 0.0, 2.0}, player, false},
        {"7.22 continuous shooting", L{7.22, 0.0, 1.0, 1.0}, player, true},
        {"7.22 killable", L{7.22, 0.0, 1.0, 3.0}, player, true},
        {"7.22 another flag", L{7.22, 0.0, 0.0, 4.0}, player, false},
        {"7.29 jump count", L{7.29, 0.0, 0.0, 0.0, 2.0}, player, true},
        {"7.29 two jumps left: one air jump", L{7.29, 0.0, 1.0, 0.0, 1.0}, player, true},
        {"7.29 none left: 0", L{7.29, 0.0, 1.0, 0.0, 0.0}, [](Conditions& s) { player(s); s.ply.dj = 0; }, true},
        {"7.29 unlimited: -1", L{7.29, 0.0, 1.0, 0.0, -1.0},
         [](Conditions& s) { player(s); s.ply.jp = -1; s.ply.dj = -1; }, true},
        {"7.30 health", L{7.30, 0.0, 1.0, 0.0, 2.0}, player, true},
        {"7.30 air left", L{7.30, 0.0, 3.0, 2.0, 250.0}, player, true},
        {"7.30 another which compares 0", L{7.30, 0.0, 7.0, 0.0, 0.0}, player, true},
    };
    for (const Row& r : rows) check(r);
}

TEST(Conditions, Family7OnTheMarkedInstances) {
    // a at (10, 20), b at (30, 40); the scripted instance at (40, 50).
    const auto both = [](Conditions& s) {
        s.mark(s.a);
        s.mark(s.b);
    };
    const Row rows[] = {
        {"7.25 every x above 5", L{7.25, 0.0, 0.0, 0.0, 1.0, 5.0}, both, true},
        {"7.25 not every x above 20", L{7.25, 0.0, 0.0, 0.0, 1.0, 20.0}, both, false},
        {"7.25 the last: y above 30", L{7.25, 0.0, 2.0, 1.0, 1.0, 30.0}, both, true},
        {"7.25 empty, whatever the comparison", L{7.25, 0.0, 0.0, 0.0, 5.0, -1.0}, {}, false},
        {"7.25 only destroyed entries", L{7.25, 0.0, 0.0, 0.0, 5.0, -1.0},
         [](Conditions& s) { s.mark(s.a); s.a.destroy(); }, false},
        {"7.26 every x relative to it below 0", L{7.26, 0.0, 0.0, 0.0, 2.0, 0.0}, both, true},
        {"7.26 against an Expression's value", L{7.26, 0.0, 1.0, 0.0, 0.0, L{0.0, -30.0, -30.0}},
         [](Conditions& s) { s.mark(s.a); }, true},
        {"7.27 every speed 0", L{7.27, 0.0, 0.0, 2.0, 0.0, 0.0}, both, true},
        {"7.27 vertical speeds", L{7.27, 0.0, 0.0, 1.0, 1.0, 0.0}, [](Conditions& s) { s.b.setV(2); s.mark(s.b); }, true},
        {"7.27 another which", L{7.27, 0.0, 0.0, 3.0, 5.0, -1.0}, both, false},
    };
    for (const Row& r : rows) check(r);
}

// A false condition ends its group: nothing after it is evaluated (the 7.37 behind it would
// draw), and missing data or a selector outside the table leaves its own value unevaluated.
TEST(Conditions, AFalseConditionDrawsNothingAfterIt) {
    const Row rows[] = {
        {"7.05 without a player", L{7.05, 0.0, 0.0, 0.0, kDraw}, {}, false},
        {"7.19 another which", L{7.19, 0.0, 5.0, 0.0, kDraw}, player, false},
        {"7.21 another reference", L{7.21, 0.0, 0.0, 7.0, 0.0, kDraw}, {}, false},
        {"7.24 another mode", L{7.24, 0.0, L{4.0}, 0.0, kDraw}, {}, false},
        {"7.27 another which", L{7.27, 0.0, 0.0, 5.0, 0.0, kDraw}, [](Conditions& s) { s.mark(s.a); }, false},
        {"7.29 without a player", L{7.29, 0.0, 0.0, 0.0, kDraw}, {}, false},
        {"7.07 a missing variable", L{7.07, 0.0, "none", 0.0, kDraw}, {}, false},
        {"8.03 without a contact", L{8.03, 0.0, 17.0}, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Conditions s;
        if (r.setup) r.setup(s);
        const Outcome o = run(s, {r.condition, yes()});
        EXPECT_FALSE(o.held);
        EXPECT_EQ(o.draws, 0u) << "the seed is unchanged";
    }
    // The same condition, true, lets the rest of its group draw.
    Conditions s;
    player(s);
    EXPECT_EQ(run(s, {L{7.05, 0.0, 0.0, 5.0, kDraw}, yes()}).draws, 2u);
}

TEST(Conditions, Family9AnswersThroughTheKeyGate) {
    struct Case {
        const char* key;
        bool replay;
        bool press, hold;  // pressed this step; held from an earlier one
        bool down, up, held;
    };
    const Case cases[] = {
        {"J", false, true, false, true, false, true},   // 9.03 on the press frame too
        {"J", false, false, true, false, false, true},
        {"L", true, true, false, true, false, true},    // recorded: answers in a replay
        {"r", false, true, false, true, false, true},
        {"r", true, true, false, false, false, false},  // never in a replay
        {"f2", true, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << (c.replay ? " in a replay" : ""));
        Conditions s;
        if (c.replay) s.world.replay = L{PropertyValue(1.0)};
        const int code = s.keys.keyOf(c.key);
        if (c.press || c.hold) s.keys.keyDown(code, false, false);
        if (c.hold) s.keys.kCA();
        EXPECT_EQ(keyP(s.world, c.key), c.down);
        EXPECT_EQ(keyR(s.world, c.key), c.up);
        EXPECT_EQ(keyC(s.world, c.key), c.held);
        s.with("mov", L{test::block(0, {L{9.01, 0.0, c.key}}, {add(1)}), test::block(0, {L{9.02, 0.0, c.key}}, {add(10)}),
                        test::block(0, {L{9.03, 0.0, c.key}}, {add(100)})})
            .ready();
        runMov(s.x);
        EXPECT_EQ(s.o.ind, (c.down ? 1 : 0) + (c.up ? 10 : 0) + (c.held ? 100 : 0));
    }
}

TEST(Conditions, MalformedEntriesAreReported) {
    const std::string at = "_o[5] mov action 0 condition 0: condition ";
    const std::pair<PropertyValue, std::string> cases[] = {
        {L{7.24, 0.0, 3.0, 0.0, 1.0}, at + "7.24 (DistanceIs): argument 1 is not a list"},
        {L{7.24, 0.0, L{1.0, "x"}, 0.0, 1.0}, at + "7.24 (DistanceIs): argument 1 is not a place [mode, x, y]"},
        {L{7.28, 0.0, 0.0, 5.0}, at + "7.28 (SpriteIs): argument 2 is not a sprite name"},
        {L{7.17, 0.0, "jump"}, at + "7.17 (PlayerDid): argument 1 is not a number"},
        {L{7.06, 0.0, 0.0}, at + "7.06 (PlayerJumpCountIs): argument 2 is missing"},
        {L{8.06, 0.0, 17.0, 0.0, 1.0}, at + "8.06 (TouchingAt): argument 4 is missing"},
    };
    for (const auto& [entry, problem] : cases) {
        SCOPED_TRACE(problem);
        test::Script s;
        s.with("mov", L{test::block(0, {entry}, {add(1)})}).ready();
        EXPECT_EQ(s.prog.problems(), std::vector<std::string>{problem});
        runMov(s.x);
        EXPECT_EQ(s.o.ind, 0) << "a condition left out is false";
    }
}

// ---- in a running room ----

// Per frame, which of the counters 1 to n grew: "1" or "0" each, frames joined by spaces.
std::string frames(HeadlessRun& run, int steps, size_t n) {
    const std::vector<double>& c = run.runner().world().counter;
    std::vector<double> before(n + 1, 0.0);  // the room entry cleared them before the first frame
    std::string out;
    for (int f = 0; f < steps; ++f) {
        if (f) run.steps(1);
        if (f) out += ' ';
        for (size_t k = 1; k <= n; ++k) out += c[k] != before[k] ? '1' : '0';
        before.assign(c.begin(), c.begin() + long(n) + 1);
    }
    return out;
}

// A block adding 1 to Counter `counter` when `condition` holds.
PropertyValue count(double counter, PropertyValue condition) {
    return L{0.04, 0.0, L{std::move(condition)}, L{L{3.09, counter, L{0.0, 1.0}}}};
}
// A step trigger of these entries.
PropertyValue stepTrigger(L entries) { return L{L{1.0, std::move(entries)}}; }

TEST(ConditionsInARoom, RoomSwitchStatesAcrossFrames) {
    // The timeline turns switch 5 on in frame 1 and off in frame 4; the step trigger counts
    // 7.01's four states in Counters 1 (turned on), 2 (on), 3 (turned off), 4 (off).
    test::RecordingPort port;
    const PropertyValue tml = L{L{1.0, L{L{3.03, 5.0, 0.0}, test::wait(3), L{3.03, 5.0, 1.0}}}};
    const PropertyValue trg = stepTrigger({count(1, L{7.01, 0.0, 5.0, 0.0}), count(2, L{7.01, 0.0, 5.0, 2.0}),
                                           count(3, L{7.01, 0.0, 5.0, 1.0}), count(4, L{7.01, 0.0, 5.0, 3.0})});
    HeadlessRun run(test::scriptedGame({{3, 2, 64, 96, {{"tml", tml}, {"trg", trg}}}}), port, 1);
    ASSERT_TRUE(run.begin(0));
    EXPECT_EQ(frames(run, 6, 4), "1100 0100 0100 0011 0001 0001");
}

// A lantern (kind 12, class key 17) glides 8 pixels a frame through a flower (kind 8) that
// counts 8.01, 8.03 and 8.02 in Counters 1 to 3.
TEST(ConditionsInARoom, ContactsBeginAndEndOnce) {
    test::RecordingPort port;
    const PropertyValue glide = L{L{1.0, L{L{1.18, 1.0, 8.0, 1.0, 0.0}, test::wait(1), L{0.02, 0.0, 0.0}}}};
    const PropertyValue trg = stepTrigger({count(1, L{8.01, 0.0, 17.0}), count(2, L{8.03, 0.0, 17.0}), count(3, L{8.02, 0.0, 17.0})});
    HeadlessRun run(test::scriptedGame({{3, 1, 0, 96, {{"cm", 1.0}, {"tml", glide}}}, {3, 2, 64, 96, {{"trg", trg}}}}), port, 1);
    ASSERT_TRUE(run.begin(0));
    // In contact while the boxes overlap (frames 7 to 9, x 56, 64, 72): began in the first of
    // those frames only, ended in the frame after the last.
    EXPECT_EQ(frames(run, 12, 3), "000 000 000 000 000 000 110 010 010 001 000 000");
}

// A flower at (64, 96) with two lanterns overlapping it and one far away.
std::vector<data::RoomEntry> flowerAmongLanterns(PropertyValue trg) {
    return {{3, 1, 60, 96, {{"cm", 1.0}}}, {3, 1, 70, 96, {{"cm", 1.0}}}, {3, 1, 300, 96, {{"cm", 1.0}}},
            {3, 2, 64, 96, {{"trg", std::move(trg)}}}};
}

TEST(ConditionsInARoom, TouchingMarksEachInstanceOnce) {
    // 8.05 twice, then 8.01 (decided by 8.05's look), in Counters 1 to 3.
    test::RecordingPort port;
    const PropertyValue trg =
        stepTrigger({count(1, L{8.05, 0.0, 17.0}), count(2, L{8.05, 0.0, 17.0}), count(3, L{8.01, 0.0, 17.0})});
    HeadlessRun run(test::scriptedGame(flowerAmongLanterns(trg)), port, 1);
    ASSERT_TRUE(run.begin(0));
    const World& w = run.runner().world();
    const BuiltinObject& flower = *w.L[3].o.at(3);
    const MarkedList& marked = flower.scripts->mK;
    const auto markedAre = [&] {
        ASSERT_EQ(marked.size(), 2u) << "asking again adds nothing new";
        const std::set<const GameObject*> got = {w.handles.resolve(marked[0]), w.handles.resolve(marked[1])};
        EXPECT_EQ(got, (std::set<const GameObject*>{w.L[3].o.at(0).get(), w.L[3].o.at(1).get()}));
    };
    markedAre();
    EXPECT_EQ(frames(run, 3, 3), "111 110 110") << "the contact began in the first frame only";
    markedAre();
}

TEST(ConditionsInARoom, TouchingAtAnOffset) {
    // The flower's box is y 96 to 112; the lantern lies from `y` down. 8.06 counts in Counter 1;
    // the flower stays where it is.
    struct Case {
        double y, dx, dy, negate;
        bool holds;
    };
    const Case cases[] = {
        {113, 0, 1, 1, true},   // nothing one pixel below
        {112, 0, 1, 1, false},  // its top one pixel below
        {112, 0, 1, 0, true},
        {112, 0, 0, 0, false},  // edges meeting do not overlap
        {112, 0, -1, 0, false},
        {96, 40, 0, 0, false},
        {96, -40, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lantern at " << c.y << " offset " << c.dx << ", " << c.dy << " negate " << c.negate);
        test::RecordingPort port;
        const PropertyValue trg = stepTrigger({count(1, L{8.06, 0.0, 17.0, c.dx, c.dy, c.negate})});
        HeadlessRun run(test::scriptedGame({{3, 1, 64, c.y, {{"cm", 1.0}}}, {3, 2, 64, 96, {{"trg", trg}}}}), port, 1);
        ASSERT_TRUE(run.begin(0));
        const World& w = run.runner().world();
        EXPECT_EQ(w.counter[1], c.holds ? 1 : 0);
        EXPECT_EQ(w.L[3].o.at(1)->x, 64);
        EXPECT_EQ(w.L[3].o.at(1)->y, 96);
    }
}

// A contact state is decided by the first condition that asks in a frame (8.03, or 8.05 from
// the instances it collects) and then only read: the flower moves far away in between (its grid
// place follows at once, which 8.06 sees), and the later conditions still answer from the one
// look. The next frame looks again.
TEST(ConditionsInARoom, OneLookPerClassAndFrame) {
    for (double first : {8.03, 8.05}) {
        SCOPED_TRACE(first);
        test::RecordingPort port;
        const PropertyValue away = L{1.18, 0.0, 400.0, 0.0, 400.0};
        const PropertyValue trg = stepTrigger({count(1, L{first, 0.0, 17.0}), away, count(2, L{8.03, 0.0, 17.0}),
                                               count(3, L{8.01, 0.0, 17.0}), count(4, L{8.04, 0.0, 17.0}),
                                               count(5, L{8.06, 0.0, 17.0, 0.0, 0.0, 1.0})});
        HeadlessRun run(test::scriptedGame(flowerAmongLanterns(trg)), port, 1);
        ASSERT_TRUE(run.begin(0));
        EXPECT_EQ(run.runner().world().L[3].o.at(3)->x, 400) << "moved away";
        // Frame 1: touching, began; apart by 8.06. Frame 2: the contact ended.
        EXPECT_EQ(frames(run, 2, 5), "11101 00011");
    }
}

}  // namespace
}  // namespace ztr::script
