// `ztr eval` through the built tool: a value on standard output with status 0, an evaluation
// error on standard error with status 1, input that is not an expression named with its place
// with status 2, and the seed option.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct EvalRun {
    int status;
    std::string out, err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

EvalRun eval(const std::vector<std::string>& args) {
    const fs::path errFile = fs::temp_directory_path() / ("ztr-eval-test-" + std::to_string(::getpid()) + ".err");
    std::string cmd = std::string(ZTR_TOOL) + " eval";
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " 2>" + quoted(errFile.string());
    FILE* p = popen(cmd.c_str(), "r");
    EvalRun r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(errFile, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    r.err = s.str();
    fs::remove(errFile);
    return r;
}

TEST(ToolEval, PrintsValuesErrorsAndMalformedInputWithTheirStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"[1, 2, [3, 3, 4]]"}, 0, "14\n", ""},
        {{"-1"}, 0, "-1\n", ""},  // a negative number is the expression, not an option
        {{"[3, 1.5, 1e-7]"}, 0, "1.5e-7\n", ""},
        {{"[7, [7, 1, 1], 1]"}, 0, "false\n", ""},
        {{"[4, -1, 0]"}, 0, "-Infinity\n", ""},
        {{"[25, 1, 1]"}, 0, "0\n", ""},  // the last known player x of a fresh room
        {{"[25, 0, 13]"}, 1, "", "访问未定义的属性\n"},
        {{"[25, 1, 3]"}, 1, "", "访问不存在的物体\n"},
        {{"[1, 2, [23, 1]]"}, 2, "", "expression at [2]: opcode 23 is not assigned\n"},
        {{"[1, \"a\", 2]"}, 2, "", "expression at [1]: expected a number or an [opcode, operands...] list, found the string \"a\"\n"},
        {{"[25, 0, [1, 1, 1]]"}, 2, "", "expression at [2]: opcode 25 needs a property number or a variable name, found a list\n"},
        {{"[1, 2"}, 2, "", "expression: not valid JSON: Missing a comma or ']' after an array element. (at byte 5)\n"},
        {{"[1, 2]", "--seed", "x"}, 2, "", "ztr eval: --seed needs a whole number from 0 to 4294967295, found \"x\"\n"},
        {{"[1, 2]", "--seed", "4294967296"}, 2, "", "ztr eval: --seed needs a whole number from 0 to 4294967295, found \"4294967296\"\n"},
        {{}, 2, "", "usage: ztr eval EXPRESSION_JSON [--seed S]\n"},
        {{"1", "2"}, 2, "", "usage: ztr eval EXPRESSION_JSON [--seed S]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const EvalRun r = eval(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(ToolEval, TheSeedChoosesTheDraws) {
    // [0, 0, 2^32] reads the next state itself: seed 1 gives 1 * 9301 + 49297, seed 7 gives 7 * 9301 + 49297
    EXPECT_EQ(eval({"[0, 0, 4294967296]"}).out, "58598\n");
    EXPECT_EQ(eval({"--seed", "7", "[0, 0, 4294967296]"}).out, "114404\n");
    EXPECT_EQ(eval({"[0, 0, 4294967296]", "--seed", "7"}).out, "114404\n");
    EXPECT_EQ(eval({"[0, 3, 3]", "--seed", "0"}).out, "3\n");
}

}  // namespace
