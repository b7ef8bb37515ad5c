// Saves in memory: saving and loading the save state, retry by key and by transition, new game
// with its confirmation, load game, the first room's save, arrival saves, save points, the
// memory save of memory-only mode and the title's 3.05 starter.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/roomcode.h"
#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"
#include "runtime/save_point.h"
#include "runtime/saves.h"
#include "runtime/transitions.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyRecord;
using data::PropertyValue;

PropertyRecord rec(std::initializer_list<std::pair<const char*, PropertyValue>> kv) {
    PropertyRecord r;
    for (const auto& [k, v] : kv) r.set(k, v);
    return r;
}

// Room index -> what it is. Each game room has a start marker at (100, 100): start (117, 123).
enum : int { kTitle = 0, kMeadow = 1, kLake = 2, kNoRetry = 3, kTrial = 4, kEnd = 5 };

// 0 a title (id 10) whose starter runs 3.05 on J (new game) and S (load game); 1 and 2 rooms of
// type 2 (ids 11, 12); 3 a room of type 2 that forbids the retry key, whose id is 1; 4 a room of
// type 4 (id 14); 5 a room of type 1 (id 15), the last. `ply`: every game room's player
// settings. Save variables `$kept` and `plain`, both 1; one achievement, 1.
data::PreparedGame makeGame(double version = 10, PropertyRecord ply = {}, bool wholePixels = false) {
    data::GameDocument d;
    d.N = "Saves";
    d.v = version;
    d.F = wholePixels;
    data::ObjectRecord start;
    start.ind = 0;
    data::ObjectRecord starter;
    starter.ind = 9;
    const auto on = [](const char* key, double load) {
        return PropertyList{0.04, 0.0, PropertyList{PropertyList{9.01, 0.0, key}},
                            PropertyList{PropertyList{3.05, load, PropertyList{1.0}}}};
    };
    starter.add.set("trg", PropertyList{PropertyList{1.0, PropertyList{on("J", 0), on("s", 1)}}});
    d._o = {start, starter};
    d.reindex();
    test::addGameRoomSprites(d);
    d.VAR = rec({{"$kept", 1.0}, {"plain", 1.0}});
    d.ACH = {{1.0, "One", "The first", "1"}};
    const auto room = [&ply](double id, int type) {
        data::RoomRecord r = test::plainRoom(id, type, {{1, 0, 100, 100, {}}});
        if (!ply.empty()) r.bobj.emplace_back("ply", ply);
        return r;
    };
    d.R.push_back(test::plainRoom(10, 0, {{0, 1, 0, 0, {}}}));
    d.R.push_back(room(11, 2));
    d.R.push_back(room(12, 2));
    d.R.push_back(room(1, 2));
    d.R.back().cR = false;
    d.R.push_back(room(14, 4));
    d.R.push_back(room(15, 1));
    return data::prepareGame(std::move(d));
}

struct Fixture {
    test::RecordingPort port;
    SeededRandom rng{1};
    KeyState keys;
    Runner r;
    World& w;
    explicit Fixture(data::PreparedGame game) : r(std::move(game), port, rng, keys), w(r.world()) {
        EXPECT_TRUE(r.init());
        EXPECT_TRUE(r.ready());
    }
    Fixture() : Fixture(makeGame()) {}
    // One step with the action's key pressed in it.
    void press(const char* action) {
        const int code = keys.keyOf(action);
        keys.keyDown(code, false, false);
        r.main();
        keys.keyUp(code, false);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) r.main();
    }
    // The save state as a slot stores it.
    PropertyRecord stored() const { return w.saveState ? data::parseValue(writeSaveState(*w.saveState)).record() : PropertyRecord{}; }
    double saved(const char* key) const {
        const PropertyRecord s = stored();
        const PropertyValue* v = s.find(key);
        return v && v->isNumber() ? v->number() : -999;
    }
    size_t asked() const { return size_t(std::count(port.calls.begin(), port.calls.end(), "askChoice 91 92 93 1")); }
};

TEST(Saves, LoadRestoresTheRoomThePlaceTheFlaggedPlayerStateAndTheVariables) {
    struct Case {
        const char* name;
        double version;
        PropertyRecord ply;
        bool wholePixels;
        double x, y;                  // where the loaded player stands
        double jp, gd, mh, nh, dk;    // its values
        std::vector<const char*> in;  // keys of the player's values the save holds
    };
    const Case cases[] = {
        {"current keys by the save flags", 10, rec({{"sj", 1.0}, {"sg", 0.0}, {"sm", 1.0}, {"sn", 1.0}, {"sd", 0.0}}),
         false, 10.5, 20.25, 5, 270, 4, 3, 0, {"jp", "mh", "nh"}},
        {"whole pixels: halves upward", 10, rec({{"sj", 0.0}, {"sg", 1.0}, {"sm", 0.0}, {"sn", 0.0}, {"sd", 1.0}}),
         true, 11, 20, 2, 90, 1, 1, 1, {"gd", "dk"}},
        {"older keys", 2, rec({{"sJump", 1.0}, {"sGravDir", 1.0}, {"sDk", 0.0}}), false, 10.5, 20.25, 5, 90, 1, 1, 0,
         {"$j", "$g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(makeGame(c.version, c.ply, c.wholePixels));
        f.r.start(kMeadow);
        Player* p = f.w.$p;
        ASSERT_NE(p, nullptr);
        p->jp = 5, p->gd = 90, p->mh = 4, p->nh = 3, p->dk = 1;
        f.w.plyX = 10.5, f.w.plyY = 20.25;
        sVR(f.w, "kept", 3.0);
        sVR(f.w, "plain", 3.0);
        save(f.w, true);
        for (const char* key : {"jp", "gd", "mh", "nh", "dk", "$j", "$g", "$d"})
            EXPECT_EQ(f.stored().find(key) != nullptr,
                      std::find_if(c.in.begin(), c.in.end(), [key](const char* k) { return std::string(k) == key; }) != c.in.end())
                << key;
        // Elsewhere, changed: the load brings all of it back.
        sVR(f.w, "kept", 5.0);
        sVR(f.w, "plain", 7.0);
        roomTo(f.w, kLake);
        f.w.$p->jp = 1;
        ASSERT_TRUE(load(f.w));
        EXPECT_EQ(f.w.room, kMeadow);
        p = f.w.$p;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->x, c.x);
        EXPECT_EQ(p->y, c.y);
        EXPECT_EQ(p->jp, c.jp);
        EXPECT_EQ(p->gd, c.gd);
        EXPECT_EQ(p->mh, c.mh);
        EXPECT_EQ(p->nh, c.nh);
        EXPECT_EQ(p->dk, c.dk);
        EXPECT_EQ(gVR(f.w, "kept")->number(), 3) << "a load takes the saved values, persistent ones too";
        EXPECT_EQ(gVR(f.w, "plain")->number(), 3);
        if (c.version < 3) {
            // Older documents carry nothing: the next room's start takes the saved gravity (up),
            // shifted 14 up for it.
            roomTo(f.w, kLake);
            EXPECT_EQ(f.w.$p->gd, 90);
            EXPECT_EQ(f.w.$p->y, 109);
        }
    }
}

TEST(Saves, TheRetryKeyGoesBackToTheSaveWhereTheRoomAllowsIt) {
    struct Case {
        const char* name;
        int start;     // the room the start enters (its first room saves)
        int then;      // the room entered next (-1: none), which does not save
        int room;      // where the player is after "r"
        bool back;     // and back at the start (117), or left where it was moved to
    };
    const Case cases[] = {
        {"with a save", kMeadow, -1, kMeadow, true},
        {"the save is another room's", kMeadow, kLake, kMeadow, true},
        {"the room forbids the key", kNoRetry, -1, kNoRetry, false},
        {"no save state", kTitle, kLake, kLake, false},
        {"a room of type 4 is entered again", kMeadow, kTrial, kTrial, true},
        {"a room of type 4 without a save too", kTrial, -1, kTrial, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.r.start(c.start);
        if (c.then >= 0) roomTo(f.w, c.then);
        ASSERT_NE(f.w.$p, nullptr);
        f.w.$p->x = 300;
        f.press("r");
        EXPECT_EQ(f.w.room, c.room);
        ASSERT_NE(f.w.$p, nullptr);
        EXPECT_EQ(f.w.$p->x, c.back ? 117 : 300);
    }
}

TEST(Saves, ARetryKeepsPersistentVariablesAchievementsTimeAndDeaths) {
    Fixture f;
    f.r.start(kMeadow);  // the first room saves: `$kept` and `plain` are 1
    sVR(f.w, "kept", 5.0);
    sVR(f.w, "plain", 5.0);
    gAc(f.w, 1.0);
    addDth(f.w);
    f.w.time = 1234;
    ASSERT_TRUE(retry(f.w));
    EXPECT_EQ(gVR(f.w, "kept")->number(), 5) << "persistent";
    EXPECT_EQ(gVR(f.w, "plain")->number(), 1) << "back to its saved value";
    EXPECT_EQ(f.w.ACH, std::vector<PropertyValue>{1.0});
    EXPECT_EQ(f.w.dth, 1);
    EXPECT_EQ(f.w.time, 1234);
    EXPECT_EQ(f.saved("d"), 1) << "the save took the counters";
    EXPECT_EQ(f.saved("t"), 1234);
}

TEST(Saves, SavePointsSaveInGameRoomsOnlyAndADeadPlayerRetriesThere) {
    Fixture f;
    f.r.start(kMeadow);
    BuiltinObject point(2, 200, 250, 6);
    f.w.plyX = 200, f.w.plyY = 250;
    ASSERT_TRUE(activateSavePoint(f.w, point));
    EXPECT_EQ(f.saved("r"), 11);
    EXPECT_EQ(f.saved("x"), 200);
    EXPECT_EQ(f.saved("y"), 250);
    // The player dies where it stood; its last position stays known.
    addDth(f.w);
    f.w.playerHost->gone();
    ASSERT_EQ(f.w.$p, nullptr);
    f.press("r");
    ASSERT_NE(f.w.$p, nullptr) << "a new player";
    EXPECT_EQ(f.w.$p->x, 200);
    EXPECT_EQ(f.w.dth, 1);
    // A save point in a room of type 4 (or a title) changes nothing.
    roomTo(f.w, kTrial);
    BuiltinObject trial(2, 40, 40, 6);
    f.w.plyX = f.w.plyY = 40;
    EXPECT_TRUE(activateSavePoint(f.w, trial)) << "it still turns";
    roomTo(f.w, kTitle);
    save(f.w, true);
    EXPECT_EQ(f.saved("r"), 11);
    EXPECT_EQ(f.saved("x"), 200);
}

TEST(Saves, ANewGameAsksFirstWhenASaveExists) {
    Fixture f;
    // Without a save state it starts at once, and the next room saves as it is entered.
    f.r.start(kTitle);
    EXPECT_FALSE(f.w.saveState);
    newGame(f.w, PropertyList{1.0});
    f.r.main();
    EXPECT_EQ(f.w.room, kMeadow);
    EXPECT_TRUE(f.w.inGame);
    EXPECT_EQ(f.saved("r"), 11);
    EXPECT_EQ(f.asked(), 0u);
    // With one: the question, once however often the game asks; cancelled or closed without a
    // choice, the player moves again and nothing else happens.
    roomTo(f.w, kLake);
    addDth(f.w);
    sVR(f.w, "plain", 9.0);
    for (int answer : {2, -1}) {
        newGame(f.w, PropertyList{1.0});
        newGame(f.w, PropertyList{1.0});
        ASSERT_NE(f.w.$p, nullptr);
        EXPECT_TRUE(f.w.$p->fz);
        answerNewGame(f.w, answer);
        EXPECT_FALSE(f.w.$p->fz);
        EXPECT_EQ(f.w.trans.countdown, -1);
        EXPECT_EQ(f.saved("r"), 11);
    }
    EXPECT_EQ(f.asked(), 2u);
    // Either game button starts it: counters and save state anew, the variables kept.
    newGame(f.w, PropertyList{1.0});
    answerNewGame(f.w, 1);
    f.r.main();
    EXPECT_EQ(f.w.room, kNoRetry);
    EXPECT_EQ(f.w.dth, 0);
    EXPECT_EQ(f.saved("r"), 1);
    EXPECT_EQ(gVR(f.w, "plain")->number(), 9);
    EXPECT_EQ(f.w.stM, 0);
    answerNewGame(f.w, 0);
    EXPECT_EQ(f.w.trans.countdown, -1) << "an answer nobody waits for does nothing";
    // The last room has no next one.
    roomTo(f.w, kEnd);
    newGame(f.w, PropertyList{1.0});
    EXPECT_FALSE(f.w.$p->fz);
    EXPECT_EQ(f.asked(), 3u);
}

TEST(Saves, LoadGameGoesToTheSavedRoomEvenWhenItsIdReadsAsTheNextRoom) {
    Fixture f;
    f.r.start(kNoRetry);  // id 1
    sVR(f.w, "plain", 4.0);
    save(f.w, true);
    roomTo(f.w, kTitle);
    EXPECT_EQ(gVR(f.w, "plain")->number(), 1) << "a title resets the variables";
    roomTo(f.w, kEnd);  // the last room: "the next room" names none
    loadGame(f.w, PropertyList{1.0});
    f.r.main();
    EXPECT_EQ(f.w.room, kNoRetry);
    EXPECT_EQ(gVR(f.w, "plain")->number(), 4);
    EXPECT_TRUE(f.w.inGame);
    EXPECT_EQ(f.w.stM, 0);
    // Without a save state nothing starts.
    f.r.start(kTitle);
    loadGame(f.w, PropertyList{1.0});
    EXPECT_EQ(f.w.trans.countdown, -1);
}

TEST(Saves, TheTitleStarterBeginsAGameAndLoadsItAfterARestart) {
    Fixture f;
    f.r.start(kTitle);
    f.press("s");
    EXPECT_EQ(f.w.trans.countdown, -1) << "no save to load";
    f.press("J");
    f.r.main();
    ASSERT_EQ(f.w.room, kMeadow);
    ASSERT_EQ(f.saved("r"), 11);
    f.w.time = 5000;
    f.press("f2");
    f.steps(60);
    ASSERT_EQ(f.w.room, kTitle);
    EXPECT_EQ(f.saved("t"), 5000) << "the restart kept the play's counters";
    f.press("s");
    f.r.main();
    EXPECT_EQ(f.w.room, kMeadow);
    EXPECT_EQ(f.w.time, 5000);
    EXPECT_NE(f.w.$p, nullptr);
}

TEST(Saves, TransitionsThatLoadOrRetryNeverLeaveTheirStateBehind) {
    Fixture f;
    // 4 with a save: back at it.
    f.r.start(kMeadow);
    f.w.$p->x = 300;
    warp(f.w, 0, PropertyList{1.0});
    f.w.stM = 4;
    f.r.main();
    EXPECT_EQ(f.w.$p->x, 117);
    EXPECT_EQ(f.w.stM, 0);
    // A later plain warp only enters its room.
    f.w.$p->x = 300;
    warp(f.w, 12, PropertyList{1.0});
    f.r.main();
    EXPECT_EQ(f.w.room, kLake);
    // 4 and 2 with nothing to go back to: the target is entered, the player free.
    for (int stM : {4, 2}) {
        SCOPED_TRACE(stM);
        f.r.start(kTitle);
        roomTo(f.w, kLake);
        f.w.$p->x = 300;
        warp(f.w, 0, PropertyList{1.0});
        f.w.stM = stM;
        f.r.main();
        EXPECT_EQ(f.w.room, kLake);
        ASSERT_NE(f.w.$p, nullptr);
        EXPECT_EQ(f.w.$p->x, 117);
        EXPECT_FALSE(f.w.$p->fz);
        EXPECT_EQ(f.w.stM, 0);
    }
}

TEST(Saves, ArrivalsSaveInFullOrRefreshTheCounters) {
    Fixture f;
    f.r.start(kMeadow);
    warp(f.w, 12, PropertyList{1.0}, 0, 0, true);
    f.r.main();
    EXPECT_EQ(f.saved("r"), 12) << "saved on arrival";
    addDth(f.w);
    warp(f.w, 11, PropertyList{1.0});
    f.r.main();
    EXPECT_EQ(f.saved("r"), 12) << "a plain arrival keeps the place";
    EXPECT_EQ(f.saved("d"), 1) << "and refreshes the counters";
    // A start into a room of type 4 has nothing to save.
    f.r.start(kTrial);
    EXPECT_FALSE(f.w.saveState);
}

TEST(Saves, MemoryOnlyStartsContinueFromTheMemorySave) {
    Fixture f;
    f.r.start(kMeadow, true);
    roomTo(f.w, kLake);
    save(f.w, true);
    ASSERT_TRUE(f.w.memorySave);
    f.r.start(-1, true);
    EXPECT_EQ(f.w.room, kLake);
    EXPECT_EQ(f.saved("r"), 12);
    // A normal start forgets it.
    f.r.start(-1, false);
    EXPECT_EQ(f.w.room, kTitle);
    EXPECT_FALSE(f.w.memorySave);
    f.r.start(-1, true);
    EXPECT_EQ(f.w.room, kTitle);
    EXPECT_FALSE(f.w.saveState);
}

TEST(Saves, CoopRetryGoesToAnotherPlayersSaveOnceThenToTheOwn) {
    Fixture f;
    f.r.start(kMeadow, true, false);
    f.w.coop.on = true;
    f.w.coop.user = "me";
    // The own save point: kept as the own last save and sent to the room without the counters.
    f.w.plyX = 40, f.w.plyY = 50;
    save(f.w, true);
    ASSERT_TRUE(f.w.coop.own);
    EXPECT_EQ(f.w.coop.own->u, "me");
    EXPECT_FALSE(f.w.coop.own->t);
    EXPECT_FALSE(f.w.coop.own->d);
    ASSERT_EQ(std::count_if(f.port.calls.begin(), f.port.calls.end(),
                            [](const std::string& c) { return c.rfind("coopSave ", 0) == 0; }),
              0) << "the recording port leaves coopSave as it is";
    // Another player saved in the lake.
    SaveState theirs = *f.w.coop.own;
    theirs.r = 12;
    theirs.x = 300;
    theirs.u = "them";
    f.w.coop.server = theirs;
    f.w.coop.waiting = true;
    f.w.coop.saver = "Ann";
    addDth(f.w);
    f.w.time = 5000;
    ASSERT_TRUE(retry(f.w));
    EXPECT_EQ(f.w.room, kLake) << "the first retry goes to the newer server save";
    EXPECT_EQ(f.w.$p->x, 300);
    EXPECT_EQ(f.w.dth, 1) << "time and deaths stay this play's";
    EXPECT_EQ(f.w.time, 5000);
    EXPECT_NE(std::find(f.port.calls.begin(), f.port.calls.end(), "notice 35 56 Ann"), f.port.calls.end());
    ASSERT_TRUE(retry(f.w));
    EXPECT_EQ(f.w.room, kMeadow) << "a further retry returns to the own last save";
    EXPECT_EQ(f.w.$p->x, 40);
    // Ctrl with the retry key goes to the server save whenever one is known.
    const int r = f.keys.keyOf("r");
    f.keys.keyDown(KeyState::kCtrl, false, false);
    f.keys.keyDown(r, false, true);
    f.r.main();
    EXPECT_EQ(f.w.room, kLake);
}

// A page that answers the slot lookup later, as the real one does.
struct LaterPort : test::RecordingPort {
    std::vector<int> tickets;
    SlotLookup saveLookup(int ticket, const std::string& gameId) override {
        tickets.push_back(ticket);
        calls.push_back("saveLookup " + gameId);
        return {true, {}, {}};
    }
    void arrangeCloseSave() override { calls.push_back("arrangeCloseSave"); }
};

TEST(Saves, AStartWaitsForTheSlotLookupAndTakesOnlyItsOwnAnswer) {
    LaterPort port;
    SeededRandom rng{1};
    KeyState keys;
    data::PreparedGame game = makeGame();
    game.doc.id = "saves-game";
    Runner r(std::move(game), port, rng, keys);
    ASSERT_TRUE(r.init());
    ASSERT_TRUE(r.ready());
    World& w = r.world();
    r.start(0);
    ASSERT_TRUE(r.waiting());
    EXPECT_EQ(port.calls.back(), "saveLookup \"saves-game\"");
    EXPECT_EQ(w._r, nullptr) << "no room before the answer";
    r.main();
    r.pause();
    EXPECT_EQ(w._r, nullptr) << "no step and no pause while waiting";
    EXPECT_NE(w.run, 0);
    // A second start before the first answer: the first start's answer is dropped.
    r.start(0);
    ASSERT_EQ(port.tickets.size(), 2u);
    const std::string slot = R"([{"id":"a","g":"saves-game","p":5,"d":{"r":12,"x":40,"y":50,"v":{"$kept":4}}},)"
                             R"({"id":"b","g":"saves-game","p":9,"d":null},)"
                             R"({"id":"c","g":"saves-game","p":2,"d":{"r":11,"x":1,"y":1}}])";
    r.saveFound(port.tickets[0], slot, "");
    EXPECT_TRUE(r.waiting());
    EXPECT_FALSE(w.saveState);
    r.saveFound(port.tickets[1], slot, "");
    EXPECT_FALSE(r.waiting());
    ASSERT_TRUE(w.saveState) << "the greatest p among the slots that hold a save state";
    EXPECT_EQ(w.saveState->r, 12);
    EXPECT_EQ(w.saveId, "a");
    EXPECT_EQ(w.room, kTitle) << "a start in room 0 stays there with the save loaded";
    EXPECT_NE(std::find(port.calls.begin(), port.calls.end(), "arrangeCloseSave"), port.calls.end());
    // The answer came: the start goes on, and an answer again changes nothing.
    r.saveFound(port.tickets[1], "[]", "");
    EXPECT_EQ(w.saveId, "a");
}

}  // namespace
}  // namespace ztr
