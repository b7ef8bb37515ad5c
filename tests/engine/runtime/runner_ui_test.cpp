// The Runner's page-facing pieces: achievements, the message board, GUI text panels, the input
// gate while the page has a dialog or the menu open, and the forms of `start`.
#include <gtest/gtest.h>

#include "data/roomcode.h"
#include "data/text.h"
#include "data/sprites.h"
#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"
#include "runtime/transitions.h"

namespace ztr {
namespace {

// Records the Runner's board, notice, panel, sound and timer calls in one list.
class UiPort : public test::RecordingPort {
public:
    void showBoard(const std::string& t) override { log.push_back("showBoard " + t); }
    void closeBoard() override { log.push_back("closeBoard"); }
    void hideBoard() override { log.push_back("hideBoard"); }
    void achievementNotice(const std::string& c, const std::string& n, const std::string& d) override {
        log.push_back("ach " + c + "|" + n + "|" + d);
    }
    void addGuiPanel(int id) override { log.push_back("guiAdd " + std::to_string(id)); }
    void clearGuiPanels() override { log.push_back("guiClear"); }
    void playSound(const std::string& id, double rate, double volume) override {
        log.push_back("play " + id + " " + std::to_string(int(rate)) + " " + std::to_string(int(volume)));
    }
    void stepTimer(double ms) override { log.push_back("timer " + std::to_string(int(ms))); }
    // Only the entries of one kind, in order.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::vector<std::string> log;
};

// Room 0 a title room, room 1 a game room with a player start. Two achievements: "gold" (a
// text id) and 7 (a number id).
data::PreparedGame makeGame() {
    data::GameDocument d;
    d.N = "UI";
    d.v = 10;
    data::ObjectRecord start;
    start.ind = 0;
    d._o = {start};
    d.reindex();
    test::addGameRoomSprites(d);
    d.ACH = {{std::string("gold"), "Gold", "All coins", "G"}, {7.0, "Seven", "Seventh room", "7"}};
    d.R.push_back(test::plainRoom(10, 0, {}));
    d.R.push_back(test::plainRoom(11, 2, {{7, 0, 100, 100, {}}}));
    return data::prepareGame(std::move(d));
}

struct RunnerUiTest : ::testing::Test {
    UiPort port;
    SeededRandom rng{3};
    KeyState keys;
    Runner r{makeGame(), port, rng, keys};
    void SetUp() override {
        ASSERT_TRUE(r.init());
        ASSERT_TRUE(r.ready());
    }
    // One replay entry: a room entry of room 11.
    static data::PropertyList oneEntry() {
        data::PropertyRecord e;
        e.set("r", 11.0);
        e.set("_", data::PropertyList{});
        return {data::PropertyValue(std::move(e))};
    }
};

TEST_F(RunnerUiTest, AchievementsAreAwardedOncePerPlayAndOnlyWhenTheDocumentListsThem) {
    r.start(1);
    port.log.clear();
    struct Case {
        data::PropertyValue id;
        const char* sound;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {std::string("gold"), "coin", {"ach G|Gold|All coins", "play coin 1 100"}},
        {std::string("gold"), "coin", {}},   // already obtained: no notice, no sound
        {std::string("nope"), "coin", {}},   // not in the document
        {std::string("7"), "", {}},          // a text is not the number id
        {7.0, "", {"ach 7|Seven|Seventh room"}},
    };
    for (const Case& c : cases) {
        port.log.clear();
        gAc(r.world(), c.id, c.sound);
        EXPECT_EQ(port.log, c.expected);
    }
    EXPECT_EQ(r.world().ACH, (std::vector<data::PropertyValue>{std::string("gold"), 7.0}));
    // A new play starts with none.
    r.start(1);
    EXPECT_TRUE(r.world().ACH.empty());
    port.log.clear();
    gAc(r.world(), std::string("gold"));
    EXPECT_EQ(port.only("ach"), std::vector<std::string>{"ach G|Gold|All coins"});
}

TEST_F(RunnerUiTest, AReplayAwardsNothing) {
    r.start(0, true, false, oneEntry());
    ASSERT_FALSE(r.world().notReplay());
    port.log.clear();
    gAc(r.world(), std::string("gold"), "coin");
    EXPECT_TRUE(port.log.empty());
    EXPECT_TRUE(r.world().ACH.empty());
}

TEST_F(RunnerUiTest, StartKeepsItsModeRecordingAndReplay) {
    struct Case {
        int room;
        bool memoryOnly, record, replay;
        bool recording;  // a recording (empty) exists afterwards
    };
    const Case cases[] = {
        {0, false, true, false, true},   // end of loading, leaving co-op
        {-1, true, true, false, true},   // leaving a replay that stashed a memory save
        {-1, true, false, false, false}, // joining co-op with a server save
        {0, true, false, false, false},  // joining co-op without one
        {0, true, false, true, false},   // playing a replay
        {0, true, true, true, false},    // a replay never records, even when asked to
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.memoryOnly << " " << c.record << " " << c.replay);
        r.start(1);
        r.start(c.room, c.memoryOnly, c.record, c.replay ? oneEntry() : data::PropertyList{});
        EXPECT_EQ(r.world().memoryOnly, c.memoryOnly);
        EXPECT_EQ(r.world().recording.has_value(), c.recording);
        if (r.world().recording) EXPECT_TRUE(r.world().recording->empty());
        EXPECT_EQ(r.world().notReplay(), !c.replay);
        EXPECT_EQ(r.world().replay.size(), c.replay ? 1u : 0u);
        EXPECT_EQ(r.world().run, 1) << "the step timer runs";
        EXPECT_EQ(r.spd(), 20);
        // Without replay entries (and without saves yet) the start enters room 0 or the room
        // asked for; a replay goes to its entry instead, which enters rooms once replays exist.
        EXPECT_EQ(r.world().room, c.replay ? 1 : 0) << "a replay start enters no room itself";
    }
}

TEST_F(RunnerUiTest, AReplayStartOnlyStartsTheTimerAndAllowsOtherSpeeds) {
    r.start(1);
    port.log.clear();
    r.start(0, true, false, oneEntry(), 0);
    // No first step ran: the timer starts at 20 and nothing else is asked of the page than
    // what `end` and the sounds need.
    EXPECT_EQ(port.only("timer"), (std::vector<std::string>{"timer 0", "timer 20"}));
    // The timer's steps run on until the seek enters a room.
    for (int i = 0; i < 3; ++i) {
        r.main();
        r.draw();
    }
    EXPECT_EQ(r.world().run, 1);
    r.setSpd(5);
    EXPECT_EQ(r.spd(), 5) << "replays run at other speeds";
    r.start(1);
    r.setSpd(5);
    EXPECT_EQ(r.spd(), 20) << "outside a replay the period stays 20";
}

TEST_F(RunnerUiTest, InputGateReleasesBoundKeysWhileADialogOrTheMenuIsOpen) {
    const int jump = keys.keyOf("J");
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        r.start(1);
        keys.keyDown(jump, false, false);
        keys.blocked = blocked;
        r.main();
        // A held key stays held into the next step only while nothing blocks the game.
        EXPECT_EQ(keys.kO[size_t(jump)], !blocked);
        keys.keyUp(jump, false);
        keys.blocked = false;
    }
    // The gate also holds keys pressed while blocked away from every later step.
    r.start(1);
    keys.blocked = true;
    keys.keyDown(jump, false, false);
    r.main();
    keys.blocked = false;
    r.main();
    EXPECT_FALSE(keys.C("J"));
}

TEST_F(RunnerUiTest, GuiPanelsAreReusedWhenFreeAndFreedOnRoomEntry) {
    r.start(1);
    port.log.clear();
    BuiltinObject a(42, 0, 0, 11), b(42, 0, 0, 11);
    GuiPanel& p0 = guP(r.world());
    EXPECT_EQ(p0.id, 0);
    EXPECT_EQ(&guP(r.world()), &p0) << "a free panel is handed out again, not a new one";
    p0.owner = &a;
    GuiPanel& p1 = guP(r.world());
    EXPECT_EQ(p1.id, 1);
    p1.owner = &b;
    p0.owner = nullptr;  // a's text object gave its panel back
    EXPECT_EQ(guP(r.world()).id, 0);
    EXPECT_EQ(port.only("gui"), (std::vector<std::string>{"guiAdd 0", "guiAdd 1"}));
    EXPECT_EQ(p1.owner, &b) << "references stay valid as panels are added";
    // Room entry: the owners are gone with the room; the page empties and hides the panels.
    roomTo(r.world(), 1);
    EXPECT_EQ(port.only("gui").back(), "guiClear");
    EXPECT_EQ(guP(r.world()).id, 0);
    EXPECT_EQ(r.world().panels.size(), 2u);
}

TEST_F(RunnerUiTest, BoardIsShownClosedAndHiddenAtRoomEntryAndEnd) {
    r.start(1);
    port.log.clear();
    showBoard(r.world(), "Hello\nthere");
    closeBoard(r.world());
    roomTo(r.world(), 1);
    r.end();
    EXPECT_EQ(port.only("showBoard"), std::vector<std::string>{"showBoard Hello\nthere"});
    EXPECT_EQ(port.only("closeBoard").size(), 1u);
    EXPECT_EQ(port.only("hideBoard").size(), 2u) << "room entry and end hide it at once";
}

}  // namespace
}  // namespace ztr
