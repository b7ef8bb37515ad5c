// Golden state hashes: the demo's rooms and the runner benchmark's room, run headless, end in
// the hashes recorded in tests/fixtures/golden_hashes.txt (the page's build is held to the same
// file by tests/e2e/runner.test.js).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_folder.h"
#include "pack.h"
#include "port/quiet_port.h"
#include "runner_scene.h"
#include "runtime/headless_run.h"

namespace {

// One line of the fixture file: five fields split by white space, in the order they are declared
// here.
struct Golden {
    std::string game;
    int room = 0;
    long steps = 0;
    uint32_t seed = 0;
    std::string hash;
};

// Blank lines and lines starting with # are skipped. A malformed line is reported with EXPECT,
// because ASSERT cannot be used in a function that returns a value, and reading goes on with the
// next line.
std::vector<Golden> goldenLines() {
    std::ifstream in(ZTR_FIXTURES "/golden_hashes.txt");
    std::vector<Golden> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        Golden g;
        f >> g.game >> g.room >> g.steps >> g.seed >> g.hash;
        EXPECT_FALSE(f.fail()) << "malformed line: " << line;
        out.push_back(g);
    }
    return out;
}

TEST(GoldenHashes, EveryRecordedRunEndsInItsHash) {
    const auto lines = goldenLines();
    // An unreadable fixture file yields no lines, and the loop below would then pass without
    // running anything.
    ASSERT_GE(lines.size(), 6u);
    char tmpl[] = "/tmp/ztr-golden-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    // The demo is packed once, and every demo line loads from this one output.
    ASSERT_EQ(ztr::tool::packGame(ZTR_DEMO_DIR, (dir / "data").string()), "");
    for (const Golden& g : lines) {
        SCOPED_TRACE(g.game + " room " + std::to_string(g.room) + ", " + std::to_string(g.steps) + " steps, seed " +
                     std::to_string(g.seed));
        ztr::data::PreparedGame game;
        if (g.game == "bench") {
            game = ztr::bench::runnerStressGame();
        } else {
            ASSERT_EQ(g.game, "demo");
            // Loaded afresh for each line, because the run takes the prepared game over by move
            // and leaves nothing to reuse.
            ztr::tool::GameFolder folder;
            ASSERT_EQ(ztr::tool::loadGameFolder((dir / "data").string(), false, folder), "");
            game = std::move(folder.game);
        }
        // A new port for each run, so no run sees what an earlier one did to it.
        ztr::QuietPort port;
        EXPECT_EQ(ztr::hashText(ztr::runHeadless(std::move(game), port, g.seed, g.room, g.steps)), g.hash);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
