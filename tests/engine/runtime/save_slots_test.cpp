// Saves through the save database: which slot a start continues from, what it does with a slot
// it cannot use, what goes to the database when the game saves, and the answers it gets back.
// The database is the in-memory one the native runs use.
#include <gtest/gtest.h>

#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"
#include "runtime/saves.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyValue;

enum : int { kTitle = 0, kMeadow = 1, kLake = 2, kTrial = 3 };

// Game "slots-test": 0 a title (id 10), 1 and 2 rooms of type 2 (ids 11, 12), 3 a room of type 4
// (id 14). Every game room has its start marker at (100, 100). Variables `$kept` and `plain`.
data::PreparedGame makeGame() {
    data::GameDocument d;
    d.id = "slots-test";
    d.N = "Slots";
    d.v = 10;
    data::ObjectRecord start;
    start.ind = 0;
    d._o = {start};
    d.reindex();
    test::addGameRoomSprites(d);
    d.VAR.set("$kept", 1.0);
    d.VAR.set("plain", 1.0);
    d.ACH = {{1.0, "One", "The first", "1"}};
    d.R.push_back(test::plainRoom(10, 0, {}));
    d.R.push_back(test::plainRoom(11, 2, {{1, 0, 100, 100, {}}}));
    d.R.push_back(test::plainRoom(12, 2, {{1, 0, 100, 100, {}}}));
    d.R.push_back(test::plainRoom(14, 4, {{1, 0, 100, 100, {}}}));
    return data::prepareGame(std::move(d));
}

// A slot of this game (or of `game`) as the file form holds it.
std::string slot(const std::string& id, const std::string& p, const std::string& d, const std::string& game = "slots-test") {
    std::string s = "{\"id\":" + id + ",\"g\":\"" + game + "\"";
    if (!p.empty()) s += ",\"p\":" + p;
    if (!d.empty()) s += ",\"d\":" + d;
    return s + "}";
}
const std::string kInMeadow = R"({"r":11,"x":300,"y":200,"v":{"$kept":4,"plain":4}})";
const std::string kInLake = R"({"r":12,"x":250,"y":180})";

struct Fixture {
    MemorySaveDb db;
    test::RecordingPort port;
    SeededRandom rng{1};
    KeyState keys;
    Runner r;
    World& w;
    explicit Fixture(const std::string& slots = "[]") : r(makeGame(), port, rng, keys), w(r.world()) {
        port.saveDb = &db;
        EXPECT_EQ(db.read(slots), "");
        EXPECT_TRUE(r.init());
        EXPECT_TRUE(r.ready());
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            r.main();
            db.deliver(w);
        }
    }
    void press(const char* action) {
        const int code = keys.keyOf(action);
        keys.keyDown(code, false, false);
        steps(1);
        keys.keyUp(code, false);
    }
    size_t notices() const { return size_t(std::count(port.calls.begin(), port.calls.end(), "notice 35 36")); }
    // Slot `id`'s save state field `key` (a number), or -999.
    double stored(const std::string& id, const char* key) const {
        const data::PropertyRecord* s = db.find(id);
        const PropertyValue* d = s ? s->find("d") : nullptr;
        const PropertyValue* v = d && d->isRecord() ? d->record().find(key) : nullptr;
        return v && v->isNumber() ? v->number() : -999;
    }
};

TEST(SaveSlots, ASlotsIdIsItsCreationMillisecondInThePagesAlphabet) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {0.9, "0"}, {63, ")"}, {64, "10"}, {4095, "))"}, {4096, "100"},
        {1700000000000, "oLfVmw0"}, {1700000000000.7, "oLfVmw0"},
    };
    for (const auto& [ms, id] : cases) EXPECT_EQ(slotId(ms), id) << ms;
}

TEST(SaveSlots, AStartContinuesFromTheGamesSlotWithTheGreatestSelectionTime) {
    struct Case {
        const char* name;
        std::vector<std::string> slots;
        const char* current;  // the slot continued from ("" none)
        int room;
    };
    const Case cases[] = {
        {"the greatest p", {slot("\"a\"", "9", kInLake), slot("\"b\"", "5", kInMeadow)}, "a", kLake},
        {"a slot without a save state is passed over",
         {slot("\"a\"", "9", "null"), slot("\"b\"", "12", ""), slot("\"c\"", "5", kInMeadow)}, "c", kMeadow},
        {"another game's slots are not this game's",
         {slot("\"a\"", "99", kInLake, "other"), slot("\"b\"", "5", kInMeadow)}, "b", kMeadow},
        {"of equal p the first in key order", {slot("\"b\"", "5", kInLake), slot("\"a\"", "5", kInMeadow)}, "a", kMeadow},
        {"a missing p counts as 0", {slot("\"a\"", "", kInLake), slot("\"b\"", "-1", kInMeadow)}, "a", kLake},
        {"no slots: a fresh start", {}, "", kTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string list = "[";
        for (const std::string& s : c.slots) list += (list.size() > 1 ? "," : "") + s;
        Fixture f(list + "]");
        f.r.start(-1);
        EXPECT_EQ(f.w.saveId, c.current);
        EXPECT_EQ(f.w.room, c.room);
        EXPECT_EQ(f.notices(), 0u);
        EXPECT_EQ(bool(f.w.saveState), *c.current != 0);
    }
    // The save continued from: its room at its place, its variables.
    Fixture f("[" + slot("\"a\"", "1", kInMeadow) + "]");
    f.r.start(-1);
    ASSERT_NE(f.w.$p, nullptr);
    EXPECT_EQ(f.w.$p->x, 300);
    EXPECT_NEAR(f.w.$p->y, 200, 1) << "the start's step may move it";
    EXPECT_EQ(gVR(f.w, "plain")->number(), 4);
    EXPECT_EQ(f.db.waiting().size(), 0u) << "continuing writes nothing";
}

TEST(SaveSlots, ASlotTheStartCannotUseGivesANoticeAndAFreshStartAndIsKept) {
    struct Case {
        const char* name;
        std::string slots;
        bool lookupFails = false;
    };
    const Case cases[] = {
        {"the save state is not a record", "[" + slot("\"a\"", "5", "\"a text\"") + "]"},
        {"its room is not a number", "[" + slot("\"a\"", "5", R"({"r":"11","x":0,"y":0})") + "]"},
        {"its variables are a list", "[" + slot("\"a\"", "5", R"({"r":11,"x":0,"y":0,"v":[1]})") + "]"},
        {"its room is gone", "[" + slot("\"a\"", "5", R"({"r":99,"x":0,"y":0})") + "]"},
        {"its room is of type 4", "[" + slot("\"a\"", "5", R"({"r":14,"x":0,"y":0})") + "]"},
        {"its id is no text", "[" + slot("7", "5", kInMeadow) + "]"},
        {"the lookup fails", "[" + slot("\"a\"", "5", kInMeadow) + "]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.slots);
        if (c.lookupFails) f.db.failNextLookup("UnknownError: the disk is gone");
        f.r.start(-1);
        EXPECT_EQ(f.notices(), 1u);
        EXPECT_FALSE(f.w.saveState);
        EXPECT_EQ(f.w.saveId, "");
        EXPECT_EQ(f.w.room, kTitle);
        EXPECT_FALSE(f.port.errors.empty()) << "the console says why";
        MemorySaveDb same;
        ASSERT_EQ(same.read(c.slots), "");
        EXPECT_EQ(f.db.json(), same.json()) << "the slot is kept as it was";
        // The next save makes a new slot above it, which the next start takes.
        roomTo(f.w, kLake);
        save(f.w, true);
        f.steps(1);
        ASSERT_EQ(f.db.size(), 2u);
        EXPECT_NE(f.w.saveId, "");
        f.r.start(-1);
        EXPECT_EQ(f.w.room, kLake);
        EXPECT_EQ(f.notices(), 1u);
    }
}

TEST(SaveSlots, AMemoryOnlyStartTakesTheMemorySaveAndLeavesTheDatabaseAlone) {
    const std::string slots = "[" + slot("\"a\"", "5", kInMeadow) + "]";
    Fixture f(slots);
    f.db.lookupsLater = true;
    f.w.memorySave = *readSaveState(kInLake).state;
    f.r.start(-1, true);
    EXPECT_FALSE(f.r.waiting());
    EXPECT_EQ(f.w.room, kLake);
    EXPECT_EQ(f.w.saveId, "");
    save(f.w, true);
    save(f.w, false);
    EXPECT_TRUE(f.db.takeLookups().empty());
    EXPECT_TRUE(f.db.waiting().empty());
    MemorySaveDb same;
    same.read(slots);
    EXPECT_EQ(f.db.json(), same.json());
    EXPECT_EQ(f.w.memorySave->r, 12) << "the save stayed in memory";
}

// The new-game confirmation's two game buttons: 0 a new save (the old slot stays), 1 overwrite
// (the old slot goes, but only with the write that makes the new one).
TEST(SaveSlots, ANewGameMakesANewSlotAndOverwritingDeletesTheOldOneOnlyWithIt) {
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        // The old slot's id is the one the headless clock gives, so the new one is renamed.
        Fixture f("[" + slot("\"0\"", "5", kInMeadow) + "]");
        f.r.start(-1);
        ASSERT_EQ(f.w.saveId, "0");
        newGame(f.w, PropertyList{1.0});
        answerNewGame(f.w, button);
        EXPECT_EQ(f.db.ids(), std::vector<std::string>{"0"}) << "nothing deleted before the new slot is made";
        f.steps(1);  // the arrival in the next room saves
        ASSERT_EQ(f.w.room, kLake);
        // A new save finds the id taken and moves on; overwriting frees it in the same write.
        const std::string made = button == 0 ? "1" : "0";
        EXPECT_EQ(f.w.saveId, made);
        EXPECT_EQ(f.db.ids(), button == 0 ? (std::vector<std::string>{"0", "1"}) : std::vector<std::string>{"0"});
        EXPECT_EQ(f.stored(made, "r"), 12);
        EXPECT_EQ(f.db.find(made)->find("p")->number(), 6) << "above the old slot";
        if (button == 0) EXPECT_EQ(f.stored("0", "r"), 11);
        // The next start picks the new slot.
        f.r.start(-1);
        EXPECT_EQ(f.w.saveId, made);
        EXPECT_EQ(f.w.room, kLake);
    }
}

TEST(SaveSlots, AFailedCreateIsMadeAgainByTheNextSaveAndStillReplacesTheOldSlot) {
    Fixture f("[" + slot("\"old\"", "5", kInMeadow) + "]");
    f.r.start(-1);
    newGame(f.w, PropertyList{1.0});
    answerNewGame(f.w, 1);
    f.db.failWrites(1, "QuotaExceededError: the disk is full");
    f.steps(1);
    ASSERT_EQ(f.w.room, kLake);
    EXPECT_EQ(f.db.ids(), std::vector<std::string>{"old"}) << "a failed create deletes nothing";
    EXPECT_EQ(f.w.saveId, "");
    EXPECT_EQ(f.stored("old", "r"), 11);
    // The retry's save (counters only) makes the slot, and the old one goes with it.
    f.w.dth = 2;
    f.press("r");
    ASSERT_EQ(f.db.ids(), std::vector<std::string>{"0"});
    EXPECT_EQ(f.w.saveId, "0");
    EXPECT_EQ(f.stored("0", "r"), 12);
    EXPECT_EQ(f.stored("0", "d"), 2);
    // Further saves update it.
    f.w.dth = 3;
    save(f.w, false);
    f.steps(1);
    EXPECT_EQ(f.db.ids(), std::vector<std::string>{"0"});
    EXPECT_EQ(f.stored("0", "d"), 3);
}

TEST(SaveSlots, AnUpdateOfASlotThatIsGoneMakesItAgain) {
    Fixture f("[" + slot("\"a\"", "5", kInMeadow) + "]");
    f.r.start(-1);
    f.db.remove("a");  // deleted from the save list meanwhile
    f.w.dth = 1;
    save(f.w, false);
    f.steps(1);
    EXPECT_EQ(f.w.saveId, "");
    EXPECT_EQ(f.db.size(), 0u);
    save(f.w, false);
    f.steps(1);
    EXPECT_EQ(f.db.ids(), std::vector<std::string>{"0"});
    EXPECT_EQ(f.stored("0", "r"), 11);
    EXPECT_EQ(f.stored("0", "d"), 1);
}

TEST(SaveSlots, TheLookupAnswerOfAnOlderStartIsDropped) {
    Fixture f("[" + slot("\"a\"", "5", kInMeadow) + "]");
    f.db.lookupsLater = true;
    f.r.start(-1);
    ASSERT_TRUE(f.r.waiting());
    // Switched to another slot in the meantime; the game starts again.
    ASSERT_EQ(f.db.read("[" + slot("\"a\"", "5", kInMeadow) + "," + slot("\"b\"", "6", kInLake) + "]"), "");
    f.r.start(-1);
    const std::vector<MemorySaveDb::LookupAnswer> answers = f.db.takeLookups();
    ASSERT_EQ(answers.size(), 2u);
    f.r.saveFound(answers[0].ticket, answers[0].slots, answers[0].error);
    EXPECT_TRUE(f.r.waiting()) << "the older start's answer";
    EXPECT_EQ(f.w.saveId, "");
    f.r.saveFound(answers[1].ticket, answers[1].slots, answers[1].error);
    EXPECT_FALSE(f.r.waiting());
    EXPECT_EQ(f.w.saveId, "b");
    EXPECT_EQ(f.w.room, kLake);
    // Once more, late: nothing changes.
    f.r.saveFound(answers[0].ticket, answers[0].slots, answers[0].error);
    EXPECT_EQ(f.w.saveId, "b");
    EXPECT_EQ(f.w.room, kLake);
}

TEST(SaveSlots, TheRestartRefreshesTheSlotsCountersAndKeepsItsPlace) {
    Fixture f("[" + slot("\"a\"", "5", kInMeadow) + "]");
    f.r.start(-1);
    f.w.$p->x = 400;
    f.w.time = 5000;
    f.w.dth = 3;
    gAc(f.w, 1.0);
    sVR(f.w, "kept", 8.0);
    sVR(f.w, "plain", 8.0);
    f.press("f2");
    f.steps(60);
    ASSERT_EQ(f.w.room, kTitle);
    EXPECT_EQ(f.stored("a", "t"), 5000);
    EXPECT_EQ(f.stored("a", "d"), 3);
    EXPECT_EQ(f.stored("a", "r"), 11);
    EXPECT_EQ(f.stored("a", "x"), 300) << "the place is the save's";
    const PropertyValue& d = *f.db.find("a")->find("d");
    EXPECT_EQ(*d.record().find("a"), PropertyValue(PropertyList{1.0}));
    EXPECT_EQ(d.record().find("v")->record().find("$kept")->number(), 8) << "persistent";
    EXPECT_EQ(d.record().find("v")->record().find("plain")->number(), 4);
    EXPECT_EQ(f.db.find("a")->find("p")->number(), 5) << "the selection time stays";
}

}  // namespace
}  // namespace ztr
