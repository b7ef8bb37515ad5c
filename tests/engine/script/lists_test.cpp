// Prepared lists running on one instance: condition groups and their short-circuit, counted
// blocks, timelines with waits and loops, triggers and their guards, the creation hook, and
// what preparation reports. Actions are observed through 1.11 (frame index moved by a step),
// conditions through 7.37 over random draws, whose count shows what was evaluated.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/script/script_fixture.h"

namespace ztr::script {
namespace {

using data::PropertyList;
using data::PropertyRecord;
using data::PropertyValue;
using test::add;
using test::block;
using test::no;
using test::Script;
using test::wait;
using test::yes;

TEST(ScriptLists, ConditionGroupsShortCircuitInOrder) {
    struct Case {
        const char* name;
        PropertyList conds;
        double ran;      // 1: then, 10: else
        uint32_t draws;  // conditions evaluated
    };
    const Case cases[] = {
        {"empty list is true", {}, 1, 0},
        {"A or (B and C), A true", {yes(true), no(), yes()}, 1, 1},
        {"A or (B and C), A false, B false", {no(true), no(), yes()}, 10, 2},
        {"A or (B and C), A false, both true", {no(true), yes(), yes()}, 1, 3},
        {"an or on the last condition changes nothing", {yes(), no(true)}, 10, 2},
        {"(A and B) or C, A false skips B", {no(), yes(true), yes()}, 1, 2},
        {"unknown condition is false", {PropertyList{7.02, 0.0}, yes()}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.with("mov", PropertyList{block(0, c.conds, {add(1)}, {add(10)})}).ready();
        const uint32_t seed = s.rng.seed;
        runMov(s.x);
        EXPECT_EQ(s.o.ind, c.ran);
        EXPECT_EQ(s.drawsSince(seed), c.draws);
    }
}

TEST(ScriptLists, CountedBlocksKeepTheirOwnCounter) {
    // Limit 1: then or else once in the instance's life, whichever list runs it.
    Script s;
    const PropertyValue once = block(1, {}, {add(1)});
    s.with("trg", PropertyList{PropertyList{1.0, PropertyList{once}}, PropertyList{3.0, PropertyList{once}}}).ready();
    runTriggers(s.x, TriggerKind::step);
    runTrigger(s.x, 1);
    runTriggers(s.x, TriggerKind::step);
    EXPECT_EQ(s.o.ind, 2);  // one block per trigger list: each its own counter
    // Limit 3 inside limit 2 is unlimited; the outer block counts its own runs.
    Script t;
    t.with("mov", PropertyList{block(2, {}, {block(3, {}, {add(1), add(1)})})}).ready();
    for (int i = 0; i < 4; ++i) runMov(t.x);
    EXPECT_EQ(t.o.ind, 4);
    EXPECT_EQ(t.prog.behaviour(t.st.behaviour).counted[size_t(Root::mov)], 1u);
    // A limited block's else list counts too.
    Script u;
    u.with("mov", PropertyList{block(2, {no()}, {add(1)}, {add(10)})}).ready();
    for (int i = 0; i < 3; ++i) runMov(u.x);
    EXPECT_EQ(u.o.ind, 20);
}

TEST(ScriptLists, TimelinesWaitLoopAndStop) {
    struct Case {
        const char* name;
        PropertyList nodes;
        std::vector<double> frames;  // o.ind after each frame
    };
    const Case cases[] = {
        {"waits of 1, 1.5 and 1.5 frames", {wait(1), add(1), wait(1.5), add(10), wait(1.5), add(100)},
         {0, 1, 1, 11, 111, 111}},
        {"a wait of 0 still ends the frame", {add(1), wait(0), add(1)}, {1, 2, 2}},
        {"a negative wait too", {add(1), wait(-5), add(1)}, {1, 2, 2}},
        // 0.01 waited, then one frame taken: -0.99 carries, so a second tiny wait does not hold.
        {"the carry of a tiny wait", {add(1), wait(0), add(1), wait(0), add(1)}, {1, 3, 3}},
        {"loop [0.02, 0, 3] passes four times, then again four times", {add(1), wait(1), PropertyList{0.02, 0.0, 3.0}},
         {1, 2, 3, 4, 4}},
        {"comments stay as nodes", {PropertyList{}, PropertyList{0.03, "note"}, add(1), wait(1), PropertyList{0.02, 2.0, 1.0}},
         {1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.with("tml", PropertyList{PropertyList{1.0, c.nodes}}).ready();
        for (size_t f = 0; f < c.frames.size(); ++f) {
            runTimelines(s.x);
            EXPECT_EQ(s.o.ind, c.frames[f]) << "frame " << f;
        }
        EXPECT_FALSE(s.st.TML[0].run) << "stopped at its end";
        EXPECT_EQ(s.st.TML[0].node, 0u);
    }
    // The loop's counter resets when it falls through, so the timeline started again loops as
    // many times again (loop counters are reset only by the actions that rewind with them).
    Script s;
    s.with("tml", PropertyList{PropertyList{1.0, PropertyList{add(1), wait(1), PropertyList{0.02, 0.0, 3.0}}}}).ready();
    for (int f = 0; f < 6; ++f) runTimelines(s.x);
    s.st.TML[0].run = true;
    for (int f = 0; f < 6; ++f) runTimelines(s.x);
    EXPECT_EQ(s.o.ind, 8);
    // Waits and loops mean something only as a timeline's own nodes: elsewhere they do nothing.
    Script elsewhere;
    elsewhere.with("trg", PropertyList{PropertyList{1.0, PropertyList{wait(5), PropertyList{0.02, 0.0, 0.0}, add(1)}}})
        .with("tml", PropertyList{PropertyList{1.0, PropertyList{block(0, {}, {wait(5)}), add(10)}}})
        .ready();
    runTriggers(elsewhere.x, TriggerKind::step);
    runTimelines(elsewhere.x);
    EXPECT_EQ(elsewhere.o.ind, 11);
    // A timeline that does not auto-start waits.
    Script idle;
    idle.with("tml", PropertyList{PropertyList{0.0, PropertyList{add(1)}}}).ready();
    runTimelines(idle.x);
    EXPECT_EQ(idle.o.ind, 0);
}

TEST(ScriptLists, RunawayScriptsStopTheGameNamingWhere) {
    // A forever loop without a wait: kind 0 with the timeline and the node counted from 0,
    // charged to where the instance started (it has moved since).
    Script s;
    s.with("tml", PropertyList{PropertyList{1.0, PropertyList{add(1), PropertyList{0.02, 0.0, 0.0}}}}).ready();
    s.o.x = 300;
    EXPECT_THROW(runTimelines(s.x), FatalScriptError);
    EXPECT_EQ(s.port.calls, std::vector<std::string>{"fatalLoop 0 40 50 0 1"});
    EXPECT_EQ(s.o.ind, 5000) << "9,999 nodes ran: the action's 5,000 and the loop's 4,999";

    // A trigger calling itself: 999 levels run, the 1000th stops with kind 1 and its index;
    // the depths unwind to 0.
    Script t;
    t.with("trg", PropertyList{PropertyList{1.0, PropertyList{}}, PropertyList{3.0, PropertyList{}}}).ready();
    ASSERT_EQ(t.st.ex.size(), 2u);
    t.st.ex[1] = 998;  // as if 998 runs of trigger 1 were open
    t.world.triggerNesting = 998;
    EXPECT_NO_THROW(runTrigger(t.x, 1));  // the 999th level is allowed
    t.st.ex[1] = 999;
    EXPECT_THROW(runTrigger(t.x, 1), FatalScriptError);
    EXPECT_EQ(t.port.calls, std::vector<std::string>{"fatalLoop 1 40 50 1 0"});
    EXPECT_EQ(t.st.ex[1], 999u) << "the failed run left no depth behind";
    EXPECT_EQ(t.world.triggerNesting, 998u);
    // Trigger runs nested 2,000 deep in all stop the same way, whichever triggers they are.
    t.st.ex[1] = 0;
    t.world.triggerNesting = 2000;
    EXPECT_THROW(runTrigger(t.x, 1), FatalScriptError);
}

TEST(ScriptLists, CreationSetsVariablesThenRunsCreateTriggers) {
    Script s;
    s.with("cop", PropertyList{PropertyList{"", "hp", PropertyList{1.0, 2.0, 3.0}}})
        .with("trg", PropertyList{PropertyList{4.0, PropertyList{block(0, {PropertyList{7.10, 0.0, "hp", 0.0, 5.0}}, {add(1)})}},
                                  PropertyList{5.0, PropertyList{add(100)}}})
        .ready();
    runCreation(s.x);
    const Value* hp = s.st.VAR.find(s.prog.exprs().intern("hp"));
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->n, 5);
    EXPECT_EQ(s.o.ind, 1) << "the create trigger saw the variable; the destroy trigger did not run";
    runTriggers(s.x, TriggerKind::destroy);
    EXPECT_EQ(s.o.ind, 101);
}

TEST(ScriptLists, PreparationReportsWhatItCannotUseAndWhere) {
    Script s;
    s.with("trg", PropertyList{PropertyList{1.0, PropertyList{PropertyList{1.99}, PropertyList{"x"}, add(1),
                                                              PropertyList{1.11, 3.0}, PropertyList{3.02}}},
                               PropertyList{9.0, PropertyList{}}})
        .with("tml", PropertyList{PropertyList{1.0, PropertyList{PropertyList{0.01, 0.0, PropertyList{23.0}}}}})
        .ready();
    const std::vector<std::string> want = {
        "_o[5] tml[0] action 0 argument 2: opcode 23 is not assigned",
        "_o[5] trg[0] action 0: code 1.99 is not assigned",
        "_o[5] trg[0] action 1: an action entry must be a list starting with its code",
        "_o[5] trg[0] action 3: action 1.11 (FrameIndex): needs [mode, a, b]",
        "_o[5] trg[1]: a trigger must be [kind 0 to 5, actions]",
    };
    EXPECT_EQ(s.prog.problems(), want);
    // What could be used still runs: the good action, and 3.02 (no handler yet) does nothing.
    runTriggers(s.x, TriggerKind::step);
    EXPECT_EQ(s.o.ind, 1);
}

TEST(ScriptLists, SharedListsArePreparedOnce) {
    Script s;
    const PropertyValue trg = PropertyList{PropertyList{1.0, PropertyList{block(1, {}, {add(1)})}}};
    PropertyRecord a, b;
    a.set("trg", trg);
    b.set("trg", trg);  // the same list object, as instances of one library entry share it
    const uint32_t ia = s.prog.prepare(a, "a", nullptr), ib = s.prog.prepare(b, "b", nullptr);
    EXPECT_NE(ia, ib);
    EXPECT_EQ(s.prog.behaviour(ia).triggers[0].list, s.prog.behaviour(ib).triggers[0].list);
    EXPECT_EQ(s.prog.prepare(a, "a", nullptr), ia);
}

}  // namespace
}  // namespace ztr::script
