// A scripted instance's life: destruction runs its destruction triggers once; a contact names
// the other instance by handle; the marked-list actions 4.18 and 4.19; instances that move out of
// the room are destroyed; the previous position is recorded at the end step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/port/recording_port.h"
#include "engine/script/script_fixture.h"
#include "engine/script/scripted_game.h"
#include "runtime/headless_run.h"
#include "script/run.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyValue;
using test::scriptedGame;

// Counter 1 grows by one.
PropertyValue tally() { return PropertyList{3.09, 1.0, PropertyList{0.0, 1.0}}; }
PropertyValue destroySelf() { return PropertyList{3.01, 0.0}; }
PropertyValue trigger(double kind, PropertyList actions) { return PropertyList{kind, std::move(actions)}; }
// A timeline moving the instance by (dx, 0) every frame, forever.
PropertyValue glide(double dx) {
    return PropertyList{PropertyList{
        1.0, PropertyList{PropertyList{1.18, 1.0, dx, 1.0, 0.0}, PropertyList{0.01, 0.0, 1.0}, PropertyList{0.02, 0.0, 0.0}}}};
}

size_t count(const test::RecordingPort& port, const std::string& call) {
    return size_t(std::count(port.calls.begin(), port.calls.end(), call));
}

// The instance at (64, 96) in layer 3 destroys itself in its first step trigger; its destruction
// triggers count in Counter 1.
TEST(Lifecycle, DestroyRunsTheDestructionTriggersOnce) {
    struct Case {
        const char* name;
        PropertyList step;     // the step trigger (index 0)
        PropertyList destroy;  // the destruction trigger (index 1)
        double tally;          // Counter 1 after the first step
        bool stopped;          // the loop error stopped the run
    } cases[] = {
        {"destroyed twice in one list", {destroySelf(), destroySelf()}, {tally()}, 1, false},
        // Destroying itself from its destruction trigger re-enters it (the flag comes after);
        // a block of limit 1 lets it do so once.
        {"again from the trigger, once", {destroySelf()},
         {PropertyList{0.04, 1.0, PropertyList{}, PropertyList{destroySelf()}}, tally()}, 2, false},
        // Unconditionally, the trigger's depth guard ends it: 999 levels ran.
        {"again from the trigger, always", {destroySelf()}, {tally(), destroySelf()}, 999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingPort port;
        const PropertyValue trg = PropertyList{trigger(1, c.step), trigger(5, c.destroy)};
        HeadlessRun run(scriptedGame(std::vector<data::RoomEntry>{{3, 0, 64, 96, {{"trg", trg}}}}), port, 1);
        ASSERT_TRUE(run.begin(0));
        const World& w = run.runner().world();
        EXPECT_EQ(w.counter[1], c.tally);
        EXPECT_EQ(count(port, "fatalLoop 1 64 96 1 0"), c.stopped ? 1u : 0u) << "kind 1, trigger 1, where it started";
        if (!c.stopped) {
            EXPECT_TRUE(w.L[3].o.empty()) << "swept at the end of the step";
            EXPECT_EQ(w.handles.size(), 0u);
        }
    }
}

// Two instances of collision type 1 standing on each other, each asking whether it touches the
// other's class: the one that asks first finds the other and tells it; both name each other.
TEST(Lifecycle, AContactNamesTheOtherInstanceByHandle) {
    test::RecordingPort port;
    const auto touching = [](double key) {
        return PropertyList{trigger(1, {PropertyList{0.04, 0.0, PropertyList{PropertyList{8.03, 0.0, key}}, PropertyList{}}})};
    };
    // Object 2 is kind 8 (class key 13), object 1 kind 12 (key 17).
    std::vector<data::RoomEntry> room = {{3, 2, 64, 96, {{"cm", 1.0}, {"trg", touching(17)}}},
                                         {3, 1, 64, 96, {{"cm", 1.0}, {"trg", touching(13)}}}};
    HeadlessRun run(scriptedGame(room), port, 1);
    ASSERT_TRUE(run.begin(0));
    World& w = run.runner().world();
    BuiltinObject& flower = *w.L[3].o.at(0);
    BuiltinObject& lantern = *w.L[3].o.at(1);
    const script::Contact& seen = flower.scripts->colS.at(0);
    const script::Contact& told = lantern.scripts->colS.at(0);
    // Began in the step triggers, aged by the move step after them.
    EXPECT_EQ(seen.i, 2);
    EXPECT_EQ(w.handles.resolve(seen.o), &lantern);
    EXPECT_EQ(told.i, 2) << "told by the flower";
    EXPECT_EQ(w.handles.resolve(told.o), &flower);

    const Handle gone = lantern.handle();
    lantern.destroy();
    run.steps(1);
    EXPECT_EQ(w.handles.resolve(gone), nullptr) << "swept";
    EXPECT_EQ(seen.i, 0) << "ended, then aged";
    EXPECT_TRUE(seen.o.empty()) << "no other instance any more";
}

// An instance gliding left 40 pixels a frame, counting its destruction in Counter 1.
TEST(Lifecycle, AnInstanceMovingOutOfTheRoomIsDestroyed) {
    struct Case {
        const char* name;
        double version;
        std::vector<data::RoomOverride> own;
        bool destroyed;
    } cases[] = {
        {"outside the room", 10, {}, true},
        {"registered in the grid: it leaves the room", 10, {{"cm", 1.0}}, true},
        {"`or` set", 10, {{"or", 1.0}}, false},
        {"documents before version 3", 2, {}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.own.push_back({"tml", glide(-40)});
        c.own.push_back({"trg", PropertyList{trigger(5, {tally()})}});
        test::RecordingPort port;
        HeadlessRun run(scriptedGame(std::vector<data::RoomEntry>{{3, 0, 64, 96, c.own}}, c.version), port, 1);
        ASSERT_TRUE(run.begin(0));
        const World& w = run.runner().world();
        run.steps(1);
        EXPECT_EQ(w.L[3].o.size(), 1u) << "at x = -16 it is in";
        run.steps(7);  // out from x = -56 on: x + 16·√2 ≤ -32
        EXPECT_EQ(w.L[3].o.empty(), c.destroyed);
        EXPECT_EQ(w.counter[1], c.destroyed ? 1 : 0) << "its destruction triggers ran once";
        if (!c.destroyed) EXPECT_EQ(w.L[3].o.at(0)->x, 64 - 40 * 9);
    }
}

// The previous position and box are recorded at the end step, before the end-step triggers: a
// timeline move (earlier in the step) is in them, an end-step trigger's move is not.
TEST(Lifecycle, TheEndStepRecordsThePreviousPositionOfAMovingInstance) {
    test::RecordingPort port;
    const PropertyValue trg = PropertyList{trigger(2, {PropertyList{1.18, 1.0, 1.0, 1.0, 0.0}})};
    HeadlessRun run(scriptedGame(std::vector<data::RoomEntry>{{3, 0, 64, 96, {{"tml", glide(8)}, {"trg", trg}}}}), port, 1);
    ASSERT_TRUE(run.begin(0));
    const BuiltinObject& o = *run.runner().world().L[3].o.at(0);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(o.x, 64 + 9 * step);
        EXPECT_EQ(o.xp, o.x - 1);
        EXPECT_EQ(o.yp, 96);
        EXPECT_EQ(o.Bp[0], o.B[0] - 1);
        EXPECT_EQ(o.Bp[2], o.B[2] - 1);
        EXPECT_EQ(o.Bp[1], o.B[1]);
        run.steps(1);
    }
}

// An instance marking three others (one destroyed); the others have triggers 0 (frame + 1) and
// 1 (frame + 10) and two timelines that do not start by themselves.
struct Marked : test::Script {
    BuiltinObject d{2, 5, 5, 3}, a{2, 10, 10, 3}, b{2, 20, 20, 3};
    Marked() {
        data::PropertyRecord other;
        other.set("trg", PropertyList{trigger(3, {test::add(1)}), trigger(3, {test::add(10)}),
                                      trigger(3, {PropertyList{4.05, 2.0}})});  // 2 calls itself
        other.set("tml", PropertyList{PropertyList{0.0, PropertyList{}}, PropertyList{0.0, PropertyList{}}});
        const uint32_t behaviour = prog.prepare(other, "_o[6]", nullptr);
        for (BuiltinObject* m : {&d, &a, &b}) {
            world.handles.join(*m);
            if (m == &d) continue;
            m->scripts = std::make_unique<script::ScriptState>();
            script::setUp(prog, behaviour, *m->scripts);
        }
        d.destroy();
    }
    // Runs `action` as this instance's called trigger 0 over the marked list [d, a, b].
    void run(PropertyValue action) {
        with("trg", PropertyList{trigger(3, {std::move(action)})}).ready();
        for (BuiltinObject* m : {&d, &a, &b}) st.mK.push(m->handle());
        script::runTrigger(x, 0);
    }
};

TEST(Lifecycle, MarkedInstancesRunTheirTriggers) {
    struct Case {
        double selection;
        PropertyValue index;
        double a, b;  // their frames afterwards
        size_t kept;
    } cases[] = {
        {1, 0.0, 1, 0, 2},                       // the first live one; d leaves the list
        {2, 1.0, 0, 10, 3},                      // the last live one; nothing after it to drop
        {0, 1.9, 10, 10, 2},                     // every live one, the index truncated
        {0, 5.0, 0, 0, 2},                       // no such trigger
        {0, PropertyList{1.0, -1.0, 0.0}, 0, 0, 2},  // -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        Marked f;
        f.run(PropertyList{4.19, c.selection, c.index});
        EXPECT_EQ(f.a.ind, c.a);
        EXPECT_EQ(f.b.ind, c.b);
        EXPECT_EQ(f.st.mK.size(), c.kept);
    }
}

TEST(Lifecycle, MarkedInstancesRunTheirTimelines) {
    Marked f;
    f.run(PropertyList{4.18, 0.0, 1.0});
    for (const BuiltinObject* m : {&f.a, &f.b}) {
        EXPECT_FALSE(m->scripts->TML[0].run);
        EXPECT_TRUE(m->scripts->TML[1].run);
    }
}

// The index is evaluated once, before the selection draws: with selection 3 an index drawn at
// random costs one draw and the pick one more.
TEST(Lifecycle, TheIndexIsEvaluatedOnceBeforeTheSelectionDraws) {
    Marked f;
    const uint32_t seed = f.rng.seed;
    SeededRandom expected{seed};
    const double index = expected.rand(0, 2);
    const bool first = expected.rand(0, 2) < 1;
    f.run(PropertyList{4.19, 3.0, PropertyList{0.0, 0.0, 2.0}});
    EXPECT_EQ(f.drawsSince(seed), 2u);
    const double added = index < 1 ? 1 : 10;
    EXPECT_EQ(f.a.ind, first ? added : 0);
    EXPECT_EQ(f.b.ind, first ? 0 : added);
}

// A runaway trigger of a marked instance is charged to that instance.
TEST(Lifecycle, AMarkedInstancesRunawayTriggerIsChargedToIt) {
    Marked f;
    EXPECT_THROW(f.run(PropertyList{4.19, 1.0, 2.0}), FatalScriptError);
    EXPECT_EQ(count(f.port, "fatalLoop 1 10 10 2 0"), 1u);
    EXPECT_EQ(f.world.triggerNesting, 0u) << "every level unwound";
}

}  // namespace
}  // namespace ztr
