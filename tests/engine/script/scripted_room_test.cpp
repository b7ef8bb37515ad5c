// Scripts in a running room: a placed instance's creation list and creation hook run as the
// room starts, its timeline and step triggers in the Runner's phases, and a runaway trigger
// stops the run with the dialog naming where the instance started.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/port/recording_port.h"
#include "engine/script/scripted_game.h"
#include "runtime/headless_run.h"
#include "script/run.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyValue;
using test::scriptedGame;

// One instance of kind 2 at (64, 96) carrying `own` values.
data::PreparedGame scriptedGame(std::vector<data::RoomOverride> own) {
    return scriptedGame(std::vector<data::RoomEntry>{{3, 0, 64, 96, std::move(own)}});
}

const BuiltinObject& theInstance(Runner& r) { return *r.world().L[3].o.at(0); }

PropertyValue add(double n) { return PropertyList{1.11, PropertyList{1.0, n}}; }

TEST(ScriptedRoom, ScriptsRunAtTheStartAndInTheirPhases) {
    test::RecordingPort port;
    const PropertyValue trg = PropertyList{
        PropertyList{4.0, PropertyList{add(1)}},                // create: after mov
        PropertyList{1.0, PropertyList{PropertyList{0.04, 2.0, PropertyList{}, PropertyList{add(0.5)}}}},  // step, twice
    };
    const PropertyValue tml = PropertyList{PropertyList{1.0, PropertyList{PropertyList{0.01, 0.0, 3.0}, add(2)}}};
    HeadlessRun run(scriptedGame({{"mov", PropertyList{add(4)}}, {"trg", trg}, {"tml", tml}}), port, 1);
    ASSERT_TRUE(run.begin(0));  // the start runs the first step
    const BuiltinObject& o = theInstance(run.runner());
    ASSERT_NE(o.scripts, nullptr);
    EXPECT_EQ(o.ind, 5.5) << "mov 4, create 1, the first step's 0.5";
    run.steps(3);
    EXPECT_EQ(o.ind, 8) << "the second step's 0.5; the timeline's 2 after its wait of 3 frames";
    EXPECT_FALSE(o.scripts->TML[0].run);
}

TEST(ScriptedRoom, ARunawayTimelineStopsTheRunWithTheDialog) {
    test::RecordingPort port;
    const PropertyValue tml = PropertyList{PropertyList{1.0, PropertyList{add(1), PropertyList{0.02, 0.0, 0.0}}}};
    HeadlessRun run(scriptedGame({{"tml", tml}}), port, 1);
    ASSERT_TRUE(run.begin(0));
    EXPECT_EQ(run.runner().world().run, 0) << "the run stopped";
    EXPECT_EQ(std::count(port.calls.begin(), port.calls.end(), "fatalLoop 0 64 96 0 1"), 1);
    const double frame = theInstance(run.runner()).ind;
    run.steps(5);
    EXPECT_EQ(theInstance(run.runner()).ind, frame) << "no step runs after the error";
}

// A lantern (kind 12, collision type 1) glides 8 pixels a frame through a flower that counts
// what its collision conditions see of the lantern's class (key 12 + 5) in Counters 1 to 4:
// began, touching, ended, apart.
TEST(ScriptedRoom, ContactStatesFollowAnInstanceGlidingThrough) {
    test::RecordingPort port;
    const auto count = [](double counter, double code) {
        return PropertyList{0.04, 0.0, PropertyList{PropertyList{code, 0.0, 17.0}},
                            PropertyList{PropertyList{3.09, counter, PropertyList{0.0, 1.0}}}};
    };
    const PropertyValue lanternTml =
        PropertyList{PropertyList{1.0, PropertyList{PropertyList{1.18, 1.0, 8.0, 1.0, 0.0}, PropertyList{0.01, 0.0, 1.0},
                                                    PropertyList{0.02, 0.0, 0.0}}}};
    const PropertyValue flowerTrg =
        PropertyList{PropertyList{1.0, PropertyList{count(1, 8.01), count(2, 8.03), count(3, 8.02), count(4, 8.04)}}};
    std::vector<data::RoomEntry> room = {{3, 1, 0, 96, {{"cm", 1.0}, {"tml", lanternTml}}},
                                         {3, 2, 64, 96, {{"trg", flowerTrg}}}};
    HeadlessRun run(scriptedGame(room), port, 1);
    ASSERT_TRUE(run.begin(0));
    run.steps(19);  // 20 steps: the lantern moved to x = 160, well past the flower
    const std::vector<double>& c = run.runner().world().counter;
    // Overlapping boxes (strictly) at x = 56, 64 and 72: three frames in contact.
    EXPECT_EQ(c[1], 1) << "began once";
    EXPECT_EQ(c[2], 3) << "touching three frames";
    EXPECT_EQ(c[3], 1) << "ended once";
    EXPECT_EQ(c[4], 20 - 3) << "apart in every other frame, the ending one included";
}

// Starting the room again (as the page's restart does) starts every script afresh: the run ends
// where a fresh run with the same seed does.
TEST(ScriptedRoom, StartingAgainStartsTheScriptsAfresh) {
    const auto game = [] {
        const PropertyValue lanternTml = PropertyList{PropertyList{
            1.0, PropertyList{PropertyList{1.18, 1.0, 8.0, 1.0, 0.0}, PropertyList{0.01, 0.0, 1.0}, PropertyList{0.02, 0.0, 0.0}}}};
        const PropertyValue flowerTrg = PropertyList{PropertyList{
            1.0, PropertyList{PropertyList{0.04, 1.0, PropertyList{PropertyList{8.01, 0.0, 17.0}},
                                           PropertyList{PropertyList{1.11, PropertyList{0.0, 1.0}}}}}}};
        return scriptedGame(std::vector<data::RoomEntry>{{3, 1, 0, 96, {{"cm", 1.0}, {"tml", lanternTml}}},
                                                         {3, 2, 64, 96, {{"trg", flowerTrg}}}});
    };
    test::RecordingPort port;
    HeadlessRun fresh(game(), port, 3);
    ASSERT_TRUE(fresh.begin(0));
    fresh.steps(30);
    HeadlessRun again(game(), port, 1);
    ASSERT_TRUE(again.begin(0));
    again.steps(40);
    again.runner().world().rng.seed = 3;
    again.runner().start(0, false, true);
    again.steps(30);
    EXPECT_EQ(hashText(again.stateHash()), hashText(fresh.stateHash()));
}

}  // namespace
}  // namespace ztr
