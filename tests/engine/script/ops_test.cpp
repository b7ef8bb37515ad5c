// The handler tables: document numbers map to their handlers, preparation types the arguments
// once and reports what it cannot prepare with where it stands, and a prepared action runs over
// the narrow context.
#include "script/ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "script_fixture.h"

namespace ztr::script {
namespace {

TEST(ScriptOps, DocumentNumbersBecomeCodes) {
    // The digit before the point is the family and the two decimals are the member, so 1.1 means
    // member 10, not 1. Members have to be rounded, not cut off: 9.03 is stored slightly below its
    // written value, and truncating its fraction times 100 would give 2.
    struct Case {
        double number;
        bool ok;
        Code code;
    };
    const Case cases[] = {
        {1.11, true, {1, 11}}, {1.1, true, {1, 10}},  {0.04, true, {0, 4}}, {9.03, true, {9, 3}},
        {2.35, true, {2, 35}}, {7.41, true, {7, 41}}, {-1, false, {}},      {10, false, {}},
        {NAN, false, {}},      {INFINITY, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Code got;
        ASSERT_EQ(codeOf(c.number, got), c.ok);
        if (c.ok) EXPECT_EQ(got, c.code);
    }
    // The member is padded to two digits, since "1.1" would read back as member 10.
    EXPECT_EQ(codeText({1, 1}), "1.01");
    EXPECT_EQ(codeText({4, 28}), "4.28");
}

TEST(ScriptOps, TheCatalogueFillsItsSlotsAndNothingElse) {
    const ActionHandler* h = actions().find({1, 11});
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->op, Op::FrameIndex);
    EXPECT_STREQ(opName(Op::FrameIndex), "FrameIndex");
    // Code and op must lead to each other in both directions, and the name checked above is the
    // one that preparation errors print beside the code.
    EXPECT_EQ(opCode(Op::FrameIndex), (Code{1, 11}));
    EXPECT_EQ(actions().find({3, 2}), nullptr);  // no handler yet
    EXPECT_EQ(actions().find({1, 31}), nullptr);  // beyond the family
    EXPECT_EQ(actions().find({1, 0}), nullptr);   // members start at 1
}

TEST(ScriptOps, PreparationSaysWhatItCannotPrepareAndWhere) {
    struct Case {
        data::PropertyList entry;
        std::string error;
    };
    const Case cases[] = {
        {{1.99}, "R[2] instance 7 trg[0]: unknown action 1.99"},
        {{3.02, "#fff"}, "R[2] instance 7 trg[0]: unknown action 3.02"},
        {{"x"}, "R[2] instance 7 trg[0]: an action entry must start with its code"},
        {{}, "R[2] instance 7 trg[0]: an action entry must start with its code"},
        {{1.11, 3.0}, "R[2] instance 7 trg[0]: action 1.11 (FrameIndex): needs [mode, a, b]"},
        {{1.11, data::PropertyList{0.0, "a"}}, "R[2] instance 7 trg[0]: action 1.11 (FrameIndex): argument 1 is not a number"},
        {{3.05, 0.0, 5.0}, "R[2] instance 7 trg[0]: action 3.05 (NewOrLoadGame): argument 2 is not a list"},
    };
    ArgArena arena;
    ExprProgram exprs;
    std::vector<std::string> problems;
    // The last value says where the entry stands and is put in front of each message. The messages
    // are expected in `error`, not in `problems`.
    PrepareCtx p{arena, exprs, nullptr, problems, "R[2] instance 7 trg[0]"};
    for (const Case& c : cases) {
        PreparedAction a;
        std::string error;
        EXPECT_FALSE(prepareAction(c.entry, p, a, error));
        EXPECT_EQ(error, c.error);
    }
}

// The scripted-instance fixture's World is enough for the context a handler sees; its instance
// gets a sprite of four frames.
struct Scene : test::Script {
    // The base constructor has already pointed the instance at this sprite and given it a million
    // frames. Cutting them to four lets small indexes wrap.
    Scene() { sprite.frames = {1, 2, 3, 4}; }
    // Prepares and runs one entry on `o`; the frame it ends on.
    double run(const data::PropertyList& entry) {
        ArgArena arena;
        ExprProgram exprs;
        std::vector<std::string> problems;
        PrepareCtx p{arena, exprs, nullptr, problems, "test"};
        PreparedAction a;
        std::string error;
        // ASSERT_TRUE would not compile here, because a fatal assertion can't be used in a
        // function that returns a value.
        EXPECT_TRUE(prepareAction(entry, p, a, error)) << error;
        runAction(ctx, o, a, arena);
        return o.ind;
    }
};

TEST(ScriptOps, FrameIndexSetsMovesAndWrapsTheFrame) {
    // Mode 0 sets the frame and mode 1 adds to it, and the result wraps into the four frames: 6
    // gives 2, 3 + 9 gives 0, and -9 gives 3. A redraw is due only when the whole frame changes,
    // so going from 2.5 to 2.25 asks for none.
    struct Case {
        double start;
        data::PropertyList form;
        double frame;
        bool redraw;
    };
    const Case cases[] = {
        {0, {0.0, 2.0}, 2, true},   {1, {1.0, 2.0}, 3, true},     {1, {0.0, 6.0}, 2, true},
        {1, {0.0, -1.0}, 3, true},  {2.5, {0.0, 2.25}, 2.25, false}, {3, {1.0, 9.0}, 0, true},
        {0, {0.0, -9.0}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Scene s;
        s.o.ind = c.start;
        s.world.L[3].upd = false;
        EXPECT_EQ(s.run({1.11, c.form}), c.frame);
        EXPECT_EQ(s.world.L[3].upd, c.redraw);
    }
}

TEST(ScriptOps, FrameIndexDrawsFromTheSeededGeneratorInRange) {
    Scene s;
    SeededRandom same{7};
    for (int i = 0; i < 50; ++i) {
        // The upper bound is raised by one because the draw is truncated: a value from 1 up to but
        // not including 4 gives 1, 2 or 3. The seed is the fixture's own, so the equal seeds at
        // the end show that each run took exactly one draw.
        const double want = std::trunc(same.rand(1, 3 + 1));
        EXPECT_EQ(s.run({1.11, data::PropertyList{2.0, 1.0, 3.0}}), want);
        EXPECT_GE(want, 1);
        EXPECT_LE(want, 3);
    }
    EXPECT_EQ(s.rng.seed, same.seed);
}

}  // namespace
}  // namespace ztr::script
