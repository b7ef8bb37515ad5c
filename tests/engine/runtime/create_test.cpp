// Instances created during play: built like placed ones, their creation list before they join
// their layer, active at once (a later layer's instance takes part in the rest of the step), and
// the two guards that stop a runaway creation with the loop error of kind 2.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/port/recording_port.h"
#include "engine/script/scripted_game.h"
#include "runtime/create.h"
#include "runtime/headless_run.h"
#include "script/run.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyValue;

PropertyValue add(double n) { return PropertyList{1.11, PropertyList{1.0, n}}; }

// Stands in for a creating action: in its step it creates `count` instances from `rec` at
// (200, 300) in layer 5.
struct Creator : BuiltinObject {
    World& w;
    InstanceRecord rec;
    int count;
    Creator(World& world, InstanceRecord r, int n) : BuiltinObject(2, 10, 20, 2), w(world), rec(std::move(r)), count(n) {
        phases = kPhaseStep1;
    }
    void step1() override {
        for (; count > 0; --count) createInstance(w, rec, 200, 300, 5, *this);
    }
};

struct Room {
    test::RecordingPort port;
    HeadlessRun run;
    explicit Room(std::vector<data::RoomOverride> own)
        : run(test::scriptedGame({{3, 0, 64, 96, std::move(own)}}), port, 1) {}
    World& w() { return run.runner().world(); }
    // The placed instance's record: what a creating action of its object would use.
    const InstanceRecord& record() { return w().prep.rooms[0].o[3].at(0); }
    void creator(InstanceRecord rec, int n) { w().L[2].create(std::make_unique<Creator>(w(), std::move(rec), n)); }
    int fatal(const std::string& call) { return int(std::count(port.calls.begin(), port.calls.end(), call)); }
};

TEST(CreateInstance, JoinsAtOnceAfterItsCreationListAndTakesPartInTheRestOfTheStep) {
    const PropertyValue trg = PropertyList{
        PropertyList{4.0, PropertyList{add(0.25)}},  // create
        PropertyList{1.0, PropertyList{add(0.5)}},   // step
    };
    Room room({{"mov", PropertyList{add(4)}}, {"trg", trg}, {"cm", 1.0}});
    ASSERT_TRUE(room.run.begin(0));
    room.creator(room.record(), 1);
    room.run.steps(1);
    World& w = room.w();
    ASSERT_EQ(w.L[5].o.size(), 1u);
    const BuiltinObject& made = *w.L[5].o[0];
    EXPECT_EQ(w.L[5].a.size(), 1u) << "active at once";
    EXPECT_FALSE(made.handle().empty());
    EXPECT_EQ(made.dep, 5);
    EXPECT_EQ(made.xs, 200);
    EXPECT_EQ(made.ys, 300);
    EXPECT_EQ(made.ind, 4.75) << "its creation list, its creation hook, then its step trigger in the same step";
    EXPECT_TRUE(w.Col._.registered(made)) << "collision type 1 joins the grid";
    room.run.steps(1);
    EXPECT_EQ(made.ind, 5.25);
}

TEST(CreateInstance, MoreThan9999CreationsIntoOneLayerInOnePassStopTheRun) {
    Room room({});
    ASSERT_TRUE(room.run.begin(0));
    InstanceRecord plain;  // no sprite, no scripts: cheap to make ten thousand of
    plain.kind = 2;
    room.creator(plain, 9999);
    room.run.steps(1);
    EXPECT_EQ(room.w().run, 1) << "9,999 creations are allowed";
    EXPECT_EQ(room.fatal("fatalLoop 2 200 300 0 0"), 0);
    room.creator(plain, 10000);
    room.run.steps(1);
    EXPECT_EQ(room.w().run, 0);
    EXPECT_EQ(room.fatal("fatalLoop 2 200 300 0 0"), 1) << "charged to the new instance";
}

TEST(CreateInstance, NestingBeyondTheCapStopsTheRunChargedToTheCreator) {
    Room room({});
    ASSERT_TRUE(room.run.begin(0));
    InstanceRecord plain;
    plain.kind = 2;
    room.w().creationNesting = kCreationNesting - 1;  // as if that many creations were under way
    room.creator(plain, 1);
    room.run.steps(1);
    EXPECT_EQ(room.w().run, 1) << "the last level allowed";
    room.w().creationNesting = kCreationNesting;
    room.creator(plain, 1);
    room.run.steps(1);
    EXPECT_EQ(room.w().run, 0);
    EXPECT_EQ(room.fatal("fatalLoop 2 10 20 0 0"), 1);
}

TEST(CreateInstance, TheRoomsCreatableEntriesArePreparedAsTheRoomWouldPlaceThem) {
    data::GameDocument d = test::scriptedDocument({{3, 0, 64, 96, {}}});
    d._o[1].add.set("trg", PropertyList{PropertyList{1.0, PropertyList{add(1)}}});
    d.R[0]._i = {1, 2, 1};  // a repeated index is prepared once
    test::RecordingPort port;
    HeadlessRun run(data::prepareGame(std::move(d)), port, 1);
    ASSERT_TRUE(run.begin(0));
    World& w = run.runner().world();
    const PreparedRoom& pr = w.prep.rooms[0];
    ASSERT_EQ(pr.made.size(), 2u);
    const InstanceRecord* lantern = pr.madeRecord(1);
    ASSERT_NE(lantern, nullptr);
    EXPECT_EQ(lantern->kind, 12);
    EXPECT_EQ(lantern->spr, w.prep.rooms[0].o[3].at(0).spr) << "the room's sprite for the entry";
    EXPECT_EQ(lantern->behaviour, w.prep.objectBehaviours[1]);
    ASSERT_GE(lantern->behaviour, 0);
    EXPECT_EQ(pr.madeRecord(2)->behaviour, -1);
    EXPECT_EQ(pr.madeRecord(0), nullptr);

    BuiltinObject& made = createInstance(w, *lantern, 300, 200, 4, *w.L[3].o.at(0));
    run.steps(1);
    EXPECT_EQ(made.obj, 12);
    EXPECT_EQ(made.ind, 1) << "its step trigger ran";
}

// Link 1: the creator marks the new instance; link 2: the new instance marks its creator (and
// only it); 0 neither.
TEST(CreateInstance, LinksTieCreatorAndCreatedThroughTheirMarkedLists) {
    for (const int link : {0, 1, 2}) {
        SCOPED_TRACE(link);
        Room room({{"trg", PropertyList{PropertyList{1.0, PropertyList{add(0)}}}}});
        ASSERT_TRUE(room.run.begin(0));
        BuiltinObject& creator = *room.w().L[3].o.at(0);
        ASSERT_TRUE(creator.scripts);
        BuiltinObject& made = createInstance(room.w(), room.record(), 10, 10, 3, creator, link);
        ASSERT_TRUE(made.scripts);
        const MarkedList& byCreator = creator.scripts->mK;
        const MarkedList& byMade = made.scripts->mK;
        EXPECT_EQ(byCreator.size(), link == 1 ? 1u : 0u);
        if (link == 1) EXPECT_EQ(byCreator[0], made.handle());
        EXPECT_EQ(byMade.size(), link == 2 ? 1u : 0u);
        if (link == 2) EXPECT_EQ(byMade[0], creator.handle());
    }
}

// Animated sprites loop their frames without being told to, unless the first default
// behaviour is the one that stops at frame 0.
TEST(CreateInstance, AnAnimatedObjectLoopsItsFrames) {
    struct Case {
        std::vector<data::RoomOverride> own;
        double ind;  // after 5 steps (the start's and 4 more)
    };
    const std::vector<Case> cases = {
        {{{"ims", PropertyValue(2.0)}}, 2.5},
        {{}, 0},  // the test sprite itself does not animate
        {{{"ims", PropertyValue(2.0)}, {"def", PropertyValue(1.0)}}, 0},  // stops at frame 0
    };
    for (const Case& c : cases) {
        test::RecordingPort port;
        HeadlessRun run(test::scriptedGame({{3, 0, 64, 96, c.own}}), port, 1);
        ASSERT_TRUE(run.begin(0));
        run.steps(4);
        const BuiltinObject& o = *run.runner().world().L[3].o.at(0);
        EXPECT_EQ(o.ind, c.ind) << c.own.size();
    }
}

TEST(CreateInstance, TheRecordsOwnAnimationSpeedBeatsTheSprites) {
    // The looping animation (def 0) at 2 steps a frame; the test sprite itself is not animated.
    for (const double ims : {2.0, 0.0}) {
        test::RecordingPort port;
        std::vector<data::RoomOverride> own{{"def", PropertyValue(0.0)}};
        if (ims != 0) own.push_back({"ims", PropertyValue(ims)});
        HeadlessRun run(test::scriptedGame({{3, 0, 64, 96, std::move(own)}}), port, 1);
        ASSERT_TRUE(run.begin(0));
        run.steps(2);
        EXPECT_EQ(run.runner().world().L[3].o.at(0)->ind, ims != 0 ? 1.5 : 0) << ims;
    }
}

}  // namespace
}  // namespace ztr
