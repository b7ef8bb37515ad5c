// The core catalogue entries on one scripted instance: RoomSwitches, Counters under the room's
// flags, the three kinds of variables, timeline and trigger controls, place and frame actions,
// nested condition lists and keys, and what preparation says about malformed arguments.
// Random draws are counted through the generator, which shows what was evaluated.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/script/script_fixture.h"

namespace ztr::script {
namespace {

using data::PropertyList;
using data::PropertyValue;
using test::add;
using test::no;
using test::Script;
using test::wait;
using test::yes;

// An expression drawing once from the generator and giving a number in [0, 1).
const PropertyValue kDraw = PropertyList{0.0, 0.0, 1.0};

// Runs `actions` as the creation list of a fresh instance; problems fail the test.
void runActions(Script& s, PropertyList actions) {
    // The list must be set before ready(), which prepares it; problems are read before the run, so
    // a malformed entry shows up as a preparation problem and not only as a wrong result. Since a
    // record is prepared once, a Script serves either one runActions or one holds.
    s.with("mov", std::move(actions)).ready();
    EXPECT_EQ(s.prog.problems(), std::vector<std::string>{});
    runMov(s.x);
}

// Whether `condition` holds, through a block adding 1 when it does (once per Script: a record
// is prepared once).
bool holds(Script& s, PropertyValue condition) {
    s.with("mov", PropertyList{test::block(0, {std::move(condition)}, {add(1)})}).ready();
    EXPECT_EQ(s.prog.problems(), std::vector<std::string>{});
    // The frame index is read after preparation and just before the run, so the answer depends on
    // the change alone and a caller may start from another frame.
    const double before = s.o.ind;
    runMov(s.x);
    return s.o.ind != before;
}

// The slot holds one of four states: 0 off, 1 turned on this frame, 2 on, 3 turned off this frame.
// Op 0 turns on, op 1 turns off, op 2 toggles, and op 7 shows that another op leaves the state
// alone.
TEST(ScriptCore, RoomSwitchesTurnOnOffAndToggle) {
    struct Case {
        uint8_t start;
        std::vector<double> ops;  // applied in one frame
        uint8_t end;
    };
    // Turning off takes 1 or 2 to 3, but 3 goes on to 0 and 0 stays. Turning on gives 1 even from
    // 2. Toggling treats 1 and 2 as on (to 3) and 0 and 3 as off (to 1). So {0, {0, 2}, 3} runs 0
    // to 1 to 3.
    const Case cases[] = {
        {0, {0}, 1},    {0, {0, 0}, 1},  {2, {0}, 1},     {0, {0, 1}, 3},  {2, {1}, 3},
        {3, {1}, 0},    {0, {1}, 0},     {0, {2}, 1},     {2, {2}, 3},     {1, {2}, 3},
        {3, {2}, 1},    {2, {7}, 2},     {0, {0, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.start) << " ops " << ::testing::PrintToString(c.ops));
        Script s;
        s.world.trg[12] = c.start;
        PropertyList actions;
        // One entry per op in a single list, so all of them run in one runMov and each op sees the
        // state the one before it left, with no frame passing between them.
        for (double op : c.ops) actions.push_back(PropertyList{3.03, 12.0, op});
        runActions(s, actions);
        EXPECT_EQ(int(s.world.trg[12]), int(c.end));
    }
    // The number is truncated and clamped to 0..9999.
    Script s;
    // 9999.9 and 12000 both land on slot 9999, so the first entry turns it on (1) and the second
    // toggles it to 3. -4 lands on slot 0, and the expression 7 / 2 = 3.5 on slot 3.
    runActions(s, {PropertyList{3.03, 9999.9, 0.0}, PropertyList{3.03, 12000.0, 2.0}, PropertyList{3.03, -4.0, 0.0},
                   PropertyList{3.03, PropertyList{4.0, 7.0, 2.0}, 0.0}});
    EXPECT_EQ(int(s.world.trg[9999]), 3) << "on, then toggled off";
    EXPECT_EQ(int(s.world.trg[0]), 1);
    EXPECT_EQ(int(s.world.trg[3]), 1) << "7 / 2 truncated";
}

// The rows of the table are the stored state and the columns the asked one. A switch turned on
// this frame answers both 0 and 2, one turned off this frame both 1 and 3, and asking 4 is false
// whatever the state.
TEST(ScriptCore, RoomSwitchConditionReadsTheFourStates) {
    // Asked state 0: turned on this frame; 1: turned off this frame; 2: on; 3: off.
    const bool want[4][5] = {
        // asked: 0      1      2      3      4
        {false, false, false, true, false},  // never set or off
        {true, false, true, false, false},   // turned on this frame
        {false, false, true, false, false},  // on
        {false, true, false, true, false},   // turned off this frame
    };
    for (int state = 0; state < 4; ++state) {
        for (int asked = 0; asked < 5; ++asked) {
            SCOPED_TRACE(::testing::Message() << "state " << state << " asked " << asked);
            Script s;
            // The state is put in slot 9999 while the condition asks for 10500, so each true
            // answer also shows that the condition clamps its number as the action does.
            s.world.trg[9999] = uint8_t(state);
            EXPECT_EQ(holds(s, PropertyList{7.01, 0.0, 10500.0, double(asked)}), want[state][asked]);
        }
    }
}

TEST(ScriptCore, CountersFollowTheRoomFlags) {
    struct Case {
        const char* name;
        // cI makes 3.21 store whole numbers, while 3.09 keeps fractions even with it set. cN
        // floors at 0 what 3.21 stores and what 3.09 adds; a value set by 3.09 is not floored.
        bool cI, cN;
        double start;
        PropertyValue action;
        // The slot expected after truncating and clamping the action's number; the start value is
        // written there too. 12000 therefore goes with slot 9999.
        size_t slot;
        double end;
    };
    // The op numbers differ between the two actions: in 3.09 op 0 adds and op 1 sets, in 3.21 op 0
    // sets, 1 adds and 2 multiplies. For the wrap, 4294967301 is 2^32 + 5 and gives 5, while
    // 2147483648 is 2^31, which becomes -2^31 and is then raised to 0 by the floor.
    const Case cases[] = {
        {"3.09 op 0 adds, floored at 0", true, true, 3, PropertyList{3.09, 5.0, PropertyList{0.0, -5.0}}, 5, 0},
        {"3.09 op 0 adds, no floor", true, false, 3, PropertyList{3.09, 5.0, PropertyList{0.0, -5.0}}, 5, -2},
        {"3.09 op 1 sets, even below 0", true, true, 3, PropertyList{3.09, 5.0, PropertyList{1.0, -5.0}}, 5, -5},
        {"3.09 keeps fractions", true, true, 3, PropertyList{3.09, 5.0, PropertyList{0.0, 0.5}}, 5, 3.5},
        {"3.09 number clamped high", true, true, 1, PropertyList{3.09, 12000.0, PropertyList{0.0, 1.0}}, 9999, 2},
        {"3.09 number clamped low", true, true, 1, PropertyList{3.09, -4.0, PropertyList{0.0, 1.0}}, 0, 2},
        {"3.21 whole numbers: 2.7 is 2", true, false, 0, PropertyList{3.21, 5.0, 0.0, 2.7}, 5, 2},
        {"3.21 whole numbers: -2.7 is -2", true, false, 0, PropertyList{3.21, 5.0, 0.0, -2.7}, 5, -2},
        {"3.21 both flags: -2.7 is 0", true, true, 0, PropertyList{3.21, 5.0, 0.0, -2.7}, 5, 0},
        {"3.21 fractions allowed", false, false, 0, PropertyList{3.21, 5.0, 0.0, -2.7}, 5, -2.7},
        {"3.21 adds, then truncates", true, true, 3, PropertyList{3.21, 5.0, 1.0, 2.5}, 5, 5},
        {"3.21 multiplies", false, true, 3, PropertyList{3.21, 5.0, 2.0, -1.0}, 5, 0},
        {"3.21 wraps to 32 bits", true, false, 0, PropertyList{3.21, 5.0, 0.0, 4294967301.0}, 5, 5},
        {"3.21 wraps to a negative, then floors", true, true, 0, PropertyList{3.21, 5.0, 0.0, 2147483648.0}, 5, 0},
        {"3.21 number computed and clamped", true, true, 0, PropertyList{3.21, PropertyList{1.0, 9999.0, 0.9}, 0.0, 4.0}, 9999, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        // The flags and the start value must be in place before runActions, which both prepares
        // and runs the list.
        s.room.cI = c.cI;
        s.room.cN = c.cN;
        s.world.counter[c.slot] = c.start;
        runActions(s, {c.action});
        EXPECT_EQ(s.world.counter[c.slot], c.end);
    }
}

// Save variables a = 2, $p = 3 (read and written as p) and t = " 12 " (text), room variable r = 4.
void withVariables(Script& s) {
    s.world.VAR.set("a", 2.0);
    s.world.VAR.set("$p", 3.0);
    // The spaces are part of the case: the text must still read as 12, so that 3.04 adding 1 gives
    // 13 and 7.07 finds it equal to 12.
    s.world.VAR.set("t", " 12 ");
    s.world.RV.set("r", 4.0);
}

TEST(ScriptCore, VariablesAreWrittenOnlyWhereTheyExist) {
    // Picks the store to look in afterwards: save is the world's VAR, room its RV, and self the
    // instance's own VAR. Only the last gains a variable by being written to in these cases.
    enum Where { save, room, self };
    struct Case {
        const char* name;
        PropertyList actions;
        Where where;
        const char* key;
        std::optional<PropertyValue> end;  // nothing: the variable does not exist
        // Draws expected from the generator. With kDraw as the value, 1 proves that the value was
        // evaluated even though the missing variable was not created.
        uint32_t draws = 0;
    };
    // 3.04 and 3.08 take a pair [op, value], the others op and value as separate arguments. In
    // 3.22, 3.23 and 3.25 op 0 sets, 1 adds and 2 multiplies; in 3.04 everything but 0 adds, so op
    // 3 with 5 turns a = 2 into 7. An unset instance variable counts as 0, hence 0 * 4 = 0.
    const Case cases[] = {
        {"3.04 op 0 sets", {PropertyList{3.04, "a", PropertyList{0.0, 5.0}}}, save, "a", 5.0},
        {"3.04 any other op adds", {PropertyList{3.04, "a", PropertyList{3.0, 5.0}}}, save, "a", 7.0},
        {"3.04 writes the $ twin", {PropertyList{3.04, "p", PropertyList{1.0, 1.0}}}, save, "$p", 4.0},
        {"3.04 reads text as a number", {PropertyList{3.04, "t", PropertyList{1.0, 1.0}}}, save, "t", 13.0},
        {"3.04 creates nothing", {PropertyList{3.04, "zz", PropertyList{0.0, 1.0}}}, save, "zz", std::nullopt},
        {"3.22 multiplies", {PropertyList{3.22, "a", 2.0, 3.0}}, save, "a", 6.0},
        {"3.22 stores a truth value", {PropertyList{3.22, "a", 0.0, PropertyList{7.0, 1.0, 1.0}}}, save, "a", true},
        {"3.22 evaluates but creates nothing", {PropertyList{3.22, "zz", 0.0, kDraw}}, save, "zz", std::nullopt, 1},
        {"3.23 adds", {PropertyList{3.23, "r", 1.0, 1.0}}, room, "r", 5.0},
        {"3.23 evaluates but creates nothing", {PropertyList{3.23, "zz", 0.0, kDraw}}, room, "zz", std::nullopt, 1},
        {"3.23 leaves save variables alone", {PropertyList{3.23, "a", 0.0, 9.0}}, save, "a", 2.0},
        {"3.08 unset reads 0", {PropertyList{3.08, "v", PropertyList{1.0, 5.0}}}, self, "v", 5.0},
        {"3.08 op 0 sets", {PropertyList{3.08, "v", PropertyList{1.0, 5.0}}, PropertyList{3.08, "v", PropertyList{0.0, 2.0}}},
         self, "v", 2.0},
        {"3.25 unset multiplies 0", {PropertyList{3.25, "v", 2.0, 4.0}}, self, "v", 0.0},
        {"3.25 adds", {PropertyList{3.25, "v", 1.0, 3.0}, PropertyList{3.25, "v", 1.0, 3.0}}, self, "v", 6.0},
        {"3.25 keeps a truth value", {PropertyList{3.25, "v", 0.0, PropertyList{8.0, 1.0, 1.0}}}, self, "v", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        withVariables(s);
        // Taken after the variables are set and before the list is prepared, so a draw made during
        // preparation would be counted as well.
        const uint32_t seed = s.rng.seed;
        runActions(s, c.actions);
        std::optional<PropertyValue> got;
        if (c.where == self) {
            // Instance variables are looked up by interned name, not by text, so the key goes
            // through the same table the program was prepared with. storedProperty turns the Value
            // into a PropertyValue, which lets the three stores share the checks below.
            if (const Value* v = s.st.VAR.find(s.prog.exprs().intern(c.key))) got = storedProperty(*v);
        } else if (const PropertyValue* v = (c.where == save ? s.world.VAR : s.world.RV).find(c.key)) {
            got = *v;
        }
        // Existence is compared on its own first, since the value checks below are skipped when
        // either side is empty and would let a missing or an unexpected variable pass.
        EXPECT_EQ(got.has_value(), c.end.has_value());
        if (got && c.end) {
            EXPECT_EQ(got->isBool(), c.end->isBool()) << "a truth value stays one";
            EXPECT_TRUE(*got == *c.end);
        }
        EXPECT_EQ(s.drawsSince(seed), c.draws);
    }
}

// A condition on a missing variable is false without looking at its value, so kDraw costs no draw
// there. This differs from 3.22 and 3.23, which evaluate the value even when there is nothing to
// write.
TEST(ScriptCore, VariableConditionsNeedTheVariable) {
    struct Case {
        PropertyValue condition;
        bool want;
        uint32_t draws;
    };
    // Each entry is code, orFlag, name, cmp, value. Cmp 0 asks for equality; cmp 1 holds for a = 2
    // against a draw below 1; cmp 3 holds for 4 against 3, where cmp 2 does not.
    const Case cases[] = {
        {PropertyList{7.07, 0.0, "a", 0.0, 2.0}, true, 0},
        {PropertyList{7.07, 0.0, "p", 0.0, 3.0}, true, 0},   // the $ twin
        {PropertyList{7.07, 0.0, "t", 0.0, 12.0}, true, 0},  // text read as a number
        {PropertyList{7.07, 0.0, "a", 1.0, kDraw}, true, 1},
        {PropertyList{7.07, 0.0, "zz", 5.0, kDraw}, false, 0},  // missing: nothing evaluated
        {PropertyList{7.07, 0.0, "r", 0.0, 4.0}, false, 0},     // a room variable is not one
        {PropertyList{7.31, 0.0, "r", 3.0, 3.0}, true, 0},
        {PropertyList{7.31, 0.0, "r", 2.0, 3.0}, false, 0},
        {PropertyList{7.31, 0.0, "zz", 4.0, kDraw}, false, 0},
        {PropertyList{7.31, 0.0, "a", 0.0, 2.0}, false, 0},
    };
    for (const Case& c : cases) {
        // Element 2 is the variable's name, after the code and the orFlag.
        SCOPED_TRACE(::testing::PrintToString(c.condition.list()[2].string()));
        Script s;
        withVariables(s);
        const uint32_t seed = s.rng.seed;
        EXPECT_EQ(holds(s, c.condition), c.want);
        EXPECT_EQ(s.drawsSince(seed), c.draws);
    }
    // A truth value stored by 3.25 is not equal to the number 1 (7.10 with cmp 0), but orders
    // as 1 (cmp 3).
    Script s;
    runActions(s, {PropertyList{3.25, "v", 0.0, PropertyList{7.0, 1.0, 1.0}},
                   test::block(0, {PropertyList{7.10, 0.0, "v", 0.0, 1.0}}, {add(1)}),
                   test::block(0, {PropertyList{7.10, 0.0, "v", 3.0, 1.0}}, {add(10)})});
    // The two blocks add different amounts, so the sum tells them apart: 10 means only the cmp 3
    // block ran, 11 would mean that the truth value also equalled 1.
    EXPECT_EQ(s.o.ind, 10);
}

// A timeline looping back to its start three times ([0.02, 0, 3]) after a wait of one frame.
PropertyValue loopingTimeline(bool autoStart) {
    // The leading 1 or 0 decides whether the timeline runs from the start. The nodes are 0 add, 1
    // wait, 2 loop; jumping back three times makes four passes of the body in all, so the frame
    // index counts the passes.
    return PropertyList{autoStart ? 1.0 : 0.0, PropertyList{add(1), wait(1), PropertyList{0.02, 0.0, 3.0}}};
}

// Pausing, stopping and restarting differ in three things: whether the timeline runs, whether it
// goes back to node 0, and whether its loop counter is cleared. Each row checks all three at once.
TEST(ScriptCore, TimelineControlsKeepOrClearLoopCounters) {
    struct Case {
        const char* name;
        PropertyList actions;  // run from a called trigger
        bool run;
        uint32_t node, loops;  // where timeline 0 stands, its loop counter
        uint32_t draws = 0;
    };
    // Two frames in, timeline 0 waits at node 2 with its loop counter at 1.
    const Case cases[] = {
        {"4.02 pauses where it stands", {PropertyList{4.02, 0.0}}, false, 2, 1},
        {"4.01 runs on from there", {PropertyList{4.02, 0.0}, PropertyList{4.01, 0.0}}, true, 2, 1},
        {"4.03 stops and rewinds, counters kept", {PropertyList{4.03, 0.0}}, false, 0, 1},
        {"4.12 stops and rewinds every timeline", {PropertyList{4.12}}, false, 0, 1},
        {"4.25 stops, rewinds and clears", {PropertyList{4.25, 0.0}}, false, 0, 0},
        {"4.26 restarts and clears", {PropertyList{4.02, 0.0}, PropertyList{4.26, 0.0}}, true, 0, 0},
        {"4.15 restarts one of the list", {PropertyList{4.02, 0.0}, PropertyList{4.15, PropertyList{0.0}}}, true, 0, 0, 1},
        {"the index is truncated", {PropertyList{4.02, PropertyList{4.0, 1.0, 2.0}}}, false, 2, 1},
        {"an index beyond the timelines does nothing", {PropertyList{4.25, 2.0}, PropertyList{4.03, 2.0}}, true, 2, 1},
        {"a negative index does nothing", {PropertyList{4.25, -1.0}, PropertyList{4.03, -1.0}}, true, 2, 1},
        {"4.15 with an empty list does nothing", {PropertyList{4.15, PropertyList{}}}, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        // The second timeline does not start by itself. It makes 1 a valid index, so that 2 is the
        // first one beyond the end, and it shows whether a control reaches a timeline it was not
        // aimed at.
        s.with("tml", PropertyList{loopingTimeline(true), loopingTimeline(false)})
            .with("trg", PropertyList{PropertyList{3.0, c.actions}})
            .ready();
        EXPECT_EQ(s.prog.problems(), std::vector<std::string>{});
        runTimelines(s.x);
        runTimelines(s.x);
        // Frame one adds and waits, leaving the position already on node 2. Frame two runs the
        // loop node (counter 1), goes back, adds and waits again. The rows with node 2 and counter
        // 1 rest on this start, so the test stops here if it is not met.
        ASSERT_EQ(s.st.TML[0].node, 2u);
        ASSERT_EQ(s.st.TML[0].ct[0], 1u);
        // The seed is taken after the two frames, so only the trigger's draws count: 4.15 draws
        // once even for a list of one, and not at all for an empty list.
        const uint32_t seed = s.rng.seed;
        runTrigger(s.x, 0);
        // Read straight after the trigger with no frame in between, so a restarted timeline is
        // still seen at node 0; its nodes run with the next runTimelines.
        const TimelineState& t = s.st.TML[0];
        EXPECT_EQ(t.run, c.run);
        EXPECT_EQ(t.node, c.node);
        EXPECT_EQ(t.ct[0], c.loops);
        if (c.node == 0) EXPECT_EQ(t.time, 0);
        EXPECT_EQ(s.drawsSince(seed), c.draws);
        EXPECT_FALSE(s.st.TML[1].run) << "the other timeline stays as it was";
    }
    // The counters show in what runs: two passes in, rewound with its counter kept the timeline
    // passes its body three more times; with the counter cleared, four.
    struct Restart {
        PropertyList actions;
        double passes;
    };
    // The totals include the two passes made before the trigger. With the counter kept at 1 there
    // is one pass from the start and two loops left, 2 + 3 = 5; cleared, there is one pass and
    // three loops, 2 + 4 = 6.
    const Restart restarts[] = {{{PropertyList{4.03, 0.0}, PropertyList{4.01, 0.0}}, 5}, {{PropertyList{4.26, 0.0}}, 6}};
    for (const Restart& r : restarts) {
        Script s;
        s.with("tml", PropertyList{loopingTimeline(true)}).with("trg", PropertyList{PropertyList{3.0, r.actions}}).ready();
        runTimelines(s.x);
        runTimelines(s.x);
        runTrigger(s.x, 0);
        // Eight frames are more than either restart needs, so the timeline reaches its end and the
        // check that it no longer runs is meaningful.
        for (int f = 0; f < 8; ++f) runTimelines(s.x);
        EXPECT_EQ(s.o.ind, r.passes);
        EXPECT_FALSE(s.st.TML[0].run);
    }
}

TEST(ScriptCore, TimelineBaseScalesWaitsInUnits) {
    struct Case {
        double base;
        std::vector<double> frames;  // o.ind after each frame
    };
    const Case cases[] = {{3, {0, 0, 0, 1}}, {0.5, {0, 1}}, {1.5, {0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        Script s;
        s.with("tml", PropertyList{PropertyList{1.0, PropertyList{PropertyList{4.04, c.base}, PropertyList{0.01, 1.0, 1.0}, add(1)}}})
            .ready();
        for (size_t f = 0; f < c.frames.size(); ++f) {
            runTimelines(s.x);
            // Checked after each frame and not just at the end, so an add that comes too early is
            // caught as well as one that comes late.
            EXPECT_EQ(s.o.ind, c.frames[f]) << "frame " << f;
        }
    }
}

TEST(ScriptCore, TriggersRunByIndexOrByDraw) {
    // Trigger 0 adds 1, trigger 1 adds 10; trigger 2 calls by the case's action.
    struct Case {
        PropertyValue call;
        double ind;
        uint32_t draws;
    };
    // 4.05 takes an index, 4.16 a list to draw from. The draw is made for any list that is not
    // empty, before it is known whether the trigger exists: [7] costs one draw and runs nothing.
    const Case cases[] = {
        {PropertyList{4.05, 1.0}, 10, 0},
        {PropertyList{4.05, PropertyList{4.0, 1.0, 2.0}}, 1, 0},  // 0.5 truncated: trigger 0
        {PropertyList{4.05, 3.0}, 0, 0},                          // beyond the triggers
        {PropertyList{4.05, -1.0}, 0, 0},
        {PropertyList{4.16, PropertyList{1.0}}, 10, 1},
        {PropertyList{4.16, PropertyList{}}, 0, 0},
        {PropertyList{4.16, PropertyList{7.0}}, 0, 1},  // drawn, but no such trigger
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.call.list()));
        Script s;
        // The calling trigger stands last, at index 2, so the indexes 0 and 1 in the cases name
        // the two adding triggers and 3 is the first beyond the end.
        s.with("trg", PropertyList{PropertyList{3.0, PropertyList{add(1)}}, PropertyList{3.0, PropertyList{add(10)}},
                                   PropertyList{3.0, PropertyList{c.call}}})
            .ready();
        const uint32_t seed = s.rng.seed;
        runTrigger(s.x, 2);
        EXPECT_EQ(s.o.ind, c.ind);
        EXPECT_EQ(s.drawsSince(seed), c.draws);
    }
    // The draw picks a position in the list uniformly: the picks follow the generator.
    Script s;
    s.with("trg", PropertyList{PropertyList{3.0, PropertyList{add(1)}}, PropertyList{3.0, PropertyList{add(10)}},
                               PropertyList{3.0, PropertyList{PropertyList{4.16, PropertyList{1.0, 0.0, 1.0}}}}})
        .ready();
    // A second generator started from the same seed, after preparation, repeats the draws the
    // script is about to make. It has to be made before the first run, or the two would be out of
    // step.
    SeededRandom same{s.rng.seed};
    double want = 0;
    for (int i = 0; i < 40; ++i) {
        const double at = std::trunc(same.rand(0, 3));
        // The list is [1, 0, 1]: position 1 names trigger 0, which adds 1, and positions 0 and 2
        // name trigger 1, which adds 10. A mix-up of position and trigger number would change the
        // sum.
        want += at == 1 ? 1 : 10;
        runTrigger(s.x, 2);
    }
    EXPECT_EQ(s.o.ind, want);
    // Equal seeds after forty runs show that the script consumed the generator exactly as the one
    // draw per run here does.
    EXPECT_EQ(s.rng.seed, same.seed);
}

// Each axis has its own reference: 0 takes the value as it is, 1 adds it to the instance's place,
// 2 to the player's last seen place. For example 2, -1 on y gives 200 - 1 = 199. A move that ends
// where it began asks for no redraw.
TEST(ScriptCore, MoveToPlaceByReference) {
    struct Case {
        PropertyList args;  // xRef, x, yRef, y
        double x, y;
        bool redraw;
    };
    // The instance stands at (40, 50); the player was last seen at (100, 200).
    const Case cases[] = {
        {{0.0, 5.0, 0.0, 6.0}, 5, 6, true},
        {{1.0, 5.0, 1.0, -6.0}, 45, 44, true},
        {{2.0, 1.0, 2.0, -1.0}, 101, 199, true},
        {{7.0, 5.0, 1.0, 0.0}, 5, 50, true},  // another reference is the value itself
        {{0.0, 40.0, 1.0, 0.0}, 40, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.x) + ", " + ::testing::PrintToString(c.y));
        Script s;
        s.world.plyX = 100;
        s.world.plyY = 200;
        // Cleared first, so that finding it set afterwards can only come from the run.
        s.world.L[3].upd = false;
        PropertyList entry{1.18};
        // The arguments follow the code in the order xRef, x, yRef, y, which makes the entry
        // {1.18, xRef, x, yRef, y}.
        entry.insert(entry.end(), c.args.begin(), c.args.end());
        runActions(s, {entry});
        EXPECT_EQ(s.o.x, c.x);
        EXPECT_EQ(s.o.y, c.y);
        EXPECT_EQ(s.world.L[3].upd, c.redraw);
        if (c.redraw) EXPECT_TRUE(s.o.calc) << "the box follows the move";
    }
}

// Op 0 sets, 1 adds and 2 multiplies; the result is then wrapped into 0 up to the frame count,
// fraction included. With four frames, 2 + 3 = 5 gives 1, -0.5 gives 3.5 and 3 - 7 = -4 gives 0.
TEST(ScriptCore, FrameIndexByOperatorKeepsFractions) {
    struct Case {
        double start;
        double op, value;
        double frame;
        bool redraw;
    };
    // A sprite of four frames.
    const Case cases[] = {
        {2, 1, 3, 1, true},       {1, 0, -0.5, 3.5, true}, {2.5, 2, 2, 1, true},   {0, 0, 7.25, 3.25, true},
        {2.25, 0, 2.75, 2.75, false}, {3, 1, -7, 0, true},   {0, 0, -4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " op " << c.op << " " << c.value);
        Script s;
        // The wrap goes by the number of frames, so the sprite must have its four before the
        // action runs.
        s.sprite.frames = {1, 2, 3, 4};
        s.o.ind = c.start;
        s.world.L[3].upd = false;
        runActions(s, {PropertyList{1.23, c.op, c.value}});
        EXPECT_EQ(s.o.ind, c.frame);
        // A redraw is asked for only when the whole frame changes: 2.25 to 2.75 still shows frame
        // 2, so the flag stays down although the index itself has changed.
        EXPECT_EQ(s.world.L[3].upd, c.redraw);
    }
}

// Each yes() or no() that is evaluated costs one draw, so the draw count shows which conditions
// were skipped. 7.38 holds when its list holds and 7.39 when it does not; an empty list counts as
// true, which makes 7.39 of it false.
TEST(ScriptCore, NestedConditionListsShortCircuit) {
    struct Case {
        const char* name;
        PropertyList conds;
        bool want;
        uint32_t draws;
    };
    const PropertyList nestedFalse{no()};
    // In the orFlag row the nested list is true, so 7.39 is false; its flag closes that group, and
    // the following yes() forms a second group that holds, for two draws. In the last row no()
    // makes 7.38 false, which makes the outer list false and 7.39 true, for one draw.
    const Case cases[] = {
        {"7.38 of (A and B), B false", {PropertyList{7.38, 0.0, PropertyList{yes(), no()}}}, false, 2},
        {"7.38 of (A and B), A false skips B", {PropertyList{7.38, 0.0, PropertyList{no(), yes()}}}, false, 1},
        {"7.38 of (A or B), A true skips B", {PropertyList{7.38, 0.0, PropertyList{yes(true), no()}}}, true, 1},
        {"7.38 of an empty list", {PropertyList{7.38, 0.0, PropertyList{}}}, true, 0},
        {"7.39 of an empty list", {PropertyList{7.39, 0.0, PropertyList{}}}, false, 0},
        {"7.39 of a false list", {PropertyList{7.39, 0.0, nestedFalse}}, true, 1},
        {"a false condition before it skips the nested list", {no(), PropertyList{7.38, 0.0, PropertyList{yes()}}}, false, 1},
        {"its orFlag ends its group", {PropertyList{7.39, 1.0, PropertyList{yes()}}, yes()}, true, 2},
        {"nested twice", {PropertyList{7.39, 0.0, PropertyList{PropertyList{7.38, 0.0, nestedFalse}}}}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        // The whole condition list goes into one block, as grouping and skipping between
        // neighbours is what some rows check; holds() takes only a single condition.
        s.with("mov", PropertyList{test::block(0, c.conds, {add(1)})}).ready();
        EXPECT_EQ(s.prog.problems(), std::vector<std::string>{});
        const uint32_t seed = s.rng.seed;
        runMov(s.x);
        EXPECT_EQ(s.o.ind, c.want ? 1 : 0);
        EXPECT_EQ(s.drawsSince(seed), c.draws);
    }
}

TEST(ScriptCore, KeyConditionsReadTheStepsKeyFlags) {
    // 9.01 went down this step, 9.02 went up, 9.03 held or went down.
    struct Case {
        const char* name;
        // Puts the key into the row's state before the script runs. The lambdas capture nothing,
        // so they convert to this plain function pointer.
        void (*events)(KeyState& k, int code);
        bool down, up, held;
    };
    const Case cases[] = {
        {"untouched", [](KeyState&, int) {}, false, false, false},
        {"pressed", [](KeyState& k, int c) { k.keyDown(c, false, false); }, true, false, true},
        {"held since an earlier step",
         [](KeyState& k, int c) {
             k.keyDown(c, false, false);
             // kCA closes the step: the key's went-down flag is gone afterwards while held
             // remains, so only 9.03 answers.
             k.kCA();
         },
         false, false, true},
        {"released",
         [](KeyState& k, int c) {
             k.keyDown(c, false, false);
             k.kCA();
             // The release comes after kCA, in a later step than the press, so 9.02 answers alone.
             k.keyUp(c, false);
         },
         false, true, false},
        {"pressed and released within the step",
         [](KeyState& k, int c) {
             // With running set, a release in the same step as the press does not wipe out the
             // press: all three conditions answer, 9.03 included, although the key is already up.
             k.running = true;
             k.keyDown(c, false, false);
             k.keyUp(c, false);
         },
         true, true, true},
    };
    for (const char* key : {"L", "J", "r"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + ": " + c.name);
            Script s;
            c.events(s.keys, s.keys.keyOf(key));
            // The weights 1, 10 and 100 pack the three answers into one sum: 101 is down and held,
            // 10 is up alone, 111 is all three.
            runActions(s, {test::block(0, {PropertyList{9.01, 0.0, key}}, {add(1)}),
                           test::block(0, {PropertyList{9.02, 0.0, key}}, {add(10)}),
                           test::block(0, {PropertyList{9.03, 0.0, key}}, {add(100)})});
            EXPECT_EQ(s.o.ind, (c.down ? 1 : 0) + (c.up ? 10 : 0) + (c.held ? 100 : 0));
        }
    }
    // During a replay the keys a replay does not record ("r", "f2") never answer.
    Script s;
    s.world.replay = PropertyList{PropertyValue(1.0)};
    // Both keys go down in the same way, so the different answers below come from the replay and
    // not from the key state.
    s.keys.keyDown(s.keys.keyOf("r"), false, false);
    s.keys.keyDown(s.keys.keyOf("L"), false, false);
    runActions(s, {test::block(0, {PropertyList{9.03, 0.0, "r"}}, {add(1)}),
                   test::block(0, {PropertyList{9.03, 0.0, "L"}}, {add(10)})});
    EXPECT_EQ(s.o.ind, 10);
}

TEST(ScriptCore, MalformedArgumentsAreReportedWhereTheyStand) {
    struct Case {
        PropertyValue entry;  // an action, or a block with the condition
        std::string problem;
        // A malformed action does nothing and a malformed condition is false, so its block is
        // skipped and the frame index stays 0 in all rows but the last.
        double ind = 0;  // what runs anyway: the block's then list adds 1
    };
    // Problems name the record, the list and the entry's position in it; conditions add their own
    // position, once per nesting level. Arguments are counted from 1 after the code, and in
    // conditions the orFlag is left out, so the "==" in 7.07 is argument 2.
    const std::string at = "_o[5] mov action 0";
    const Case cases[] = {
        {PropertyList{3.04, 5.0, PropertyList{0.0, 1.0}}, at + ": action 3.04 (SaveVariablePair): argument 1 is not a name"},
        {PropertyList{3.09, 1.0, 5.0}, at + ": action 3.09 (CounterPair): argument 2 is not a pair [op, value]"},
        {PropertyList{3.21, 1.0, "add", 1.0}, at + ": action 3.21 (CounterBy): argument 2 is not a number"},
        {PropertyList{3.03, 1.0}, at + ": action 3.03 (SetRoomSwitch): argument 2 is missing"},
        {PropertyList{4.15, PropertyList{0.0, -1.0}},
         at + ": action 4.15 (RestartRandomTimeline): argument 1 must list whole numbers from 0"},
        {PropertyList{4.16, PropertyList{0.5}}, at + ": action 4.16 (RunRandomTrigger): argument 1 must list whole numbers from 0"},
        {PropertyList{4.03, PropertyList{1.0, 1.0, 1.0}}, at + ": action 4.03 (StopTimeline): argument 1 is not a number"},
        {PropertyList{1.18, "a", 0.0, 0.0, 0.0}, at + ": action 1.18 (MoveToPlace): argument 1 is not a number"},
        {test::block(0, {PropertyList{9.01, 0.0, "Q"}}, {add(1)}),
         at + " condition 0: condition 9.01 (KeyPressed): argument 1 names no key: \"Q\""},
        {test::block(0, {PropertyList{9.03, 0.0, 5.0}}, {add(1)}),
         at + " condition 0: condition 9.03 (KeyHeld): argument 1 is not a key name"},
        {test::block(0, {PropertyList{7.38, 0.0, 5.0}}, {add(1)}),
         at + " condition 0: condition 7.38 (NestedListTrue): argument 1 is not a list"},
        {test::block(0, {PropertyList{7.01, 0.0, 1.0}}, {add(1)}),
         at + " condition 0: condition 7.01 (RoomSwitchIs): argument 2 is missing"},
        {test::block(0, {PropertyList{7.07, 0.0, "a", "==", 1.0}}, {add(1)}),
         at + " condition 0: condition 7.07 (SaveVariableIs): argument 2 is not a number"},
        // The nested list's own entry is reported; unusable, it is false, so 7.39 holds.
        {test::block(0, {PropertyList{7.39, 0.0, PropertyList{PropertyList{"x"}}}}, {add(1)}),
         at + " condition 0 condition 0: a condition entry must be a list starting with its code", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        Script s;
        // With a = 1 the 7.07 row would hold if "==" were taken as equality, so its 0 comes from
        // the malformed argument and not from a missing variable.
        s.world.VAR.set("a", 1.0);
        // Prepared by hand, because runActions expects an empty problem list.
        s.with("mov", PropertyList{c.entry}).ready();
        // The whole list is compared, so a second message for the same entry fails the test as
        // much as a missing one.
        EXPECT_EQ(s.prog.problems(), std::vector<std::string>{c.problem});
        runMov(s.x);
        EXPECT_EQ(s.o.ind, c.ind);
    }
    // A malformed expression is the list's problem, named by its argument; the action still
    // prepares and stops the game with the expression error when it runs.
    Script s;
    s.with("mov", PropertyList{PropertyList{3.25, "v", 0.0, PropertyList{23.0}}}).ready();
    EXPECT_EQ(s.prog.problems(), std::vector<std::string>{at + " argument 3: opcode 23 is not assigned"});
    // Reporting the problem does not disarm the action: it stays in the list and throws once its
    // value is evaluated.
    EXPECT_THROW(runMov(s.x), FatalScriptError);
    // The value is evaluated before anything is stored, so the failed action leaves no variable v
    // behind, not even one holding 0.
    EXPECT_EQ(s.st.VAR.find(s.prog.exprs().intern("v")), nullptr);
}

}  // namespace
}  // namespace ztr::script
