// Save slots without a page: the demo's meadow played to past its save point into the in-memory
// save database, and a new Runner continuing from that database where the save was made;
// `ztr run --saves` keeping the slots in a file and `ztr save check` reading one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game_folder.h"
#include "headless_port.h"
#include "pack.h"
#include "port/memory_save_db.h"
#include "runtime/headless_run.h"
#include "runtime/world.h"
#include "tool_run.h"

namespace fs = std::filesystem;
using ztr::test::runZtr;

namespace {

// Passed to `begin` here, while the tool's command lines spell the same room out as `--room 1`;
// the two must change together or the runs no longer compare.
constexpr int kMeadow = 1;
// Step 225 plus 15 more, so by the end of the run the save has been written and its answer
// delivered. It must stay above the step of that key press in the script.
constexpr long kPastTheSave = 240;  // the meadow's script presses S on the save point at step 225
// Both the in-process run and the tool take this count; their hashes can agree only after equally
// many steps.
constexpr long kAfter = 90;         // steps after the continue

// The game is packed once for the whole suite, and the tests share that pack and one temporary
// folder, where they also put their slot files. A test that reuses a file name replaces the
// earlier content.
class Saves : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/ztr-saves-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // `data()` is built from `dir_`, so the folder has to be set before this call.
        ASSERT_EQ(ztr::tool::packGame(ZTR_DEMO_DIR, data()), "");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static std::string data() { return (dir_ / "data").string(); }
    static std::string meadowInput() { return std::string(ZTR_DEMO_DIR) + "/inputs/01-meadow.txt"; }
    // Opening the stream truncates an existing file, which lets the loops below reuse one name per
    // case. The temporary stream closes at the end of its statement, so the text is on disk before
    // the tool starts.
    static std::string file(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that
    // returns a value; the caller then goes on with whatever `text` holds.
    static std::string read(const std::string& path) {
        std::string text;
        EXPECT_TRUE(ztr::tool::readFile(path, text)) << path;
        return text;
    }
    // Loads the packed folder anew on each call, so every run gets a game of its own. The explicit
    // move is needed because a member of a local is not moved implicitly on return.
    static ztr::data::PreparedGame game() {
        ztr::tool::GameFolder folder;
        EXPECT_EQ(ztr::tool::loadGameFolder(data(), false, folder), "");
        return std::move(folder.game);
    }

    static fs::path dir_;
};

fs::path Saves::dir_;

// The save point's save goes to the database; a new Runner on that database continues there with
// everything the save holds, and the run from there is the one `ztr run --room -1 --saves` makes.
TEST_F(Saves, AGameSavedInTheMeadowContinuesFromTheDatabaseWithAllItKept) {
    ztr::MemorySaveDb db;
    ztr::tool::HeadlessPort port;
    port.saveDb = &db;
    // Declared outside the block because it has to outlive the first run, whose world is gone when
    // the second one starts.
    ztr::SaveState saved;
    {
        ztr::HeadlessRun run(game(), port, 1);
        // The port and the run are given the same database, and before `begin`, because entering
        // the meadow already makes a save.
        run.useSaves(&db);
        std::string script;
        ASSERT_TRUE(ztr::tool::readFile(meadowInput(), script));
        run.feed(ztr::parseInputScript(script).events);
        ASSERT_TRUE(run.begin(kMeadow));
        const ztr::World& w = run.runner().world();
        ASSERT_TRUE(w.saveState) << "the meadow's entry saves";
        // Copied as a number: `w` refers to the live world, whose save state is replaced when the
        // save point is used.
        const double entryX = w.saveState->x;
        run.steps(kPastTheSave);
        ASSERT_TRUE(w.saveState);
        ASSERT_NE(w.$p, nullptr) << "alive past the save point";
        EXPECT_GT(w.saveState->x, entryX + 300) << "the save point's save, far right of the start";
        EXPECT_TRUE(db.waiting().empty()) << "every answer delivered";
        ASSERT_EQ(db.ids(), std::vector<std::string>{w.saveId}) << "one slot, written again by the save point";
        const ztr::SaveRead stored = ztr::readSaveState(db.find(w.saveId)->find("d"));
        ASSERT_TRUE(stored.state) << stored.reason;
        EXPECT_TRUE(*stored.state == *w.saveState) << "the slot holds the save state";
        saved = *w.saveState;
    }
    // `r` is not the number `begin` takes: the save holds 11, yet continuing from it below lands
    // in room 1.
    EXPECT_EQ(saved.r, 11);
    ASSERT_TRUE(saved.kept.jp && saved.kept.gd) << "the meadow keeps the jumps and gravity";

    // The slots pass through their JSON text into a file, so the second run here and the tool
    // further down start from the same content.
    const std::string slots = file("meadow.json", db.json());
    ztr::MemorySaveDb again;
    ASSERT_EQ(again.read(read(slots)), "");
    port.saveDb = &again;
    ztr::HeadlessRun run(game(), port, 1);
    run.useSaves(&again);
    ASSERT_TRUE(run.begin(-1));
    const ztr::World& w = run.runner().world();
    EXPECT_EQ(w.room, kMeadow);
    ASSERT_TRUE(w.saveState);
    EXPECT_TRUE(*w.saveState == saved);
    EXPECT_EQ(w.saveId, again.ids().at(0));
    ASSERT_NE(w.$p, nullptr);
    // Where it saved; the start's own step may let it settle onto the ledge.
    EXPECT_EQ(w.$p->x, saved.x);
    EXPECT_NEAR(w.$p->y, saved.y, 1);
    // Dereferencing these kept values relies on the ASSERT above that both are present.
    EXPECT_EQ(w.$p->jp, *saved.kept.jp);
    EXPECT_EQ(w.$p->gd, *saved.kept.gd);
    EXPECT_TRUE(w.VAR.record() == *saved.v);
    EXPECT_EQ(ztr::data::PropertyList(w.ACH.begin(), w.ACH.end()), *saved.a);
    EXPECT_EQ(w.time, saved.time());
    EXPECT_EQ(w.dth, saved.deaths());
    // No keys are fed here and the tool gets no `--input`, so both play these steps without input.
    run.steps(kAfter);
    ASSERT_NE(w.$p, nullptr);
    const std::string hash = ztr::hashText(run.stateHash()) + "\n";

    const auto tool = runZtr("run " + data() + " --room -1 --steps " + std::to_string(kAfter) + " --saves " + slots);
    ASSERT_EQ(tool.status, 0);
    EXPECT_EQ(tool.out, hash);
    // Continuing elsewhere than the save gives another state.
    const auto fresh = runZtr("run " + data() + " --room 1 --steps " + std::to_string(kAfter) + " --saves " + slots);
    EXPECT_NE(fresh.out, hash);
}

TEST_F(Saves, RunWithSavesReadsTheFileBeforeTheStartAndWritesItAfterTheRun) {
    const std::string path = (dir_ / "made.json").string();
    // An earlier file would be read as slots to start from; removing one that does not exist is no
    // error.
    fs::remove(path);
    const std::string args = "run " + data() + " --room 1 --steps " + std::to_string(kPastTheSave) + " --input " + meadowInput();
    const auto made = runZtr(args + " --saves " + path);
    ASSERT_EQ(made.status, 0) << "a missing file is an empty list";
    EXPECT_EQ(made.out, runZtr(args).out) << "the slots change nothing of the play";
    // The same slots the in-process run makes.
    ztr::MemorySaveDb db;
    ztr::tool::HeadlessPort port;
    port.saveDb = &db;
    std::string script;
    ASSERT_TRUE(ztr::tool::readFile(meadowInput(), script));
    ztr::runTrace(game(), port, 1, kMeadow, kPastTheSave, script, false, &db);
    // Compared as text, so the tool's file must match the database's JSON byte for byte.
    EXPECT_EQ(read(path), db.json());
    ztr::MemorySaveDb written;
    ASSERT_EQ(written.read(read(path)), "");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.records()[0]->find("g")->string(), "ztr-demo");

    // Without a save, -1 starts in room 0.
    const std::string none = file("none.json", "[]");
    EXPECT_EQ(runZtr("run " + data() + " --room -1 --steps 5 --saves " + none).out,
              runZtr("run " + data() + " --room 0 --steps 5").out);

    // Files that are not a list of slots are refused and left as they were.
    const std::pair<const char*, const char*> bad[] = {
        {"{\"id\":\"a\"}", "not a JSON list"},
        {"[1]", "slot 0: not a record"},
        {"[{\"id\":\"a\"", "not JSON"},
    };
    // Each pair is the file's text and the start of the reason expected after the file name; more
    // may follow it. Reading the file back shows that a refused run did not write its slots over
    // it.
    for (const auto& [text, why] : bad) {
        SCOPED_TRACE(text);
        const std::string f = file("bad.json", text);
        const auto run = runZtr("run " + data() + " --steps 1 --saves " + f, true);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.out.find("ztr run: " + f + ": " + why), std::string::npos) << run.out;
        EXPECT_EQ(read(f), text);
    }
    const auto folder = runZtr("run " + data() + " --steps 1 --saves " + data(), true);
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.out.find("cannot read"), std::string::npos) << folder.out;

    const auto help = runZtr("run --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--saves FILE"), std::string::npos);
}

// The exit status is 0 when no slot is unusable, 1 when at least one is, and 2 when the file
// cannot be read as a list or is not given.
TEST_F(Saves, SaveCheckSaysOfEachSlotWhetherTheGameCanContinueFromIt) {
    struct Case {
        const char* name;
        const char* slots;
        int status;
        const char* out;
    };
    // The report goes by id, not by place in the file: slots b, a, c come out as a, b, c, and the
    // numeric id 7 comes before a. A dropped field alone does not fail the check: slot a loses
    // `jp` and `a` but stays usable, and the status 1 comes from 7 and b.
    const Case cases[] = {
        {"all usable; a slot without a save state loses nothing",
         R"([{"id":"b","d":{"r":1,"x":0,"y":0}},{"id":"a","d":null},{"id":"c"}])", 0,
         "a no save state\nb usable\nc no save state\n"},
        {"an unusable one fails the check; dropped fields are named under their slot",
         R"([{"id":"a","d":{"r":1,"x":0,"y":0,"jp":"2","a":{}}},{"id":"b","d":{"r":1,"x":"0","y":0}},{"id":7,"d":[]}])", 1,
         "7 unusable: the save state is not an object\n"
         "a usable\n  save state: `jp` is not a number; left out\n  save state: `a` is not a list; left out\n"
         "b unusable: the save state's `x` is not a finite number\n"},
        {"no slots", "[]", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runZtr("save check " + file("check.json", c.slots));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
    }
    const auto bad = runZtr("save check " + file("check.json", "{}"), true);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("not a JSON list"), std::string::npos) << bad.out;
    EXPECT_EQ(runZtr("save check").status, 2);
    EXPECT_EQ(runZtr("save check " + (dir_ / "missing.json").string()).status, 2);
}

}  // namespace
