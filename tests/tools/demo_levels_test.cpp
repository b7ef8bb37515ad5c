// The demo's rooms can be played through: each script in demo/inputs, run headless on the packed
// demo with `ztr run --input --trace`, takes the player into the room's warp and on to the room
// the warp leads to.
//
// The trace has no room number, so the room change is read from the player's rows: the first
// row where the player is gone or stands further from the row before than any move covers in one
// step. The run counts as finished only when (1) the player is alive in every row before that one,
// (2) in the row before it the player's box touches one of the room's warps (read from the packed
// game, not written here), and (3) every row from it on shows the player standing at the start of
// the room that warp leads to. A death (rows without a player), a jump into the wrong place or a
// run that stalls short of the warp fails one of the three.
//
// The end room counts clears in `$clears`, played through the motion room, the challenge room
// (where R starts the room again) and the end room, read from the running game's variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "game_folder.h"
#include "headless_port.h"
#include "pack.h"
#include "runtime/headless_run.h"
#include "runtime/world.h"
#include "tool_run.h"

namespace fs = std::filesystem;
using ztr::test::runZtr;

namespace {

// A trace row: the player's position, or none while there is no live player.
using Row = std::optional<std::pair<double, double>>;

// The rows of `ztr run --trace` output; the hash line after them is left out.
std::vector<Row> traceRows(const std::string& out) {
    std::vector<Row> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '{') continue;
        rapidjson::Document d;
        d.Parse(line.c_str());
        EXPECT_FALSE(d.HasParseError()) << line;
        if (d.HasParseError()) return rows;
        EXPECT_EQ(d["step"].GetInt64(), long(rows.size())) << line;
        if (d.HasMember("player")) rows.emplace_back();
        else rows.emplace_back(std::make_pair(d["x"].GetDouble(), d["y"].GetDouble()));
    }
    return rows;
}

// What the run needs to know of a room, from the packed game: its warps (position, target room
// index) and the player's start, if it has one.
struct Warp {
    double x, y;
    size_t target;
};
struct RoomFacts {
    std::vector<Warp> warps;
    std::optional<std::pair<double, double>> start;
};

RoomFacts roomFacts(const ztr::tool::GameFolder& folder, size_t index) {
    const auto& doc = folder.game.doc;
    RoomFacts f;
    for (const auto& inst : folder.game.rooms.at(index)) {
        if (!inst.known()) continue;
        const auto kind = doc._o.at(size_t(inst.cid)).ind;
        if (kind == 0) {
            // the player starts at the marker plus (17, 23) with gravity down, as the demo has it
            f.start = std::make_pair(inst.x + 17, inst.y + 23);
        } else if (kind == 1) {
            // warps: 1 the next room, 0 this one, any other number the room of that id
            const auto* wr = inst.add.find("wr");
            const double target = wr && wr->isNumber() ? wr->number() : 0;
            size_t to = index;
            if (target == 1) {
                to = index + 1;
            } else if (target != 0) {
                for (size_t r = 0; r < doc.R.size(); ++r)
                    if (doc.R[r].id == target) to = r;
            }
            f.warps.push_back({inst.x, inst.y, to});
        }
    }
    return f;
}

// The player's box is 11 by 21 about its origin (5 left, 6 right, 12 up, 9 down); the demo's
// warp picture is one 32-pixel cell with its origin at the top left. Boxes touch when they
// overlap.
bool touches(const std::pair<double, double>& p, const Warp& w) {
    const double L = std::round(p.first - 5), R = std::round(p.first + 6);
    const double T = std::round(p.second - 12), B = std::round(p.second + 9);
    return L < w.x + 32 && R > w.x && T < w.y + 32 && B > w.y;
}

// One script of demo/inputs (named after its room's file) and how many steps to run it: enough
// for the warp's fade and a few steps in the room after it.
struct Level {
    const char* room;
    long steps;
};
const Level kLevels[] = {
    {"01-meadow", 480},
    {"02-lake", 460},
    {"03-spikes", 660},
    {"03b-motion", 320},
    {"03c-challenge", 320},
    {"04-end", 320},
};

class DemoLevels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/ztr-demo-levels-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(ztr::tool::packGame(ZTR_DEMO_DIR, (dir_ / "data").string()), "");
        ASSERT_EQ(ztr::tool::loadGameFolder((dir_ / "data").string(), false, folder_), "");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Rooms are ordered by their file names, so a room's index is its file's place among them.
    static size_t roomIndex(const std::string& name) {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(fs::path(ZTR_DEMO_DIR) / "rooms"))
            if (e.path().extension() == ".json") files.push_back(e.path().stem().string());
        std::sort(files.begin(), files.end());
        return size_t(std::find(files.begin(), files.end(), name) - files.begin());
    }

    static void play(const Level& l);
    static std::string script(const std::string& room) {
        std::string text;
        EXPECT_TRUE(ztr::tool::readFile((fs::path(ZTR_DEMO_DIR) / "inputs" / (room + ".txt")).string(), text)) << room;
        return text;
    }

    static fs::path dir_;
    static ztr::tool::GameFolder folder_;
};

fs::path DemoLevels::dir_;
ztr::tool::GameFolder DemoLevels::folder_;

TEST_F(DemoLevels, EveryScriptIsInTheTable) {
    std::set<std::string> listed, found;
    for (const Level& l : kLevels) listed.insert(std::string(l.room) + ".txt");
    for (const auto& e : fs::directory_iterator(fs::path(ZTR_DEMO_DIR) / "inputs")) found.insert(e.path().filename().string());
    EXPECT_EQ(found, listed);
}

// One level: its script's run, checked as the top of the file says (assertions end this level only).
void DemoLevels::play(const Level& l) {
    const size_t index = roomIndex(l.room);
    ASSERT_LT(index, folder_.game.doc.R.size());
    const RoomFacts here = roomFacts(folder_, index);
    ASSERT_FALSE(here.warps.empty());

    const std::string input = (fs::path(ZTR_DEMO_DIR) / "inputs" / (std::string(l.room) + ".txt")).string();
    const auto run = runZtr("run " + (dir_ / "data").string() + " --room " + std::to_string(index) + " --steps " +
                            std::to_string(l.steps) + " --input " + input + " --trace");
    ASSERT_EQ(run.status, 0);
    const std::vector<Row> rows = traceRows(run.out);
    ASSERT_EQ(rows.size(), size_t(l.steps));

    // The first row of another room: the player gone, or further than 32 pixels away.
    size_t change = 0;
    while (change < rows.size() && rows[change] &&
           (change == 0 || std::hypot(rows[change]->first - rows[change - 1]->first,
                                      rows[change]->second - rows[change - 1]->second) <= 32))
        ++change;
    ASSERT_GT(change, 0u) << "the player is there at the start";
    ASSERT_LT(change, rows.size()) << "the run never left the room; last at (" << rows.back()->first << ", "
                                   << rows.back()->second << ")";

    const auto& last = *rows[change - 1];
    const auto warp = std::find_if(here.warps.begin(), here.warps.end(), [&](const Warp& w) { return touches(last, w); });
    ASSERT_TRUE(warp != here.warps.end()) << "step " << change << ": the room changed with the player at ("
                                          << last.first << ", " << last.second << "), at no warp";

    const RoomFacts there = roomFacts(folder_, warp->target);
    for (size_t k = change; k < rows.size(); ++k) {
        if (!there.start) {
            EXPECT_FALSE(rows[k]) << "step " << k << ": the room the warp leads to has no player";
            continue;
        }
        ASSERT_TRUE(rows[k]) << "step " << k << ": the player died after the warp";
        EXPECT_NEAR(rows[k]->first, there.start->first, 1) << "step " << k;
        EXPECT_NEAR(rows[k]->second, there.start->second, 1) << "step " << k;
    }
}

TEST_F(DemoLevels, EachScriptReachesItsWarpAndTheRoomItLeadsTo) {
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.room);
        play(l);
    }
}

// A whole play from the motion room (where the start saves) to the end, twice, by the rooms'
// own scripts; between them the retries a player would try. Entering the end room raises
// `$clears` by one; a retry keeps it (a `$` variable), and entering the end room again from a
// save made there (a retry, or the title's continue) does not count the same clear twice. The
// challenge room saves nothing: dying there and pressing R starts it again, the save still in the
// motion room.
TEST_F(DemoLevels, TheEndRoomCountsEachClearOnceAndRetriesKeepTheCount) {
    ztr::tool::GameFolder folder;
    ASSERT_EQ(ztr::tool::loadGameFolder((dir_ / "data").string(), false, folder), "");
    const int motion = int(roomIndex("03b-motion")), challenge = int(roomIndex("03c-challenge")),
              end = int(roomIndex("04-end"));
    ASSERT_EQ(folder.game.doc.R.at(size_t(challenge)).type, 4);
    ASSERT_EQ(folder.game.doc.R.at(size_t(end)).type, 1);
    ztr::tool::HeadlessPort port;
    ztr::HeadlessRun run(std::move(folder.game), port, 1);
    ASSERT_TRUE(run.begin(motion));
    const ztr::World& w = run.runner().world();

    const auto clears = [&] {
        const auto* v = w.VAR.find("$clears");
        return v && v->isNumber() ? v->number() : -1;
    };
    // Plays `events` from the next step until the game is in `room` (at most `limit` steps).
    const auto playInto = [&](const std::string& events, int room, long limit) {
        run.feed(ztr::parseInputScript(events).events);
        for (long k = 0; k < limit && w.room != room; ++k) run.steps(1);
        return w.room == room;
    };
    // Plays `events` for `count` steps.
    const auto play = [&](const std::string& events, long count) {
        run.feed(ztr::parseInputScript(events).events);
        run.steps(count);
    };
    const auto atStart = [&] { return w.$p && std::abs(w.$p->x - 81) <= 1 && std::abs(w.$p->y - 535) <= 1; };
    const std::string retry = "0 r down\n1 r up\n";

    ASSERT_TRUE(playInto(script("03b-motion"), challenge, 320));
    // A full jump under the hanging spikes kills; R brings the player back to the room's start.
    play("0 R down\n55 J down\n80 J up\n80 R up\n", 100);
    ASSERT_EQ(w.$p, nullptr) << "the full jump touched the spikes";
    play(retry, 10);
    EXPECT_EQ(w.room, challenge);
    EXPECT_TRUE(atStart());
    EXPECT_EQ(clears(), 0);

    ASSERT_TRUE(playInto(script("03c-challenge"), end, 320));
    play("", 5);
    EXPECT_EQ(clears(), 1) << "entering the end room counts a clear";

    // A retry at the end goes back to the save in the motion room and keeps the count.
    play(retry, 60);
    EXPECT_EQ(w.room, motion);
    EXPECT_EQ(clears(), 1);

    ASSERT_TRUE(playInto(script("03b-motion"), challenge, 320));
    ASSERT_TRUE(playInto(script("03c-challenge"), end, 320));
    play("", 5);
    EXPECT_EQ(clears(), 2) << "the end reached again is a second clear";

    // Saved at the end room's save point, a retry enters the end room again: no new clear.
    play("0 R down\n72 R up\n80 s down\n81 s up\n", 100);
    ASSERT_NE(w.$p, nullptr);
    const double savedX = w.$p->x;
    play(retry, 60);
    EXPECT_EQ(w.room, end);
    ASSERT_NE(w.$p, nullptr);
    EXPECT_NEAR(w.$p->x, savedX, 1) << "back at the save point";
    EXPECT_EQ(clears(), 2);

    // The end room's warp leads to the title, which sets the variables back; S there continues
    // from the save at the end, with the count it had and no clear added.
    ASSERT_TRUE(playInto("0 R down\n", 0, 300));
    EXPECT_EQ(clears(), 0);
    ASSERT_TRUE(playInto("5 s down\n6 s up\n", end, 200));
    play("", 5);
    EXPECT_EQ(clears(), 2);
}

}  // namespace
