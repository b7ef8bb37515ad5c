// The one headless run: the same as the Runner's life calls made by hand, the same for the same
// seed, and its hash text; input scripts read and played into the keys of a running game.
#include "runtime/headless_run.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "engine/runtime/game_fixture.h"
#include "engine/script/scripted_game.h"
#include "port/quiet_port.h"

namespace ztr {
namespace {

// Room 0: a title room with a block; room 1: a game room with the player start and a block.
data::PreparedGame smallGame() {
    data::GameDocument d;
    d.N = "Headless";
    d.v = 10;
    data::ObjectRecord start;
    start.ind = 0;
    data::ObjectRecord block;
    block.ind = 2;
    block.spr = std::string("hblock");
    d._o = {start, block};
    d._t = {{"hblock", "hblock"}};
    d.reindex();
    data::SpriteRecord s;
    s.frameIds = 0.0;
    d._s["hblock"] = s;
    test::addGameRoomSprites(d);
    // A room entry is layer, index in `_o`, x and y: `{1, 1, 32, 32}` puts the block on layer 1 at
    // (32, 32), and `{7, 0, 100, 100}` in the next room puts the player start on layer 7.
    d.R.push_back(test::plainRoom(10, 0, {{1, 1, 32, 32, {}}}));
    d.R.push_back(test::plainRoom(11, 2, {{7, 0, 100, 100, {}}, {1, 1, 64, 64, {}}}));
    return data::prepareGame(std::move(d));
}

TEST(Headless, SameAsTheLifeCallsByHand) {
    for (int room : {0, 1}) {
        QuietPort port;
        // Seed 7 must match the seed passed to `runHeadless` below. Port, generator and keys are
        // declared before the Runner that takes them, so they are destroyed after it.
        SeededRandom rng{7};
        KeyState keys;
        Runner byHand(smallGame(), port, rng, keys);
        byHand.init();
        byHand.ready();
        byHand.start(room);
        for (int i = 0; i < 30; ++i) byHand.main();
        QuietPort port2;
        // A second port keeps what the first run did to its own port out of this one. Both hashes
        // are taken after the start and 30 further steps, so the step counts have to agree
        // exactly.
        EXPECT_EQ(runHeadless(smallGame(), port2, 7, room, 30), byHand.stateHash()) << "room " << room;
    }
}

TEST(Headless, StepByStepIsTheWholeRun) {
    QuietPort port;
    HeadlessRun run(smallGame(), port, 3);
    ASSERT_TRUE(run.begin(1));
    // Read before any step: it has to equal a whole run of 0 steps, which is the state just after
    // the start.
    const uint64_t started = run.stateHash();
    run.steps(10);
    QuietPort port2;
    EXPECT_EQ(run.stateHash(), runHeadless(smallGame(), port2, 3, 1, 10));
    EXPECT_EQ(started, runHeadless(smallGame(), port2, 3, 1, 0));
}

TEST(Headless, HashTextIsSixteenHexDigits) {
    EXPECT_EQ(hashText(0), "0000000000000000");
    EXPECT_EQ(hashText(0x1f), "000000000000001f");
    // With the top bit set the value must still print as unsigned, in lower case and without a
    // sign.
    EXPECT_EQ(hashText(0xfedcba9876543210ull), "fedcba9876543210");
}

TEST(InputScript, ReadsEventsInStepOrderAndFileOrderWithinAStep) {
    // The text mixes CRLF and LF ends, empty and blank lines, tabs, repeated spaces and an
    // indented comment, and its last line has no line end; none of these may count as a bad line.
    const InputScript s = parseInputScript(
        "# taps\r\n"
        "\n"
        "  \t \n"
        "7 R up\r\n"
        "\t3  J\tdown\n"
        "   # indented comment\n"
        "3 J up\n"
        "0 z down\n"
        "3 L down");
    ASSERT_EQ(s.badLine, 0) << s.reason;
    auto index = [](const char* a) { return KeyState::actionIndex(a); };
    // Sorting by step must be stable. Step 3 has J down, J up, L down in the file and keeps that
    // order, since swapping the first two would turn a tap into a key held down. Step 0 comes
    // first although it stands near the end.
    const std::vector<std::tuple<long, int, bool>> want = {
        {0, index("z"), true}, {3, index("J"), true}, {3, index("J"), false}, {3, index("L"), true}, {7, index("R"), false}};
    std::vector<std::tuple<long, int, bool>> got;
    for (const InputEvent& e : s.events) got.emplace_back(e.step, e.action, e.down);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(parseInputScript("").events.empty());
    EXPECT_EQ(parseInputScript("").badLine, 0);
    // A step too large for `long` is clamped to the maximum and not rejected.
    EXPECT_EQ(parseInputScript("99999999999999999999999 J down").events.at(0).step, LONG_MAX) << "never comes";
}

TEST(InputScript, TheFirstBadLineIsNamedWithItsReason) {
    const struct {
        const char* text;
        int line;
        const char* reason;
    } cases[] = {
        {"0 J down\n1 J\n", 2, "expected STEP ACTION down|up, found 2 fields"},
        {"# c\n\n0 J down up\n", 3, "expected STEP ACTION down|up, found 4 fields"},
        {"0\n", 1, "expected STEP ACTION down|up, found 1 field"},
        {"-1 J down", 1, "step \"-1\" is not a whole number of 0 or more"},
        {"1.5 J down", 1, "step \"1.5\" is not a whole number of 0 or more"},
        {"+2 J down", 1, "step \"+2\" is not a whole number of 0 or more"},
        {"1e2 J down", 1, "step \"1e2\" is not a whole number of 0 or more"},
        {"0 Q down", 1, "unknown action \"Q\" (one of J L U R D a d r s w x z)"},
        {"0 j down", 1, "unknown action \"j\" (one of J L U R D a d r s w x z)"},
        {"0 p down", 1, "unknown action \"p\" (one of J L U R D a d r s w x z)"},  // pause is no game key
        {"0 f2 up", 1, "unknown action \"f2\" (one of J L U R D a d r s w x z)"},
        {"0 J press", 1, "\"press\" is neither down nor up"},
        {"0 J Down\n0 J nope", 1, "\"Down\" is neither down nor up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const InputScript s = parseInputScript(c.text);
        EXPECT_EQ(s.badLine, c.line);
        EXPECT_EQ(s.reason, c.reason);
        EXPECT_TRUE(s.events.empty());
    }
}

// A block adding 1 to Counter `counter` while key condition `code` holds for J.
data::PropertyValue countKey(double counter, double code) {
    using L = data::PropertyList;
    return L{0.04, 0.0, L{L{code, 0.0, "J"}}, L{L{3.09, counter, L{0.0, 1.0}}}};
}

// A running game whose step trigger counts J pressed (Counter 1), released (2) and held or
// pressed (3) in each step.
data::PreparedGame keyCountingGame() {
    using L = data::PropertyList;
    const L trg{L{1.0, L{countKey(1, 9.01), countKey(2, 9.02), countKey(3, 9.03)}}};
    return test::scriptedGame({{3, 0, 64, 96, {{"trg", trg}}}});
}

TEST(HeadlessRunInput, ATapBetweenTwoStepsIsPressedAndReleasedInTheNext) {
    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        std::vector<std::array<double, 3>> counters;  // after each step
    };
    const int J = KeyState::actionIndex("J");
    // Counters add up over the steps. In the first case step 0 sees nothing; step 1 sees J
    // pressed, released and, though it is already up, held or pressed, giving 1, 1, 1; step 2 adds
    // nothing. In the second, step 1 adds to all three and step 2 only to the third, as J stays
    // down.
    const Case cases[] = {
        {"down and up before step 1", {{1, J, true}, {1, J, false}}, {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}}},
        {"up, then down again", {{0, J, true}, {1, J, false}, {1, J, true}}, {{1, 0, 1}, {2, 1, 2}, {2, 1, 3}}},
        {"held over two steps", {{0, J, true}, {2, J, false}}, {{1, 0, 1}, {1, 0, 2}, {1, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuietPort port;
        HeadlessRun run(keyCountingGame(), port, 1);
        // Events are handed over before the start; those of step 0 reach the game in the first
        // `steps(1)`.
        run.feed(c.events);
        ASSERT_TRUE(run.begin(0));
        const World& w = run.runner().world();
        EXPECT_TRUE(w.keys.running) << "started: the game runs";
        for (const auto& want : c.counters) {
            run.steps(1);
            // The extra parentheses keep the macro from splitting its argument at the commas.
            EXPECT_EQ((std::array<double, 3>{w.counter[1], w.counter[2], w.counter[3]}), want);
        }
        run.runner().end();
        EXPECT_FALSE(w.keys.running) << "ended";
    }
}

}  // namespace
}  // namespace ztr
