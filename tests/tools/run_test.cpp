// `ztr run` through the built tool with input scripts and the trace: bad lines are named, the
// trace has a row per step before the hash, and scripted keys reach the game as the page's key
// events would (tests/fixtures/games/keys counts J taps and held steps into its Counters).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "pack.h"
#include "tool_run.h"

namespace fs = std::filesystem;
using ztr::test::runZtr;
using ztr::test::ToolRun;

namespace {

class ZtrRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/ztr-run-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(ztr::tool::packGame(ZTR_FIXTURES "/games/keys", (dir_ / "keys").string()), "");
        ASSERT_EQ(ztr::tool::packGame(ZTR_DEMO_DIR, (dir_ / "demo").string()), "");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // An input file holding `text`.
    static std::string input(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static std::string keys() { return (dir_ / "keys").string(); }
    static std::string demo() { return (dir_ / "demo").string(); }

    static fs::path dir_;
};

fs::path ZtrRun::dir_;

TEST_F(ZtrRun, EachKindOfBadInputLineExitsTwoNamingFileAndLine) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"0 J down\n# fine so far\n\n4 J\n", 4},  // too few fields
        {"0 J down up\n", 1},                     // too many
        {"1 J down\n-2 J up\n", 2},               // a step below 0
        {"2.5 J down\n", 1},                      // not whole
        {"0 J down\n0 Q down\n", 2},              // no such action
        {"0 J press\n", 1},                       // neither down nor up
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = input("bad" + std::to_string(k++), c.text);
        const ToolRun r = runZtr("run " + keys() + " --steps 5 --input " + file, true);
        EXPECT_EQ(r.status, 2);
        const std::string head = "ztr run: " + file + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line, no hash: " << r.out;
    }
    const ToolRun missing = runZtr("run " + keys() + " --input " + (dir_ / "absent").string(), true);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "ztr run: cannot read " + (dir_ / "absent").string() + "\n");
    EXPECT_EQ(runZtr("run " + keys() + " --input " + dir_.string(), true).status, 2) << "a folder";
    EXPECT_EQ(runZtr("run " + keys() + " --input", true).status, 2);
}

TEST_F(ZtrRun, TraceRowsPerStepThenTheSameHash) {
    // No player in the keys room: a null row per step.
    const std::string hash = runZtr("run " + keys() + " --steps 3").out;
    ASSERT_TRUE(std::regex_match(hash, std::regex("[0-9a-f]{16}\n"))) << hash;
    EXPECT_EQ(runZtr("run " + keys() + " --steps 3 --trace").out,
              "{\"step\":0,\"player\":null}\n{\"step\":1,\"player\":null}\n{\"step\":2,\"player\":null}\n" + hash);
    EXPECT_EQ(runZtr("run " + keys() + " --steps 0 --trace").out, runZtr("run " + keys() + " --steps 0").out);
    // The demo's first game room has one: its place and speed in each row.
    const std::string file = input("walk", "0 R down\n20 R up\n25 J down\n30 J up\n");
    const std::string args = "run " + demo() + " --room 1 --steps 40 --seed 3 --input " + file;
    const std::string traced = runZtr(args + " --trace").out;
    const std::string num = "-?(0|[1-9][0-9]*)(\\.[0-9]+)?(e[-+][0-9]+)?";
    const std::regex row("\\{\"step\":([0-9]+),\"x\":" + num + ",\"y\":" + num + ",\"h_\":" + num + ",\"v_\":" + num + "\\}");
    size_t at = 0;
    for (int k = 0; k < 40; ++k) {
        const size_t end = traced.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "row " << k;
        std::smatch m;
        const std::string line = traced.substr(at, end - at);
        ASSERT_TRUE(std::regex_match(line, m, row)) << line;
        EXPECT_EQ(m[1], std::to_string(k));
        at = end + 1;
    }
    EXPECT_EQ(traced.substr(at), runZtr(args).out) << "the hash comes last and the trace does not change it";
}

// Counter 1 grows in a step where J was both pressed and released, Counter 2 in each step J is
// held or pressed; the state hash sees both.
TEST_F(ZtrRun, ScriptedKeysArriveBeforeTheirStep) {
    auto run = [&](const std::string& name, const std::string& text) {
        const ToolRun r = runZtr("run " + keys() + " --steps 10 --input " + input(name, text));
        EXPECT_EQ(r.status, 0) << text;
        return r.out;
    };
    const std::string none = run("none", "");
    const std::string tap = run("tap", "3 J down\n3 J up\n");
    const std::string split = run("split", "3 J down\n4 J up\n");
    EXPECT_NE(tap, none);
    EXPECT_NE(split, none);
    EXPECT_NE(tap, split) << "a down and an up in one step: pressed and released in that step";
    EXPECT_EQ(run("tap-last", "9 J down\n9 J up\n"), tap) << "the last step gets its events";
    EXPECT_EQ(run("too-late", "10 J down\n10 J up\n11 J down\n"), none) << "a step at or after K never comes";
    // Lines in any step order; one step's in file order (up then down leaves J held).
    const std::string held = run("held", "3 J down\n9 J up\n");
    EXPECT_EQ(run("held-shuffled", "9 J up\n3 J down\n"), held);
    EXPECT_NE(held, none);
    const std::string upDown = run("up-down", "5 R down\n3 J up\n3 J down\n");
    EXPECT_EQ(run("up-down-sorted", "3 J up\n3 J down\n5 R down\n"), upDown);
    EXPECT_NE(upDown, tap);
}

}  // namespace
