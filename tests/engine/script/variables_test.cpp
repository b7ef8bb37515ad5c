// Variables as scripts reach them: save and room variables by interned name over the stored
// records (the `$` twin, names a room does not declare, the same value by name and by id across
// a room change), and InstanceVariables in their behaviour's slots with the fallback for names
// outside the layout, read from another instance (the player, a marked instance).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "engine/script/script_fixture.h"
#include "engine/script/scripted_game.h"
#include "runtime/headless_run.h"
#include "runtime/room_entry.h"
#include "script/world_scope.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyRecord;
using data::PropertyValue;

PropertyValue trigger(double kind, PropertyList actions) { return PropertyList{kind, std::move(actions)}; }
// Counter `i` set to the value of `e`.
PropertyValue counterTo(double i, PropertyValue e) { return PropertyList{3.21, i, 0.0, std::move(e)}; }
PropertyValue saveVar(const char* n) { return PropertyList{30.0, n}; }
PropertyValue roomVar(const char* n) { return PropertyList{29.0, n}; }
PropertyValue ownVar(const char* n) { return PropertyList{25.0, 0.0, n}; }

// Two game rooms. Room 0 declares `r`; room 1 declares `q` only. The game's variables hold `x`
// and, after it, its twin `$x` (the twin wins whatever the order), and `plain`.
data::PreparedGame twoRooms(PropertyList room0Trg, PropertyList room1Trg) {
    data::GameDocument d =
        test::scriptedDocument({{3, 0, 64, 96, {{"trg", PropertyValue(std::move(room0Trg))}}}});
    d.VAR.set("x", 1.0);
    d.VAR.set("$x", 10.0);
    d.VAR.set("plain", 5.0);
    d.R[0].type = 2;  // a game room: entering a title room would reset the variables
    test::addGameRoomSprites(d);
    d.R[0].cI = false;  // Counters keep NaN
    d.R[0].RV.set("r", 2.0);
    data::RoomRecord second = d.R[0];
    second.RV = {};
    second.RV.set("q", 3.0);
    second.obj = data::utf16ToUtf8(data::encodeRoom({{3, 0, 32, 96, {{"trg", PropertyValue(std::move(room1Trg))}}}}));
    d.R.push_back(std::move(second));
    return data::prepareGame(std::move(d));
}

TEST(Variables, WrittenAndReadInOneStepAndAcrossARoomChange) {
    test::RecordingPort port;
    // Room 0, once (a block of limit 1 in the step trigger): the save variable `x` (its twin)
    // + 5, the room variable r × 3, hp = the save variable, Counter 1 = r + hp, a write to a
    // room variable the room does not declare, then Counter 2 reads it.
    const PropertyList once = {
        PropertyList{3.22, "x", 1.0, 5.0},
        PropertyList{3.23, "r", 2.0, 3.0},
        PropertyList{3.25, "hp", 0.0, saveVar("x")},
        counterTo(1, PropertyList{1.0, roomVar("r"), ownVar("hp")}),
        PropertyList{3.23, "undeclared", 0.0, 7.0},
        counterTo(2, roomVar("undeclared")),
    };
    // Room 1 at its start: Counter 3 = x + q, Counter 4 = r (room 0's, not declared here), and
    // a write to r that must not create it.
    const PropertyList created = {
        counterTo(3, PropertyList{1.0, saveVar("x"), roomVar("q")}),
        PropertyList{3.23, "r", 0.0, 9.0},
        counterTo(4, roomVar("r")),
        PropertyList{3.22, "plain", 1.0, 1.0},
    };
    HeadlessRun run(twoRooms({trigger(1, {PropertyList{0.04, 1.0, PropertyList{}, once}})}, {trigger(4, created)}),
                    port, 1);
    ASSERT_TRUE(run.begin(0));
    World& w = run.runner().world();
    ASSERT_NE(w.run, 0);
    EXPECT_EQ(w.VAR.find("$x")->number(), 15) << "the twin was written";
    EXPECT_EQ(w.VAR.find("x")->number(), 1) << "the bare name behind its twin is left alone";
    EXPECT_EQ(w.RV.find("r")->number(), 6);
    EXPECT_EQ(w.counter[1], 6 + 15) << "the writes of this step, read by an expression in it";
    EXPECT_EQ(w.RV.find("undeclared"), nullptr);
    EXPECT_TRUE(std::isnan(w.counter[2])) << "an undeclared room variable reads as missing";
    EXPECT_EQ(gVR(w, "x")->number(), 15) << "by name, the value written by id";

    sVR(w, "x", 40.0);  // by name, outside scripts: scripts then read it
    roomTo(w, 1);
    run.steps(1);
    ASSERT_NE(w.run, 0);
    EXPECT_EQ(w.counter[3], 40 + 3) << "the save variable carried over, the new room's own variable";
    EXPECT_TRUE(std::isnan(w.counter[4])) << "the last room's variable is gone";
    EXPECT_EQ(w.RV.find("r"), nullptr) << "and is not created again by a write";
    EXPECT_EQ(w.RV.size(), 1u);
    EXPECT_EQ(w.VAR.find("plain")->number(), 6);
    // The stored order is what a save writes: unchanged by reads and writes by id.
    std::vector<std::string> keys;
    for (const auto& [key, value] : w.VAR) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "$x", "plain"}));
}

// Replacing the record (a load, a title room) or adding a key moves the index on; ids stay.
TEST(Variables, TheIndexFollowsTheRecordsShape) {
    script::ExprProgram names;
    const script::NameId a = names.intern("a"), b = names.intern("b"), dollarA = names.intern("$a");
    VariableStore store(true);
    PropertyRecord r;
    r.set("a", 1.0);
    r.set("b", 2.0);
    store = r;
    EXPECT_EQ(store.find(a, names)->number(), 1);
    EXPECT_EQ(store.find(dollarA, names), nullptr) << "no `$$a`, no `$a`";
    store.set("$a", 3.0);  // a new key: the twin now answers for `a`
    EXPECT_EQ(store.find(a, names)->number(), 3);
    EXPECT_EQ(store.find(dollarA, names)->number(), 3) << "`$a` by its own name";
    PropertyRecord loaded;
    loaded.set("b", 20.0);
    store = loaded;
    EXPECT_EQ(store.find(a, names), nullptr);
    EXPECT_EQ(store.find(b, names)->number(), 20);
    EXPECT_TRUE(store.assign(b, names, 21.0));
    EXPECT_FALSE(store.assign(a, names, 1.0)) << "assigning never creates";
    EXPECT_EQ(store.size(), 1u);
    // A name interned after the index was built still finds its entry.
    store.set("late", 4.0);
    const script::NameId late = names.intern("late");
    EXPECT_EQ(store.find(late, names)->number(), 4);
    VariableStore rooms(false);
    rooms = r;
    rooms.set("$a", 3.0);
    EXPECT_EQ(rooms.find(a, names)->number(), 1) << "room variables have no twins";
}

// A layout holds the names the behaviour writes; others take the fallback. Every variable set is
// visited in name order whichever side holds it (the state hash relies on it), and a variable
// set to NaN is set (3.08 reads an unset one as 0).
TEST(Variables, SlotsAndFallbackInNameOrder) {
    test::Script s;
    const script::NameId n0 = s.prog.exprs().intern("n0");  // ids in this order
    s.prog.exprs().intern("n1");
    const script::NameId n2 = s.prog.exprs().intern("n2");
    s.with("tml", PropertyList{PropertyList{0.0, PropertyList{PropertyList{3.25, "n3", 0.0, 1.0},
                                                              PropertyList{3.08, "n1", PropertyList{0.0, 1.0}}}}})
        .with("cop", PropertyList{PropertyList{"", "n5", 0.0}})
        .ready();
    const script::VariableLayout& layout = *s.prog.behaviour(s.st.behaviour).vars;
    const script::NameId n1 = s.prog.exprs().intern("n1"), n3 = s.prog.exprs().intern("n3"),
                         n5 = s.prog.exprs().intern("n5"), n4 = s.prog.exprs().intern("n4");
    EXPECT_EQ(layout.names, (std::vector<script::NameId>{n1, n3, n5}));
    EXPECT_EQ(s.st.VAR.size(), 0u);
    const struct {
        script::NameId name;
        double value;
        bool slot;
    } writes[] = {{n5, 5, true}, {n4, 4, false}, {n0, 0, false}, {n3, NAN, true}, {n2, 2, false}, {n1, 1, true}};
    for (const auto& c : writes) {
        EXPECT_EQ(layout.slotOf(c.name) != script::VariableLayout::kNoSlot, c.slot) << c.name;
        s.st.VAR.set(c.name, script::Value::number(c.value));
    }
    std::vector<script::NameId> order;
    s.st.VAR.forEach([&](script::NameId n, script::Value v) {
        order.push_back(n);
        if (n != n3) EXPECT_EQ(v.n, double(s.prog.exprs().name(n)[1] - '0'));
    });
    EXPECT_EQ(order, (std::vector<script::NameId>{n0, n1, n2, n3, n5, n4})) << "n5 was interned before n4";
    ASSERT_NE(s.st.VAR.find(n3), nullptr) << "NaN is a value";
    EXPECT_TRUE(std::isnan(s.st.VAR.find(n3)->n));
    EXPECT_EQ(s.st.VAR.find(s.prog.exprs().intern("never")), nullptr);
    // A fresh set-up forgets them all.
    script::setUp(s.prog, s.st.behaviour, s.st);
    EXPECT_EQ(s.st.VAR.size(), 0u);
    EXPECT_EQ(s.st.VAR.find(n1), nullptr);

    // A layout too long to keep beside the state: the same answers.
    PropertyRecord many;
    PropertyList cop;
    for (int i = 0; i < 20; ++i) cop.push_back(PropertyList{"", "m" + std::to_string(i), double(i)});
    many.set("cop", cop);
    script::ScriptState st;
    script::setUp(s.prog, s.prog.prepare(many, "_o[7]", nullptr), st);
    ASSERT_EQ(s.prog.behaviour(st.behaviour).vars->names.size(), 20u);
    for (int i = 0; i < 20; ++i) st.VAR.set(s.prog.exprs().intern("m" + std::to_string(i)), script::Value::number(i));
    st.VAR.set(n0, script::Value::number(-1));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(st.VAR.find(s.prog.exprs().intern("m" + std::to_string(i)))->n, i);
    EXPECT_EQ(st.VAR.find(n0)->n, -1);
    EXPECT_EQ(st.VAR.size(), 21u);
}

// Reading another instance's variables goes by that instance's layout, not the reader's: the
// player (a layout of its own, and a name outside it) and a marked instance whose trigger reads
// its own.
TEST(Variables, AnotherInstancesVariablesByItsOwnLayout) {
    test::Script s;
    // Trigger 0 runs trigger 0 of every marked instance twice.
    s.with("trg", PropertyList{trigger(3, {PropertyList{4.19, 0.0, 0.0}, PropertyList{4.19, 0.0, 0.0}}),
                               trigger(3, {PropertyList{3.25, "mine", 0.0, 1.0}})})
        .ready();
    PropertyRecord other;
    other.set("trg", PropertyList{trigger(3, {PropertyList{3.25, "hp", 1.0, 2.0},
                                              PropertyList{3.25, "twice", 0.0, PropertyList{3.0, ownVar("hp"), 2.0}}})});
    const uint32_t behaviour = s.prog.prepare(other, "_o[6]", nullptr);

    Player player(*s.world.playerHost, s.world.Col, 1, 2);
    player.scripts = std::make_unique<script::ScriptState>();
    script::setUp(s.prog, behaviour, *player.scripts);
    player.scripts->VAR.set(s.prog.exprs().intern("hp"), script::Value::number(7));
    player.scripts->VAR.set(s.prog.exprs().intern("extra"), script::Value::boolean(true));  // outside its layout
    s.world.$p = &player;
    s.o.scripts = std::make_unique<script::ScriptState>();
    script::setUp(s.prog, s.st.behaviour, *s.o.scripts);
    s.o.scripts->VAR.set(s.prog.exprs().intern("mine"), script::Value::number(3));
    script::WorldScope scope(s.world, s.o);
    const auto eval = [&](PropertyValue e) {
        std::vector<std::string> problems;
        return s.prog.exprs().eval(s.prog.exprs().compile(e, "test", problems), scope);
    };
    EXPECT_EQ(eval(PropertyList{25.0, 1.0, "hp"}).n, 7);
    const script::Value extra = eval(PropertyList{25.0, 1.0, "extra"});
    EXPECT_TRUE(extra.truth && extra.n == 1) << "a truth value stays one";
    EXPECT_EQ(eval(PropertyList{25.0, 0.0, "mine"}).n, 3);
    EXPECT_TRUE(std::isnan(eval(PropertyList{25.0, 1.0, "mine"}).n)) << "the reader's name, not the player's";
    EXPECT_TRUE(std::isnan(eval(PropertyList{25.0, 0.0, "hp"}).n)) << "the player's name, not the reader's";

    BuiltinObject marked{2, 10, 10, 3};
    s.world.handles.join(marked);
    marked.scripts = std::make_unique<script::ScriptState>();
    script::setUp(s.prog, behaviour, *marked.scripts);
    s.st.mK.push(marked.handle());
    script::runTrigger(s.x, 0);
    s.world.$p = nullptr;
    const script::NameId hp = s.prog.exprs().intern("hp"), twice = s.prog.exprs().intern("twice");
    ASSERT_NE(marked.scripts->VAR.find(hp), nullptr);
    EXPECT_EQ(marked.scripts->VAR.find(hp)->n, 4) << "2 added twice to an unset 0";
    EXPECT_EQ(marked.scripts->VAR.find(twice)->n, 8);
    EXPECT_EQ(s.st.VAR.find(hp), nullptr) << "nothing written into the caller";
}

}  // namespace
}  // namespace ztr
