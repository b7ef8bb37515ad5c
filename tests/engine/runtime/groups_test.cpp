// Groups in a running room: members placed at their points turned and scaled by the
// controller, nested groups carried along, release and cascade when the controller goes, the
// initial update's marks and collision-moving, activation through the group, memberships that
// would loop dropped at preparation, and a member's movement actions moving its point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/port/recording_port.h"
#include "engine/script/scripted_game.h"
#include "runtime/headless_run.h"
#include "runtime/room_entry.h"
#include "script/program.h"
#include "script/run.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyValue;
using data::RoomOverride;
using L = PropertyList;

constexpr int kPlain = 2;       // library entry of kind 8: a sprite and nothing else
constexpr int kController = 3;  // library entry of kind 10

data::PreparedGame groupGame(std::vector<data::RoomEntry> entries) {
    data::GameDocument d = test::scriptedDocument(std::move(entries));
    data::ObjectRecord c;
    c.ind = 10;
    d._o.push_back(c);
    d.reindex();
    return data::prepareGame(std::move(d));
}

// A controller of a free group `gid` at (x, y) in `layer` with `more` settings.
data::RoomEntry controllerAt(int layer, double x, double y, const char* gid, std::vector<RoomOverride> more = {}) {
    more.push_back({"gpm", L{0.0}});
    more.push_back({"gid", gid});
    return {layer, kController, x, y, std::move(more)};
}
data::RoomEntry memberAt(int layer, double x, double y, const char* gpi, std::vector<RoomOverride> more = {}) {
    more.push_back({"gpi", gpi});
    return {layer, kPlain, x, y, std::move(more)};
}

// The room started (its first step run).
struct GroupRoom {
    test::RecordingPort port;
    HeadlessRun run;
    explicit GroupRoom(std::vector<data::RoomEntry> entries) : run(groupGame(std::move(entries)), port, 1) {
        EXPECT_TRUE(run.begin(0));
    }
    World& w() { return run.runner().world(); }
    BuiltinObject& at(int layer, size_t i) { return *w().L[size_t(layer)].o.at(i); }
    bool active(const BuiltinObject& o) {
        const auto& a = w().L[size_t(o.dep)].a;
        return std::count(a.begin(), a.end(), &o) == 1;
    }
};

TEST(Groups, MembersStandAtTheirPointsTurnedAndScaledByTheController) {
    struct Case {
        const char* name;
        std::vector<RoomOverride> c;  // the controller's transform, at (100, 100)
        double mx, my;                // the member as placed: its point is the offset
        double x, y;                  // where the group puts it
    };
    const Case cases[] = {
        {"turned by 90 degrees", {{"ang", 90.0}}, 110, 100, 100, 90},
        {"turned by 90, an offset on both axes", {{"ang", 90.0}}, 110, 105, 105, 90},
        {"turned by 180", {{"ang", 180.0}}, 110, 100, 90, 100},
        {"scaled", {{"scx", 2.0}, {"scy", 3.0}}, 110, 105, 120, 115},
        {"as placed", {}, 110, 105, 110, 105},
    };
    for (const Case& c : cases) {
        GroupRoom room({controllerAt(3, 100, 100, "g", c.c), memberAt(3, c.mx, c.my, "g0")});
        const BuiltinObject& m = room.at(3, 1);
        ASSERT_NE(m.gpi, nullptr) << c.name;
        EXPECT_EQ(m.gpi->x, c.mx - 100) << c.name;
        EXPECT_EQ(m.gpi->y, c.my - 100) << c.name;
        EXPECT_EQ(m.x, c.x) << c.name;
        EXPECT_EQ(m.y, c.y) << c.name;
    }
}

TEST(Groups, CircleAndPolygonGroupsPlaceMembersOnTheirLayouts) {
    std::vector<data::RoomEntry> room = {
        {3, kController, 200, 200, {{"gpm", L{1.0, 4.0, 20.0}}, {"gid", "c"}}},
        {3, kController, 400, 400, {{"gpm", L{2.0, 4.0, 10.0, 2.0}}, {"gid", "p"}}},
    };
    for (const char* id : {"c0", "c1", "c2", "c3", "p1", "p2", "c7"}) room.push_back(memberAt(3, 0, 0, id));
    GroupRoom r(room);
    const double want[6][2] = {{220, 200}, {200, 180}, {180, 200}, {200, 220}, {405, 395}, {400, 390}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(r.at(3, 2 + i).x, want[i][0], 1e-12) << i;
        EXPECT_NEAR(r.at(3, 2 + i).y, want[i][1], 1e-12) << i;
    }
    // A circle of four has no point 7: that member stays where it was put, out of any group.
    const BuiltinObject& stray = r.at(3, 8);
    EXPECT_EQ(stray.gpi, nullptr);
    EXPECT_EQ(stray.x, 0);
    EXPECT_EQ(r.w().prep.problems,
              std::vector<std::string>{"R[0] instance 8 gpi: its group has no point 7; it stays out of every group"});
}

TEST(Groups, AnInnerGroupMovesAndTurnsWithTheOuterOne) {
    // The outer controller moves 2 pixels a frame and turns its members with it (cag); the
    // inner controller is its member at point (50, 0), and has a member at (10, 0) of its own.
    GroupRoom r({
        controllerAt(2, 100, 100, "o", {{"ang", 90.0}, {"cag", 1.0}, {"mov", L{L{2.03, L{0.0, 2.0, 0.0}}}}}),
        controllerAt(5, 150, 100, "i", {{"gpi", "o0"}}),
        memberAt(8, 160, 100, "i0"),
    });
    const BuiltinObject& outer = r.at(2, 0);
    const BuiltinObject& inner = r.at(5, 0);
    const BuiltinObject& m = r.at(8, 0);
    // After the first step: the outer at (102, 100); the inner turned up (90 degrees) at
    // (102, 50), its own member 10 further along its turned x axis.
    EXPECT_EQ(outer.x, 102);
    EXPECT_EQ(inner.x, 102);
    EXPECT_EQ(inner.y, 50);
    EXPECT_EQ(inner.ang, 90);
    EXPECT_EQ(m.x, 102);
    EXPECT_EQ(m.y, 40);
    r.run.steps(5);
    EXPECT_EQ(outer.x, 112);
    EXPECT_EQ(inner.x, 112);
    EXPECT_EQ(m.x, 112);
    EXPECT_EQ(m.y, 40);
}

TEST(Groups, ADestroyedControllerReleasesItsMembersOrTakesThemWithIt) {
    for (const bool cds : {false, true}) {
        // The controller scales its members by 2 (csc); one member is a group with a member.
        GroupRoom r({
            controllerAt(3, 100, 100, "g", {{"scx", 2.0}, {"csc", 1.0}, {"cds", cds ? 1.0 : 0.0}}),
            memberAt(3, 110, 100, "g0", {{"scx", 1.5}}),
            controllerAt(3, 90, 100, "i", {{"gpi", "g1"}}),
            memberAt(3, 80, 100, "i0"),
        });
        BuiltinObject& c = r.at(3, 0);
        BuiltinObject& m = r.at(3, 1);
        const BuiltinObject& inner = r.at(3, 2);
        const BuiltinObject& deep = r.at(3, 3);
        ASSERT_EQ(m.scx, 3);
        ASSERT_EQ(m._scx, 1.5);
        EXPECT_EQ(m.x, 120) << "the scale spreads the points too";
        c.destroy();
        if (cds) {
            EXPECT_TRUE(m._des);
            EXPECT_TRUE(inner._des);
            EXPECT_TRUE(deep._des) << "member groups pass the cascade on";
            continue;
        }
        EXPECT_FALSE(m._des);
        EXPECT_EQ(m.gpi, nullptr);
        EXPECT_EQ(m._gi, -1);
        EXPECT_EQ(m.scx, 3);
        EXPECT_EQ(m._scx, 3) << "the scale it shows becomes its own";
        EXPECT_EQ(m.gscx, 1);
        EXPECT_EQ(inner._gi, -1);
        EXPECT_EQ(deep._gi, 1) << "the inner group keeps its own member";
        r.run.steps(2);
        activate(r.w(), false);
        EXPECT_TRUE(r.active(m)) << "a released member is activated on its own";
        EXPECT_EQ(m.x, 120);
    }
}

TEST(Groups, AMemberLeavingKeepsItsScaleAndEmptiesItsPoint) {
    GroupRoom r({controllerAt(3, 100, 100, "g", {{"scy", 0.5}, {"csc", 1.0}}), memberAt(3, 110, 100, "g0")});
    BuiltinObject& m = r.at(3, 1);
    ASSERT_EQ(m.scy, 0.5);
    cancelGroup(r.w(), m);
    EXPECT_EQ(m.gpi, nullptr);
    EXPECT_EQ(m._scy, 0.5);
    EXPECT_EQ(m.gscy, 1);
    EXPECT_TRUE(r.w().groups[0].o.empty());
    EXPECT_EQ(r.w().groups[0].p[0], nullptr);
}

TEST(Groups, PointsFromWhereAMemberStands) {
    // Turned by 90 degrees and scaled by 2: the frame's x axis points up, two pixels a unit.
    GroupRoom r({controllerAt(3, 100, 100, "g", {{"ang", 90.0}, {"scx", 2.0}, {"scy", 2.0}}),
                 memberAt(3, 110, 100, "g0")});
    BuiltinObject& m = r.at(3, 1);
    ASSERT_EQ(m.y, 80);
    m.setY(60);
    resetGrpPos(r.w(), m);
    EXPECT_EQ(m.gpi->x, 20);
    EXPECT_EQ(m.gpi->y, 0);
    double x = 110, y = 100;
    EXPECT_TRUE(toGroupFrame(r.w(), m, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
}

TEST(Groups, TheInitialUpdateMarksAndPassesCollisionMovingOn) {
    // The controller moves (a collision-moving list) and marks both ways (gmk 3). Member 0 has
    // scripts of its own that do not move it; member 1 has none.
    const PropertyValue frame = L{L{1.11, L{1.0, 1.0}}};
    GroupRoom r({
        controllerAt(3, 100, 100, "g", {{"gmk", 3.0}, {"mov", L{L{2.03, L{0.0, 1.0, 0.0}}}}}),
        memberAt(3, 110, 100, "g0", {{"mov", frame}}),
        memberAt(3, 120, 100, "g1"),
    });
    const BuiltinObject& c = r.at(3, 0);
    const BuiltinObject& a = r.at(3, 1);
    const BuiltinObject& b = r.at(3, 2);
    ASSERT_NE(c.scripts, nullptr);
    ASSERT_NE(a.scripts, nullptr);
    ASSERT_EQ(b.scripts, nullptr);
    // The controller marks its members from the last to the first.
    ASSERT_EQ(c.scripts->mK.size(), 2u);
    EXPECT_EQ(c.scripts->mK[0], b.handle());
    EXPECT_EQ(c.scripts->mK[1], a.handle());
    ASSERT_EQ(a.scripts->mK.size(), 1u);
    EXPECT_EQ(a.scripts->mK[0], c.handle());
    for (const BuiltinObject* m : {&a, &b}) {
        EXPECT_TRUE(m->colMov);
        EXPECT_TRUE(m->scriptFlags & script::kCollisionMoving);
        EXPECT_TRUE(m->phases & kPhaseStep2);
    }
    r.run.steps(3);
    EXPECT_EQ(b.x, 124);
    EXPECT_EQ(b.xp, b.x) << "its previous position is recorded at the end of each step";
}

TEST(Groups, AGroupIsActiveWhenItsControllerOrAnyMemberIsInTheArea) {
    GroupRoom r({
        controllerAt(5, 5000, 100, "far"),       // outside, with a member inside
        memberAt(2, 100, 100, "far0"),
        memberAt(8, 5100, 100, "far1"),          // outside, active with its group
        controllerAt(5, 5000, 300, "away"),      // outside with every member
        memberAt(2, 5100, 300, "away0"),
        controllerAt(11, 5000, 500, "screen"),   // always active on the screen layer
        memberAt(3, 6000, 500, "screen0"),
    });
    const auto check = [&r](const char* form) {
        EXPECT_TRUE(r.active(r.at(5, 0))) << form;
        EXPECT_TRUE(r.active(r.at(2, 0))) << form;
        EXPECT_TRUE(r.active(r.at(8, 0))) << form;
        EXPECT_FALSE(r.active(r.at(5, 1))) << form;
        EXPECT_FALSE(r.active(r.at(2, 1))) << form;
        EXPECT_TRUE(r.active(r.at(11, 0))) << form;
        EXPECT_TRUE(r.active(r.at(3, 0))) << form;
    };
    check("room entry");
    activate(r.w(), false);
    check("the area changed");
}

TEST(Groups, AMembershipThatWouldMakeAGroupContainItselfIsDropped) {
    // "s" names itself; "a" and "b" name each other (the second to join closes the loop).
    GroupRoom r({
        controllerAt(3, 100, 100, "s", {{"gpi", "s0"}}),
        memberAt(3, 110, 100, "s1"),
        controllerAt(4, 300, 100, "a", {{"gpi", "b0"}}),
        controllerAt(4, 350, 100, "b", {{"gpi", "a0"}}),
    });
    EXPECT_EQ(r.w().prep.problems,
              (std::vector<std::string>{"R[0] instance 0 gpi: the group would contain itself; it stays out of every group",
                                        "R[0] instance 3 gpi: the group would contain itself; it stays out of every group"}));
    EXPECT_EQ(r.at(3, 0)._gi, -1);
    EXPECT_EQ(r.at(3, 1)._gi, 0) << "its own member still joins";
    EXPECT_EQ(r.at(4, 0)._gi, 2);
    EXPECT_EQ(r.at(4, 1)._gi, -1);
    r.run.steps(3);  // the updates end
    EXPECT_EQ(r.w().run, 1);
}

TEST(Groups, AMembersMovementActionsMoveItsPoint) {
    // The group is turned by 90 degrees: a point moving along x moves its member up.
    GroupRoom r({
        controllerAt(3, 100, 100, "g", {{"ang", 90.0}}),
        memberAt(3, 110, 100, "g0", {{"mov", L{L{2.03, L{0.0, 3.0, 0.0}}}}}),
        // 1.10: x absolute 5, y relative: both are the point's, in the group's frame.
        memberAt(3, 100, 120, "g1", {{"mov", L{L{1.10, L{1.0, 5.0}, L{0.0, 0.0}}}}}),
    });
    const BuiltinObject& m = r.at(3, 1);
    const BuiltinObject& n = r.at(3, 2);
    EXPECT_EQ(m.h_, 0) << "the point has the velocity";
    EXPECT_EQ(m.gpi->h_, 3);
    EXPECT_EQ(m.gpi->x, 13);
    EXPECT_EQ(m.x, 100);
    EXPECT_EQ(m.y, 87);
    r.run.steps(2);
    EXPECT_EQ(m.gpi->x, 19);
    EXPECT_EQ(m.y, 81);
    EXPECT_EQ(n.gpi->x, 5);
    EXPECT_EQ(n.gpi->y, 20);
    EXPECT_EQ(n.x, 120);
    EXPECT_EQ(n.y, 95);
}

TEST(Groups, StoppingAMemberStopsEverythingMovingItsPoint) {
    // A move-to on the point would set its velocity every frame: 2.01 clears the point's slots.
    GroupRoom r({
        controllerAt(3, 100, 100, "g"),
        memberAt(3, 110, 100, "g0",
                 {{"mov", L{L{2.33, 0.0, 100.0, 0.0, 0.0, 0.0, 1.0, 50.0}}},
                  {"tml", L{L{1.0, L{L{0.01, 0.0, 2.0}, L{2.01}}}}}}),
    });
    const BuiltinObject& m = r.at(3, 1);
    r.run.steps(6);
    const double x = m.x;
    EXPECT_GT(x, 110);
    r.run.steps(5);
    EXPECT_EQ(m.x, x);
    EXPECT_EQ(m.gpi->MOV.filled, 0);
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// 7.21 with reference 3 measures from the member's group controller (its step adds 1 to its
// frame while its x is 10 right of the controller's); outside a group it is false.
TEST(Groups, RelativeToTheGroupControllerCondition) {
    const PropertyValue when = L{0.04, 0.0, L{L{7.21, 0.0, 0.0, 3.0, 0.0, 10.0}}, L{L{1.11, L{1.0, 1.0}}}, L{}};
    const PropertyValue trg = L{L{1.0, L{when}}};
    GroupRoom room({controllerAt(3, 100, 100, "g"), memberAt(3, 110, 100, "g0", {{"trg", trg}}),
                    {3, kPlain, 110, 100, {{"trg", trg}}}});
    EXPECT_EQ(room.at(3, 1).ind, 1) << "a member 10 right of its controller";
    EXPECT_EQ(room.at(3, 2).ind, 0) << "in no group";
}

}  // namespace
}  // namespace ztr
