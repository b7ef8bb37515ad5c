// Expressions: the edge cases with their draw counts, truth values, errors and where they stop
// the draws, malformed input named with its place, the compiled program against a plain tree
// walker over random trees, and the recorded table (tests/fixtures/expressions.json) that the
// wasm build must also reproduce (tests/e2e/expressions.test.js).
//
// Record the table again after a deliberate change of results:
//   ZTR_REWRITE_EXPRESSIONS=1 build/tests/engine_tests --gtest_filter='Expr.RecordedTable'
// and say in the commit message why the results changed.
#include "script/expr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/dmath.h"
#include "base/dmath_table.h"
#include "data/document.h"
#include "data/text.h"
#include "engine/fixture.h"

namespace ztr::script {
namespace {

// Used both as an operand and as an expected result. A NaN never equals itself, so tests that
// expect one compare bit text through hex() or use std::isnan, not ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bit text as the unit of comparison: it tells -0 from 0, which == does not, and lets two NaNs
// with the same bits match.
std::string hex(double v) { return dm::bitsHex(v); }

// A scope whose every door is set by the test, reachable by name too (for the tree walker).
struct TestScope : ExprScope {
    // Not owned. It must point at the program being evaluated before any variable is read, because
    // nameOf() goes through it to turn a NameId back into text.
    const ExprProgram* program = nullptr;
    // The default seed of 1 is relied on by tests that predict draws with a twin SeededRandom{1}.
    SeededRandom rng{1};
    // Counts calls to emissionRand(); values taken straight from rng through seeded() would not
    // show here, which is why tests also compare the seed.
    uint32_t draws = 0;
    bool player = false;
    // Indexed by property number, 1 to 12; slot 0 is padding so that no offset is needed.
    double self[13] = {0, 10, 20, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    double ply[13] = {0, 0, 0, 1, 1, 0, 0, 0, 0, 0.4, 270, 0, 0};
    // Differs on purpose from slots 1 and 2 of ply, so a result of 123 or 456 shows that the last
    // known position was read and not the player's property.
    double lastX = 123, lastY = 456;
    std::map<std::string, Value> selfVars, playerVars, roomVars, saveVars;
    // A counter missing from the map reads as 0, while a missing variable reads as NaN.
    std::map<int, double> counters;
    // NaN stands for parameters that were not given; tests that need opcode 24 to return a number
    // fill both slots.
    double p[2] = {kNaN, kNaN};

    // A missing name is a value, NaN, and not an error. Static, and keyed by text, so the tree
    // walker can call it without a compiled program.
    static Value find(const std::map<std::string, Value>& m, const std::string& name) {
        auto it = m.find(name);
        return it == m.end() ? Value::number(kNaN) : it->second;
    }
    const std::string& nameOf(NameId id) const { return program->name(id); }

    double selfProperty(Prop q) override { return self[int(q)]; }
    bool hasPlayer() override { return player; }
    // The evaluator has to ask hasPlayer() first and raise noObject itself. A call without a
    // player fails the test here, though it still returns a number so that the run goes on.
    double playerProperty(Prop q) override {
        EXPECT_TRUE(player) << "read the player's property " << int(q) << " without a player";
        return ply[int(q)];
    }
    double playerX() override { return lastX; }
    double playerY() override { return lastY; }
    Value selfVariable(NameId n) override { return find(selfVars, nameOf(n)); }
    Value playerVariable(NameId n) override {
        EXPECT_TRUE(player) << "read a player's variable without a player";
        return find(playerVars, nameOf(n));
    }
    Value roomVariable(NameId n) override { return find(roomVars, nameOf(n)); }
    Value saveVariable(NameId n) override { return find(saveVars, nameOf(n)); }
    // The index must arrive already truncated and range-checked: [31, -1] and [31, 10000] have to
    // give 0 without reaching this call.
    double counter(int i) override {
        EXPECT_TRUE(i >= 0 && i <= 9999) << i;
        auto it = counters.find(i);
        return it == counters.end() ? 0 : it->second;
    }
    // With equal bounds the evaluator must return the bound itself. A draw there would move the
    // seed and shift all later random values.
    double emissionRand(double a, double b) override {
        EXPECT_NE(a, b) << "equal bounds must not reach the generator";
        ++draws;
        return rng.rand(a, b);
    }
    double emissionParam(int k) override { return p[k]; }
    SeededRandom& seeded() override { return rng; }
};

struct Outcome {
    Value v;
    ExprError error = ExprError::none;
    // Draws made by this one evaluation, not the running total of the scope.
    uint32_t draws = 0;
    // The generator's state after the evaluation, so a test can check that exactly the expected
    // draws were taken.
    uint32_t seed = 0;
    std::string problems;
};

// Compiles the JSON text into a fresh program and evaluates it once on the scope.
Outcome evaluate(const std::string& json, TestScope& s) {
    // Lives only for this call, so the scope's program pointer must be set again before the scope
    // is used for another evaluation.
    ExprProgram program;
    std::vector<std::string> problems;
    // "t" is the place name that would head any compile problem.
    const Expr e = program.compile(data::parseValue(json), "t", problems);
    s.program = &program;
    Outcome o;
    for (const auto& p : problems) o.problems += p + "\n";
    // Clears a fault left by an earlier evaluation on the same scope; otherwise it would be
    // reported as the result of this one.
    s.fault = {};
    const uint32_t before = s.draws;
    o.v = program.eval(e, s);
    o.error = s.fault.error;
    o.draws = s.draws - before;
    o.seed = s.rng.seed;
    return o;
}

struct Case {
    std::string expr;
    // Ignored when an error is expected, so such cases leave it as {}.
    Value want;
    uint32_t draws = 0;
    ExprError error = ExprError::none;
};

Value num(double v) { return Value::number(v); }
Value truth(bool b) { return Value::boolean(b); }

// Runs each case on its own copy of the base scope, so neither draws, the seed nor a fault can
// leak from one case into the next and the order of the list does not matter.
void expectCases(const std::vector<Case>& cases, TestScope base) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        TestScope s = base;
        const Outcome o = evaluate(c.expr, s);
        EXPECT_EQ(o.problems, "");
        EXPECT_EQ(int(o.error), int(c.error));
        EXPECT_EQ(o.draws, c.draws);
        // After an error the value carries no meaning for these cases; just the error and the draw
        // count are checked.
        if (c.error == ExprError::none) {
            // The truth flag is compared apart from the number, since true and 1 hold the same n.
            EXPECT_EQ(o.v.truth, c.want.truth);
            EXPECT_EQ(hex(o.v.n), hex(c.want.n)) << o.v.n << " want " << c.want.n;
        }
    }
}

TEST(Expr, EdgeCasesGiveTheirValuesAndDrawCounts) {
    // Some of the sums: [18, 1, 33] shifts by 33 & 31 = 1 and gives 2. [17, -2147483649, 0] wraps
    // by 2^32 to 2147483647. [52, -7, 3] is 3 * floor(-7 / 3) = 3 * -3 = -9. [34, -2.5] gives -2
    // because halves round up. [13, 0, [0, 0, 1]] expects zero draws because the right operand
    // must not be evaluated once the left one settles the result.
    expectCases(
        {
            {"[1, 2, [3, 3, 4]]", num(14)},
            {"7", num(7)},
            {"[0, 5, 5]", num(5)},
            {"[13, 0, [0, 0, 1]]", num(0)},
            {"[14, 3, [0, 0, 1]]", num(3)},
            {"[34, -2.5]", num(-2)},
            {"[34, 2.5]", num(3)},
            {"[5, -7, 3]", num(-1)},
            {"[17, 5.9, 0]", num(5)},
            {"[18, 1, 33]", num(2)},
            {"[55, 0, -1]", num(90)},
            {"[55, -1, 0]", num(180)},
            {"[55, 0, 0]", num(0)},
            {"[53, 1, 0]", num(90)},
            {"[25, 1, 1]", num(123)},  // the last known x, with no player
            {"[25, 1, 2]", num(456)},
            {"[25, 0, 13]", {}, 0, ExprError::noProperty},
            {"[25, 0, 0]", {}, 0, ExprError::noProperty},
            {"[25, 0, 2.5]", {}, 0, ExprError::noProperty},
            {"[25, 1, 3]", {}, 0, ExprError::noObject},
            {"[25, 1, \"v\"]", {}, 0, ExprError::noObject},
            {"[25, 1, 13]", {}, 0, ExprError::noObject},  // the missing player is found first
            {"[31, -1]", num(0)},
            {"[31, 10000]", num(0)},
            {"[4, 1, 0]", num(kInf)},
            {"[4, -1, 0]", num(-kInf)},
            {"[5, 1, 0]", num(kNaN)},
            {"[40, -1]", num(kNaN)},
            {"[4, 0, 0]", num(kNaN)},
            // the page's ** where C's pow differs
            {"[6, 1, [4, 0, 0]]", num(kNaN)},
            {"[6, -1, [4, 1, 0]]", num(kNaN)},
            {"[6, [4, 0, 0], 0]", num(1)},
            {"[6, 2, 10]", num(1024)},
            // 32-bit forms
            {"[17, 4294967296, 0]", num(0)},
            {"[17, 2147483648, 0]", num(-2147483648.0)},
            {"[17, -2147483649, 0]", num(2147483647)},
            {"[17, 1e300, 0]", num(0)},
            {"[17, [4, 1, 0], 0]", num(0)},
            {"[18, 1, 31]", num(-2147483648.0)},
            {"[18, 1, -1]", num(-2147483648.0)},
            {"[18, 3, 4294967297]", num(6)},
            {"[19, -2147483648, 31]", num(-1)},
            {"[19, 2147483647, 1.9]", num(1073741823)},
            {"[15, 4294967295, 65535]", num(65535)},
            {"[16, -1, 5]", num(-6)},
            // signed zeros, and the page's min and max
            {"[37, [3, -1, 0]]", num(-0.0)},
            {"[49, 0, [3, -1, 0]]", num(-0.0)},
            {"[48, [3, -1, 0], 0]", num(0)},
            {"[48, 1, [4, 0, 0]]", num(kNaN)},
            {"[5, -5, 5]", num(-0.0)},
            {"[38, -0.5]", num(-0.0)},
            {"[50, 5, 1, 3]", num(3)},
            {"[50, 0, 2, 3]", num(2)},
            {"[51, 0, 10, 0.25]", num(2.5)},
            {"[52, -7, 3]", num(-9)},
            {"[52, 7, 0]", num(kNaN)},
            {"[54, 3, 4]", num(5)},
            {"[35, 30]", num(0.5)},
            {"[36, 90]", num(0)},
            {"[42, 1]", num(90)},
            {"[44, 1]", num(45)},
            {"[37, -3]", num(-1)},
            {"[32, -3]", num(3)},
            {"[33, -0.5]", num(-1)},
            {"[20, [4, 1, 0], [4, 1, 0]]", num(kInf)},  // equal bounds: no draw
        },
        TestScope{});
}

TEST(Expr, RandomOpcodesFollowTheGeneratorAndItsBounds) {
    {  // [0, 0, 10] draws once: the next value of the seeded generator scaled into [0, 10)
        TestScope s;
        s.rng.seed = 42;
        // A twin generator started from the same seed predicts both the value and the state left
        // behind.
        SeededRandom same{42};
        const Outcome o = evaluate("[0, 0, 10]", s);
        EXPECT_EQ(o.draws, 1u);
        EXPECT_EQ(o.v.n, same.rand(0, 10));
        // Equal seeds prove that one draw was taken and no more, even one that bypassed the
        // scope's counter.
        EXPECT_EQ(o.seed, same.seed);
    }
    // [20, 1.4, 3.6] rounds its bounds to 1 and 4, both included; swapped bounds give the same
    for (const char* e : {"[20, 1.4, 3.6]", "[20, 4, 1]", "[20, 3.6, 1.4]"}) {
        SCOPED_TRACE(e);
        std::set<double> seen;
        for (uint32_t seed = 0; seed < 400; ++seed) {
            TestScope s;
            // The multiplication wraps at 32 bits and puts neighbouring rounds on widely separated
            // seeds.
            s.rng.seed = seed * 2654435761u;
            SeededRandom same{s.rng.seed};
            const Outcome o = evaluate(e, s);
            EXPECT_EQ(o.draws, 1u);
            // Bounds 1 and 4 become one draw from [1, 5) and a floor, which gives the whole
            // numbers 1 to 4 with equal widths.
            EXPECT_EQ(o.v.n, std::floor(same.rand(1, 5)));
            seen.insert(o.v.n);
        }
        // 400 seeds are enough to meet all four results, so a bound that was left out or overshot
        // would show as a different set.
        EXPECT_EQ(seen, (std::set<double>{1, 2, 3, 4}));
    }
    // operands left to right: the first draw is the left operand's
    TestScope s;
    SeededRandom same{1};
    // Drawn into named variables because C++ does not fix the order in which the operands of a
    // minus are evaluated.
    const double first = same.rand(0, 1);
    const double second = same.rand(0, 100);
    const Outcome o = evaluate("[2, [0, 0, 1], [0, 0, 100]]", s);
    EXPECT_EQ(o.draws, 2u);
    // Had the right operand drawn first, the two ranges would have received each other's draws and
    // the difference would not match.
    EXPECT_EQ(o.v.n, first - second);
}

TEST(Expr, TruthValuesStayApartFromNumbers) {
    TestScope base;
    // "t" and "n" hold the same number, 1, and differ in the truth flag alone, so comparing them
    // shows whether the flag survives storage.
    base.selfVars = {{"t", truth(true)}, {"n", num(1)}, {"s", num(2.5)}};
    base.roomVars = {{"f", truth(false)}};
    base.saveVars = {{"z", num(0)}};
    // The short-circuit opcodes hand back one operand unchanged, flag included: [14, [7, 1, 1], 5]
    // stops at the left and gives true, not 1, while [14, [29, "f"], [30, "z"]] finds the left
    // false-like and gives the right operand, the number 0.
    expectCases(
        {
            {"[7, 1, 1]", truth(true)},
            {"[7, [7, 1, 1], 1]", truth(false)},      // true is not 1
            {"[7, [7, 1, 2], 0]", truth(false)},      // false is not 0
            {"[8, [7, 1, 1], 1]", truth(true)},
            {"[7, [9, 1, 2], [12, 3, 3]]", truth(true)},
            {"[7, [4, 0, 0], [4, 0, 0]]", truth(false)},
            {"[8, [4, 0, 0], [4, 0, 0]]", truth(true)},
            {"[7, 0, [3, -1, 0]]", truth(true)},
            {"[1, [7, 1, 1], 1]", num(2)},            // arithmetic reads 1 and 0
            {"[9, [7, 1, 1], 2]", truth(true)},       // so does ordering
            {"[3, [11, 1, 2], 5]", num(0)},
            {"[13, [7, 1, 1], 5]", num(5)},
            {"[14, [7, 1, 1], 5]", truth(true)},      // || gives the truth value itself
            {"[13, [7, 1, 2], 5]", truth(false)},
            {"[14, 0, [9, 1, 2]]", truth(true)},
            {"[14, [4, 0, 0], 5]", num(5)},           // NaN is false-like
            {"[13, [4, 0, 0], 5]", num(kNaN)},
            {"[25, 0, \"t\"]", truth(true)},          // a stored truth value stays one
            {"[7, [25, 0, \"t\"], [25, 0, \"n\"]]", truth(false)},
            {"[7, [25, 0, \"t\"], [9, 0, 1]]", truth(true)},
            {"[1, [25, 0, \"t\"], [25, 0, \"s\"]]", num(3.5)},
            {"[7, [29, \"f\"], [7, 1, 2]]", truth(true)},  // false is false
            {"[25, 0, \"missing\"]", num(kNaN)},
            {"[30, \"z\"]", num(0)},
            {"[30, \"missing\"]", num(kNaN)},
            {"[14, [29, \"f\"], [30, \"z\"]]", num(0)},
        },
        base);
}

TEST(Expr, TheScopeAnswersPropertiesVariablesCountersAndEmission) {
    TestScope base;
    base.player = true;
    // Each slot gets its own number, 101 to 112 for the instance and 201 to 212 for the player, so
    // a wrong object or a wrong property cannot give the right answer by chance.
    for (int k = 1; k <= 12; ++k) {
        base.self[k] = 100 + k;
        base.ply[k] = 200 + k;
    }
    base.playerVars = {{"hp", num(3)}};
    base.counters = {{0, 4}, {5, 7}, {9999, 8}};
    base.p[0] = 3;
    base.p[1] = 10;
    // With a player present, [25, 1, 1] still gives 123 and not 201, because x and y come from the
    // last known position. Counter indexes are truncated towards zero first: 5.9 reads counter 5,
    // which is 7, and -0.5 reads counter 0, which is 4.
    std::vector<Case> cases = {
        {"[25, 1, 1]", num(123)}, {"[25, 1, 2]", num(456)}, {"[25, 1, \"hp\"]", num(3)},
        {"[25, 1, 13]", {}, 0, ExprError::noProperty},
        {"[31, 5.9]", num(7)}, {"[31, -0.5]", num(4)}, {"[31, 9999]", num(8)}, {"[31, 6]", num(0)},
        {"[31, [4, 0, 0]]", num(0)},
        {"[24, 0]", num(3)}, {"[24, 1]", num(10)},
    };
    for (int k = 1; k <= 12; ++k) {
        const std::string prop = std::to_string(k) + "]";
        cases.push_back({"[25, 0, " + prop, num(100 + k)});
        cases.push_back({"[25, 2, " + prop, num(100 + k)});  // any who but 1 is the instance
        // Properties 1 and 2 of the player are left out because they answer with the last known
        // position, not with ply.
        if (k >= 3) cases.push_back({"[25, 1, " + prop, num(200 + k)});
    }
    expectCases(cases, base);
}

TEST(Expr, AnErrorStopsTheDrawsThatFollowIt) {
    // Apart from the error, each of these would draw at least once more, so a evaluator that kept
    // going after the fault would give a higher count.
    const char* cases[] = {
        "[1, [25, 1, 3], [0, 0, 1]]",
        "[20, [25, 0, 13], 9]",
        "[0, [25, 1, \"v\"], 1]",
        "[50, [0, 0, 1], [25, 0, 99], [0, 0, 1]]",
    };
    for (const char* e : cases) {
        SCOPED_TRACE(e);
        TestScope s;
        const Outcome o = evaluate(e, s);
        EXPECT_NE(int(o.error), int(ExprError::none));
        // only draws made before the error
        EXPECT_EQ(o.draws, std::strncmp(e, "[50", 3) == 0 ? 1u : 0u);
    }
}

TEST(Expr, MalformedInputIsNamedWithItsPlaceAndRaisesWhenReached) {
    struct Bad {
        const char* expr;
        const char* problem;
    };
    // A place is a path of list indexes in which index 0 is the opcode: in [1, 2, [3, 4, null]]
    // the null is element 2 of element 2, hence "P at [2][2]".
    const Bad cases[] = {
        {"\"x\"", "P: expected a number or an [opcode, operands...] list, found the string \"x\""},
        {"[]", "P: expected a number or an [opcode, operands...] list, found an empty list"},
        {"null", "P: expected a number or an [opcode, operands...] list, found null"},
        {"{\"a\": 1}", "P: expected a number or an [opcode, operands...] list, found a record"},
        {"[23, 1]", "P: opcode 23 is not assigned"},
        {"[56, 1, 2]", "P: opcode 56 is not assigned"},
        {"[-1, 1, 2]", "P: opcode -1 is not assigned"},
        {"[1.5, 1, 2]", "P: opcode 1.5 is not assigned"},
        {"[\"1\", 1, 2]", "P: the opcode must be a number, found the string \"1\""},
        {"[1, 2]", "P: opcode 1 needs 2 operands, found 1"},
        {"[50, 1, 2]", "P: opcode 50 needs 3 operands, found 2"},
        {"[32]", "P: opcode 32 needs 1 operand, found 0"},
        {"[1, true, 2]", "P at [1]: expected a number or an [opcode, operands...] list, found true"},
        {"[1, 2, [3, 4, null]]", "P at [2][2]: expected a number or an [opcode, operands...] list, found null"},
        {"[24, 2]", "P at [1]: opcode 24 needs the plain number 0 or 1, found the number 2"},
        {"[24, [1, 0, 0]]", "P at [1]: opcode 24 needs the plain number 0 or 1, found a list"},
        {"[25, [1, 0, 1], 1]", "P at [1]: opcode 25 needs a plain number for who, found a list"},
        {"[25, 0, [1, 0, 1]]", "P at [2]: opcode 25 needs a property number or a variable name, found a list"},
        {"[25, 0]", "P: opcode 25 needs 2 operands, found 1"},
        {"[29, 3]", "P at [1]: opcode 29 needs a variable name, found the number 3"},
        {"[30, false]", "P at [1]: opcode 30 needs a variable name, found false"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.expr);
        ExprProgram program;
        std::vector<std::string> problems;
        const Expr e = program.compile(data::parseValue(c.expr), "P", problems);
        // ASSERT and not EXPECT, since problems[0] is read next. One fault must give one message,
        // without follow-up complaints about the lists around it.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], c.problem);
        TestScope s;
        s.program = &program;
        // A program with problems may still be evaluated: the faulty part turns into a malformed
        // error and a NaN when control reaches it.
        const Value v = program.eval(e, s);
        EXPECT_EQ(int(s.fault.error), int(ExprError::malformed));
        // The fault leads back to the text from compilation, so a runtime report names the same
        // place as the compile report.
        EXPECT_EQ(program.errorText(s.fault), c.problem);
        EXPECT_EQ(hex(v.n), hex(kNaN));
    }

    // Each fault is reported; one that is never reached raises nothing, and the rest runs.
    ExprProgram program;
    std::vector<std::string> problems;
    // Opcode 13 with a left operand of 0 returns that 0, so the right operand with its two faults
    // is compiled and reported but not run.
    const Expr e = program.compile(data::parseValue("[13, 0, [1, [22], [\"a\"]]]"), "P", problems);
    EXPECT_EQ(problems, (std::vector<std::string>{"P at [2][1]: opcode 22 is not assigned",
                                                  "P at [2][2]: the opcode must be a number, found the string \"a\""}));
    TestScope s;
    s.program = &program;
    EXPECT_EQ(program.eval(e, s).n, 0);
    EXPECT_FALSE(s.failed());

    // Deeper than a document may nest: refused at the depth limit, never a stack overflow.
    data::PropertyValue deep = 1.0;
    // Each pass wraps the value in one more [32, ...] list, ending five levels past the limit. The
    // tree is built directly and not parsed from text, so the depth check under test is the one in
    // compile().
    for (int i = 0; i < data::kMaxDocumentDepth + 5; ++i) deep = data::PropertyList{32.0, deep};
    problems.clear();
    program.compile(deep, "P", problems);
    // One message for the whole tree, not one for each level beyond the limit.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("nested deeper than"), std::string::npos) << problems[0];
}

TEST(Expr, NamesAreInternedOncePerProgram) {
    ExprProgram program;
    std::vector<std::string> problems;
    program.compile(data::parseValue("[1, [29, \"a\"], [30, \"b\"]]"), "P", problems);
    program.compile(data::parseValue("[1, [25, 0, \"a\"], [25, 1, \"b\"]]"), "P", problems);
    // Four uses of two names, over two compilations and three kinds of variable, must still leave
    // two entries: ids are shared across the whole program.
    EXPECT_EQ(program.nameCount(), 2u);
    // Asking for a known name returns its existing id, so this lookup is expected to give back the
    // same text.
    EXPECT_EQ(program.name(program.intern("a")), "a");
    EXPECT_EQ(program.intern("b"), program.intern("b"));
    EXPECT_NE(program.intern("a"), program.intern("b"));
}

TEST(Expr, AssignmentValueAndRangeFormsAndColours) {
    // The stored operation codes as used here: 2 multiplies, 3 * 4 = 12; 1 adds, 3 + 4 = 7; 0
    // replaces the old value, as 7 does below.
    EXPECT_EQ(assign(assignOpOf(2), num(3), num(4)).n, 12);
    EXPECT_EQ(assign(assignOpOf(1), num(3), num(4)).n, 7);
    EXPECT_EQ(assign(assignOpOf(0), num(3), num(4)).n, 4);
    EXPECT_TRUE(assign(assignOpOf(7), num(3), truth(true)).truth);  // set keeps a truth value
    // Arithmetic reads true as 1 and the result is a plain number: 3 + true gives 4 without the
    // truth flag.
    EXPECT_FALSE(assign(assignOpOf(1), num(3), truth(true)).truth);
    EXPECT_EQ(assign(assignOpOf(1), num(3), truth(true)).n, 4);
    // 0 × ∞ makes a NaN with the sign bit set on x86; every NaN that leaves here is canonical
    EXPECT_EQ(hex(assign(AssignOp::multiply, num(0), num(kInf)).n), "7ff8000000000000");
    EXPECT_EQ(hex(assign(AssignOp::add, num(kInf), num(-kInf)).n), "7ff8000000000000");
    {
        ExprProgram program;
        std::vector<std::string> problems;
        TestScope s;
        s.program = &program;
        const Expr e = program.compile(data::parseValue("[3, 2, 2]"), "P", problems);
        // The expression is worked out first and then applied to the old value: 2 * 2 = 4, then 3
        // * 4 = 12.
        EXPECT_EQ(program.evalAssign(e, AssignOp::multiply, num(3), s).n, 12);
    }

    std::vector<std::string> problems;
    ValueForm v;
    // Two generators in step: rng is handed to the forms and same predicts it. Comparing their
    // seeds after a call shows whether the form drew.
    SeededRandom rng{9}, same{9};
    ASSERT_TRUE(compileValueForm(data::parseValue("[3, 0.5, 0]"), "P", problems, v));
    // Kind 3 scales the current value, 6 * 0.5 = 3; kind 2 below adds to it, 6 + 0.5 = 6.5; kind 0
    // ignores it.
    EXPECT_EQ(valueForm(v, 6, rng), 3);
    ASSERT_TRUE(compileValueForm(data::parseValue("[2, 0.5]"), "P", problems, v));
    EXPECT_EQ(valueForm(v, 6, rng), 6.5);
    ASSERT_TRUE(compileValueForm(data::parseValue("[0, 4]"), "P", problems, v));
    EXPECT_EQ(valueForm(v, 6, rng), 4);
    ASSERT_TRUE(compileValueForm(data::parseValue("[1, 2, 8]"), "P", problems, v));
    EXPECT_EQ(valueForm(v, 6, rng), same.rand(2, 8));  // the seeded generator, once
    EXPECT_EQ(rng.seed, same.seed);
    ASSERT_TRUE(compileValueForm(data::parseValue("[1, 2, 2]"), "P", problems, v));
    EXPECT_EQ(valueForm(v, 6, rng), 2);
    EXPECT_EQ(rng.seed, same.seed);  // equal bounds draw nothing
    // The list was shared by all the compilations above, so this one check covers them all.
    EXPECT_TRUE(problems.empty());

    RangeForm r;
    ASSERT_TRUE(compileRangeForm(data::parseValue("[0, 5]"), "P", problems, r));
    // Kind 0 is a constant and must leave the generator alone, which the next line checks.
    EXPECT_EQ(rangeForm(r, rng), 5);
    EXPECT_EQ(rng.seed, same.seed);
    ASSERT_TRUE(compileRangeForm(data::parseValue("[2, -1, 1]"), "P", problems, r));
    // For a range form it is kind 2 that draws between two bounds, while for a value form that is
    // kind 1; the kinds of the two forms are not interchangeable.
    EXPECT_EQ(rangeForm(r, rng), same.rand(-1, 1));
    EXPECT_EQ(rng.seed, same.seed);

    const struct {
        const char* json;
        // Selects the compiler: true for compileRangeForm, false for compileValueForm. The text
        // [1, 2] is tried with both because each names its own form in the message.
        bool range;
        const char* problem;
    } bad[] = {
        {"[7, 1, 2]", false, "P: value form kind 7 is not 0, 1, 2 or 3"},
        {"[1, 2]", false, "P: a value form needs a plain number at [2], found nothing"},
        {"[0, [1, 1, 1]]", false, "P: a value form needs a plain number at [1], found a list"},
        {"5", false, "P: a value form must be a [kind, a, b] list, found the number 5"},
        {"[1, 2]", true, "P: a range form needs a plain number at [2], found nothing"},
        {"[\"0\", 2]", true, "P: a range form must be a [kind, a, b] list, found a list"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.json);
        // Compilers append to the list, so it has to be emptied before each case for the count of
        // one to hold.
        problems.clear();
        if (b.range) EXPECT_FALSE(compileRangeForm(data::parseValue(b.json), "P", problems, r));
        else EXPECT_FALSE(compileValueForm(data::parseValue(b.json), "P", problems, v));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], b.problem);
    }
    problems.clear();
    // The form is evaluated after its compilation failed, so v must be left in a state that
    // valueForm can still take.
    ASSERT_FALSE(compileValueForm(data::parseValue("[9, 1]"), "P", problems, v));
    EXPECT_TRUE(std::isnan(valueForm(v, 6, rng)));  // as the page: an unknown kind gives nothing
    ASSERT_TRUE(compileValueForm(data::parseValue("[3, 1e300]"), "P", problems, v));
    // An infinite result is kept as it is; the next case shows that only the NaN from ∞ × 0 needs
    // settling to one bit pattern.
    EXPECT_EQ(hex(valueForm(v, kInf, rng)), hex(kInf));
    ASSERT_TRUE(compileValueForm(data::parseValue("[3, 0]"), "P", problems, v));
    EXPECT_EQ(hex(valueForm(v, kInf, rng)), "7ff8000000000000");  // ∞ × 0, canonical

    color::Triple c;
    ASSERT_TRUE(compileColor(data::parseValue("\"#f80\""), "P", problems, c));
    // A short colour doubles each digit: f80 reads as ff, 88, 00, which gives 1, 136/255 and 0.
    EXPECT_EQ(c, (color::Triple{1, 0x88 / 255.0, 0}));
    ASSERT_TRUE(compileColor(data::parseValue("\"#0000ff\""), "P", problems, c));
    EXPECT_EQ(c, (color::Triple{0, 0, 1}));
    problems.clear();
    EXPECT_FALSE(compileColor(data::parseValue("\"f80\""), "P", problems, c));
    EXPECT_FALSE(compileColor(data::parseValue("3"), "P", problems, c));
    // Both failures are in one list, in call order, since it was not cleared between them.
    EXPECT_EQ(problems, (std::vector<std::string>{"P: expected a colour \"#rgb\" or \"#rrggbb\", found the string \"f80\"",
                                                  "P: expected a colour \"#rgb\" or \"#rrggbb\", found the number 3"}));
    // A failed compilation resets the output to black; before these two calls c still held the
    // blue of #0000ff.
    EXPECT_EQ(c, (color::Triple{0, 0, 0}));
}

TEST(Expr, ConditionComparisonsOverValues) {
    EXPECT_TRUE(comp(num(1), 0, num(1)));
    // Comparison 0 takes the truth flag into account, so true does not equal 1; comparison 5 on
    // the same pair is accordingly true.
    EXPECT_FALSE(comp(truth(true), 0, num(1)));
    EXPECT_TRUE(comp(truth(true), 5, num(1)));
    EXPECT_TRUE(comp(truth(false), 0, truth(false)));
    EXPECT_TRUE(comp(truth(true), 1, num(0.5)));  // ordering reads 1
    EXPECT_TRUE(comp(truth(false), 4, num(0)));
    // 9 is a code without a comparison, and it gives false even for equal operands.
    EXPECT_FALSE(comp(num(1), 9, num(1)));
}

// ---- The compiled program against a plain walk over the document tree -------------------

// Thrown by the walker as the page throws its evaluation errors.
struct Thrown {
    ExprError error;
};

// Wraps a number to a signed 32-bit integer using doubles alone. -2147483649 is below the range,
// so 2^32 is added and it becomes 2147483647; 2147483648 has 2^32 taken off and becomes
// -2147483648; 4294967296 leaves remainder 0.
double refInt32(double v) {
    // Infinities and NaN become 0; std::fmod would turn them into NaN instead.
    if (!std::isfinite(v)) return 0;
    double m = std::fmod(std::trunc(v), 4294967296.0);
    if (m >= 2147483648.0) m -= 4294967296.0;
    if (m < -2147483648.0) m += 4294967296.0;
    return m + 0.0;  // a 32-bit integer has no -0
}

double refMax(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return kNaN;
    // The two zeros compare equal, so the sign bit has to decide: the result is -0 only when both
    // are -0.
    if (a == 0 && b == 0) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}
// Negating both ways carries the zero and NaN rules over: for 0 and -0, refMax sees -0 and 0 and
// returns 0, which is negated to -0.
double refMin(double a, double b) { return -refMax(-a, -b); }

// Declared ahead because walkNumber and walk call each other.
Value walk(const data::PropertyValue& v, TestScope& s);

// Drops the truth flag, which is how arithmetic and ordering come to read true as 1 and false as
// 0.
double walkNumber(const data::PropertyValue& v, TestScope& s) { return walk(v, s).n; }

// Equal bounds, two equal infinities among them, return without a draw. A NaN bound equals
// nothing, so it does draw, and the compiled program has to do the same.
double refRand(double a, double b, TestScope& s) { return a == b ? a : s.emissionRand(a, b); }

// The reference evaluator. It expects a well-formed tree and checks no shapes. Opcodes that skip
// an operand, keep truth flags or take raw names and numbers are handled first; the rest fall
// through to the part that evaluates all operands as numbers.
Value walk(const data::PropertyValue& v, TestScope& s) {
    if (v.isNumber()) return num(v.number());
    const data::PropertyList& l = v.list();
    const int op = int(l[0].number());
    if (op == 13 || op == 14) {
        const Value x = walk(l[1], s);
        const bool falseLike = x.n == 0 || std::isnan(x.n);
        // One test serves both opcodes: 13 returns the left operand when it is false-like, 14 when
        // it is not. For 13 with 0 both sides are true; for 14 with 5 both are false; each returns
        // x without walking the right operand, so its draws do not happen.
        if ((op == 13) == falseLike) return x;
        return walk(l[2], s);
    }
    if (op == 7 || op == 8) {
        const Value x = walk(l[1], s);
        const Value y = walk(l[2], s);
        // The flags must agree as well as the numbers. NaN is unequal to itself, so opcode 8 on
        // two NaNs gives true.
        const bool eq = x.truth == y.truth && x.n == y.n;
        return truth(op == 7 ? eq : !eq);
    }
    if (op == 24) return num(s.p[int(l[1].number())]);
    if (op == 29) return TestScope::find(s.roomVars, l[1].string());
    if (op == 30) return TestScope::find(s.saveVars, l[1].string());
    if (op == 25) {
        const bool player = l[1].number() == 1;
        // Must come before the check for a player, because the last known position can be read
        // when there is none.
        if (player && l[2].isNumber() && (l[2].number() == 1 || l[2].number() == 2))
            return num(l[2].number() == 1 ? s.lastX : s.lastY);
        // Comes before the property check, so [25, 1, 13] without a player raises noObject and not
        // noProperty.
        if (player && !s.player) throw Thrown{ExprError::noObject};
        if (l[2].isString()) return TestScope::find(player ? s.playerVars : s.selfVars, l[2].string());
        const double k = l[2].number();
        // Accepts whole numbers from 1 to 12. It also guards the array indexing below: 0, 2.5 and
        // 13 all throw here.
        if (!(k >= 1 && k <= 12 && k == std::floor(k))) throw Thrown{ExprError::noProperty};
        return num(player ? s.ply[int(k)] : s.self[int(k)]);
    }
    std::vector<double> a;
    // Walks the operands strictly left to right, which fixes the order of the draws. A throw from
    // one operand leaves the later ones unvisited, so they draw nothing.
    for (size_t k = 1; k < l.size(); ++k) a.push_back(walkNumber(l[k], s));
    switch (op) {
        case 0: return num(refRand(a[0], a[1], s));
        case 1: return num(a[0] + a[1]);
        case 2: return num(a[0] - a[1]);
        case 3: return num(a[0] * a[1]);
        case 4: return num(a[0] / a[1]);
        case 5: return num(std::fmod(a[0], a[1]));
        // The C library's pow gives 1 for 1 to the power NaN and for ±1 to an infinite power; the
        // page gives NaN, so those cases are picked out first. A NaN base with exponent 0 still
        // goes to dm::pow and is expected to give 1.
        case 6: return num(std::isnan(a[1]) || (std::isinf(a[1]) && std::fabs(a[0]) == 1) ? kNaN : dm::pow(a[0], a[1]));
        case 9: return truth(a[0] < a[1]);
        case 10: return truth(a[0] <= a[1]);
        case 11: return truth(a[0] > a[1]);
        case 12: return truth(a[0] >= a[1]);
        case 15: return num(double(int64_t(refInt32(a[0])) & int64_t(refInt32(a[1]))));
        case 16: return num(refInt32(double(int64_t(refInt32(a[0])) ^ int64_t(refInt32(a[1])))));
        case 17: return num(refInt32(double(int64_t(refInt32(a[0])) | int64_t(refInt32(a[1])))));
        case 18: {
            // Only the low five bits of the count matter: 33 shifts by 1 and -1 shifts by 31.
            const int64_t shift = int64_t(refInt32(a[1])) & 31;
            // Multiplies by the power of two and wraps afterwards. The product has at most 32
            // significant bits, so the double holds it exactly: 1 * 2^31 = 2147483648 wraps to
            // -2147483648.
            return num(refInt32(refInt32(a[0]) * std::ldexp(1.0, int(shift))));
        }
        case 19: {
            const int64_t shift = int64_t(refInt32(a[1])) & 31;
            // Rounding down makes the division behave as a shift that keeps the sign: -1 shifted
            // by 1 is floor(-0.5) = -1, where truncation would give 0.
            return num(std::floor(refInt32(a[0]) / std::ldexp(1.0, int(shift))));
        }
        case 20: {
            double r = roundHalfUp(a[0]), t = roundHalfUp(a[1]);
            if (t < r) std::swap(r, t);
            // The added 1 makes the upper bound reachable: 1 and 4 draw from [1, 5). With two
            // infinite bounds t + 1 equals r, so nothing is drawn.
            return num(std::floor(refRand(r, t + 1, s)));
        }
        case 31: {
            const double t = std::trunc(a[0]);
            // Written as a negated range so that NaN also gives 0. The truncation comes first, so
            // -0.5 becomes -0, passes, and reads counter 0.
            if (!(t >= 0 && t <= 9999)) return num(0);
            auto it = s.counters.find(int(t));
            return num(it == s.counters.end() ? 0 : it->second);
        }
        case 32: return num(std::fabs(a[0]));
        case 33: return num(std::floor(a[0]));
        case 34: return num(roundHalfUp(a[0]));
        case 35: return num(dm::sinDeg(a[0]));
        case 36: return num(dm::cosDeg(a[0]));
        // Zeros and NaN are returned as they came, which keeps the sign of -0.
        case 37: return num(a[0] > 0 ? 1 : a[0] < 0 ? -1 : a[0]);
        case 38: return num(std::ceil(a[0]));
        case 39: return num(dm::tanDeg(a[0]));
        case 40: return num(dm::log(a[0]));
        case 41: return num(dm::exp(a[0]));
        case 42: return num(dm::asinDeg(a[0]));
        case 43: return num(dm::acosDeg(a[0]));
        case 44: return num(dm::atanDeg(a[0]));
        case 48: return num(refMax(a[0], a[1]));
        case 49: return num(refMin(a[0], a[1]));
        // The lower bound is applied first and the upper one last, so the upper bound wins if the
        // two are crossed.
        case 50: return num(refMin(refMax(a[0], a[1]), a[2]));
        case 51: return num(a[0] + (a[1] - a[0]) * a[2]);
        // A divisor of 0 ends as 0 times an infinity or a NaN, which is NaN in either case.
        case 52: return num(a[1] * std::floor(a[0] / a[1]));
        case 53: return num(dm::atan2Deg(a[0], a[1]));
        case 54: return num(dm::hypot(a[0], a[1]));
        case 55: return num(dir(a[0], a[1]));
    }
    // Reached when TreeMaker offers an opcode that this switch does not handle; the two lists have
    // to be extended together.
    ADD_FAILURE() << "the generator made opcode " << op;
    return num(kNaN);
}

// Random well-formed trees over every opcode, with operands that reach the edges.
struct TreeMaker {
    // Separate from the generators inside the scopes, so evaluating a tree cannot change which
    // trees come next.
    SeededRandom g;
    double unit() { return g.rand(0, 1); }
    // Gives 0 to n - 1, as unit() stays below 1.
    int pick(int n) { return int(unit() * n); }

    double leaf() {
        // Values at which the rules change: signed zeros, halves, right angles, both sides of the
        // 32-bit range, and the last valid counter index with the one after it.
        static const double pool[] = {0, -0.0, 1, -1, 2, 0.5, -0.5, 2.5, -2.5, 3, 7, 30, 45, 90, 180, 270, -90, 360,
                                      1e21, 2147483648.0, -2147483649.0, 4294967301.0, 1e300, -1e-7, 9999, 10000};
        const int k = pick(30);
        // 26 is the length of the pool and must follow it when entries are added or removed. The
        // remaining four picks give whole numbers from -100 to 99 and fractions between -1000 and
        // 1000.
        if (k < 26) return pool[k];
        if (k < 28) return std::floor(unit() * 200 - 100);
        return unit() * 2000 - 1000;
    }

    data::PropertyValue tree(int depth) {
        // Depth 0 must stop at a leaf to end the recursion; above that a quarter of the nodes stop
        // early, which varies the shapes.
        if (depth == 0 || unit() < 0.25) return leaf();
        // The extra entries at the end raise the odds of property reads, equality and the two
        // short-circuit opcodes, where order and truth flags matter most.
        static const int ops[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                  24, 25, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 48, 49, 50,
                                  51, 52, 53, 54, 55, 25, 25, 7, 13, 14};
        const int op = ops[pick(int(std::size(ops)))];
        // "none" is stored in no scope, so it exercises the missing name that reads as NaN.
        static const char* names[] = {"a", "t", "f", "none"};
        data::PropertyList l{double(op)};
        if (op == 24) {
            l.push_back(double(pick(2)));
        } else if (op == 29 || op == 30) {
            l.push_back(names[pick(4)]);
        } else if (op == 25) {
            l.push_back(double(pick(3)));
            // One property read in twenty asks for number 13, which does not exist, so that some
            // trees raise noProperty.
            if (unit() < 0.3) l.push_back(names[pick(4)]);
            else l.push_back(unit() < 0.05 ? 13.0 : double(1 + pick(12)));
        } else {
            // Operand counts by opcode: one for 31 to 44, three for 50 and 51, two for the rest
            // that reach this branch. A wrong count would surface as a compile problem in the test
            // below.
            const int n = (op >= 31 && op <= 44) ? 1 : (op == 50 || op == 51) ? 3 : 2;
            for (int k = 0; k < n; ++k) l.push_back(tree(depth - 1));
        }
        return l;
    }
};

TEST(Expr, CompiledEvaluationMatchesAPlainTreeWalk) {
    // The fixed seed makes all 4000 rounds repeatable, so a failure comes back on the next run.
    TreeMaker maker{SeededRandom{2024}};
    int errors = 0, truths = 0, drew = 0;
    for (int round = 0; round < 4000; ++round) {
        const data::PropertyValue tree = maker.tree(1 + maker.pick(6));
        TestScope base;
        base.rng.seed = uint32_t(maker.unit() * 4294967296.0);
        base.player = maker.unit() < 0.5;
        for (int k = 1; k <= 12; ++k) {
            base.self[k] = maker.leaf();
            base.ply[k] = maker.leaf();
        }
        base.lastX = maker.leaf();
        base.selfVars = {{"a", num(maker.leaf())}, {"t", truth(true)}, {"f", truth(false)}};
        base.playerVars = {{"a", num(maker.leaf())}, {"t", truth(false)}};
        base.roomVars = {{"t", truth(true)}, {"a", num(-3)}};
        base.saveVars = {{"f", truth(false)}, {"a", num(0.25)}};
        base.counters = {{0, 11}, {7, -2}, {9999, 5}};
        // In the other half of the rounds the parameters stay NaN, which sends NaN through opcode
        // 24 into the operators above it.
        if (maker.unit() < 0.5) {
            base.p[0] = double(maker.pick(10));
            base.p[1] = 10;
        }

        ExprProgram program;
        std::vector<std::string> problems;
        const Expr e = program.compile(tree, "t", problems);
        ASSERT_TRUE(problems.empty()) << problems[0];
        // Both sides start from equal copies, seed included, so they can be compared draw for
        // draw.
        TestScope compiled = base, walked = base;
        compiled.program = &program;
        const Value got = program.eval(e, compiled);

        Value want;
        ExprError wantError = ExprError::none;
        try {
            want = walk(tree, walked);
        } catch (const Thrown& t) {
            wantError = t.error;
        }
        std::string text;
        data::appendJson(text, tree);
        // Puts the tree as JSON into any failure message, ready to be tried on its own.
        SCOPED_TRACE(text);
        ASSERT_EQ(int(compiled.fault.error), int(wantError));
        ASSERT_EQ(compiled.draws, walked.draws);
        // Draws and seed are compared even when the round ended in an error: both sides must have
        // stopped at the same point.
        ASSERT_EQ(compiled.rng.seed, walked.rng.seed);
        errors += wantError != ExprError::none;
        drew += walked.draws > 0;
        if (wantError != ExprError::none) continue;
        ASSERT_EQ(got.truth, want.truth);
        // The walker's NaNs may carry any sign bit, depending on the operation and the processor,
        // so its result is made canonical first. The compiled result must already be canonical.
        ASSERT_EQ(hex(got.n), hex(ExprProgram::canonical(want.n)));
        truths += want.truth;
    }
    // The trees reached errors, truth values and draws often enough to mean something.
    EXPECT_GT(errors, 100);
    EXPECT_GT(truths, 200);
    EXPECT_GT(drew, 200);
}

// ---- The recorded table, shared with the wasm build --------------------------------------

const char* kTableName = "expressions.json";

struct Recorded {
    std::string expr;
    uint32_t seed = 1;
};

// The table: {"cases": [{"expr": TEXT, "seed": S, then "text", "bits", "draws" or "error",
// "draws"}, ...]}, one case per line.
std::string recordTable(const std::vector<Recorded>& cases) {
    std::string out = "{\"cases\": [\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const StandaloneEval r = evalStandalone(cases[i].expr, cases[i].seed);
        std::string line = " {\"expr\": ";
        data::appendJsonString(line, data::utf8ToUtf16(cases[i].expr));
        line += ", \"seed\": " + std::to_string(cases[i].seed);
        // With status 0 the text is the printed value; otherwise it is the error message and is
        // stored under another key, which is how readers tell the two kinds of case apart.
        if (r.status == 0) {
            line += ", \"text\": ";
            data::appendJsonString(line, data::utf8ToUtf16(r.text));
            // The bits are kept beside the text because the text can hide a difference: -0 prints
            // as "0" but has the bits 8000000000000000.
            line += ", \"bits\": \"" + hex(r.value.n) + "\"";
        } else {
            line += ", \"status\": " + std::to_string(r.status) + ", \"error\": ";
            data::appendJsonString(line, data::utf8ToUtf16(r.text));
        }
        line += ", \"draws\": " + std::to_string(r.draws) + "}";
        out += line + (i + 1 < cases.size() ? ",\n" : "\n");
    }
    return out + "]}\n";
}

std::vector<Recorded> recordedCases(const rapidjson::Document& d) {
    std::vector<Recorded> out;
    // Takes over just the expression and the seed, so rewriting the table recomputes all results.
    // A new case therefore needs only those two fields before the table is recorded again.
    for (const auto& c : d["cases"].GetArray()) out.push_back({c["expr"].GetString(), c["seed"].GetUint()});
    return out;
}

// Every opcode a case names, at any depth.
void opcodesOf(const data::PropertyValue& v, std::set<int>& seen) {
    // Plain numbers and names carry no opcode, and this test ends the recursion on them.
    if (!v.isList() || v.list().empty() || !v.list()[0].isNumber()) return;
    // Records what is written and not what runs: [13, 0, [0, 0, 1]] adds both 13 and 0, although
    // the inner list is skipped.
    seen.insert(int(v.list()[0].number()));
    for (size_t k = 1; k < v.list().size(); ++k) opcodesOf(v.list()[k], seen);
}

TEST(Expr, RecordedTable) {
    if (const char* w = std::getenv("ZTR_REWRITE_EXPRESSIONS"); w && *w == '1') {
        // The new table is complete in memory before the file is opened for writing, since opening
        // truncates the very file the cases are read from.
        const std::string table = recordTable(recordedCases(test::jsonFixture(kTableName)));
        // The temporary stream closes at the end of this statement, so the read below sees the new
        // contents. Binary mode keeps the line ends the same on all platforms.
        std::ofstream(std::string(ZTR_FIXTURES) + "/" + kTableName, std::ios::binary) << table;
    }
    const rapidjson::Document d = test::jsonFixture(kTableName);
    std::set<int> seen;
    size_t values = 0;
    for (const auto& c : d["cases"].GetArray()) {
        const std::string expr = c["expr"].GetString();
        SCOPED_TRACE(expr);
        const StandaloneEval r = evalStandalone(expr, c["seed"].GetUint());
        // Checked before the two kinds of case part, so cases that end in an error have their
        // draws verified too.
        EXPECT_EQ(r.draws, c["draws"].GetUint());
        if (c.HasMember("error")) {
            EXPECT_EQ(r.status, c["status"].GetInt());
            EXPECT_EQ(r.text, c["error"].GetString());
            continue;
        }
        ++values;
        EXPECT_EQ(r.status, 0) << r.text;
        EXPECT_EQ(r.text, c["text"].GetString());
        EXPECT_EQ(hex(r.value.n), c["bits"].GetString());
        // Error cases never get here, so an opcode that appears in the table just to fail does not
        // count as covered.
        if (r.status == 0) opcodesOf(data::parseValue(expr), seen);
    }
    // Every assigned opcode gives a recorded value somewhere in the table.
    for (int op = 0; op <= 55; ++op) {
        // The gaps in the numbering: these opcodes are not assigned and cannot give a value.
        if ((op >= 21 && op <= 23) || (op >= 26 && op <= 28) || (op >= 45 && op <= 47)) continue;
        EXPECT_TRUE(seen.count(op)) << "no recorded value uses opcode " << op;
    }
    EXPECT_GT(values, 150u);
}

TEST(Expr, StandaloneEvaluationWritesValuesAsThePageDoes) {
    const struct {
        const char* expr;
        const char* text;
    } cases[] = {
        {"-1", "-1"},          {"[3, -1, 0]", "0"},         {"[3, 1e21, 1]", "1e+21"}, {"[3, 1.5, 1e-7]", "1.5e-7"},
        {"[4, 1, 0]", "Infinity"}, {"[4, -1, 0]", "-Infinity"}, {"[4, 0, 0]", "NaN"},     {"[7, 1, 1]", "true"},
        {"[9, 2, 1]", "false"}, {"123456789012345680000", "123456789012345680000"}, {"0.000001", "0.000001"},
        {"[4, 1, 3]", "0.3333333333333333"}, {"5e-324", "5e-324"}, {"[3, 1e-7, -1]", "-1e-7"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"}, {"[2, 0.3, 0.1]", "0.19999999999999998"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        const StandaloneEval r = evalStandalone(c.expr, 1);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.text, c.text);
    }
    const StandaloneEval bad = evalStandalone("[1, 2", 1);
    // Text that is not JSON has a status of its own and does not reach the expression compiler.
    EXPECT_EQ(bad.status, 2);
    // Compares the start of the message only, since what follows it comes from the parser.
    EXPECT_EQ(bad.text.rfind("expression: not valid JSON", 0), 0u) << bad.text;
}

}  // namespace
}  // namespace ztr::script
