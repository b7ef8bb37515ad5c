// Point layouts (circle, polygon) shared by groups and emissions, and how preparation reads a
// controller's arrangement and matches member ids against groups.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/dmath.h"
#include "data/value.h"
#include "objects/group.h"
#include "objects/patterns.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyRecord;
using data::PropertyValue;

struct Point {
    double x, y, a;
};

std::vector<Point> circlePoints(double n, double r, double start = 0) {
    std::vector<Point> out;
    circle([&out](double x, double y, double a) { out.push_back({x, y, a}); }, n, r, start);
    return out;
}

std::vector<Point> polygonPoints(double sides, double perSide, double r, double start = 0) {
    std::vector<Point> out;
    polygon([&out](double x, double y, double a) { out.push_back({x, y, a}); }, sides, perSide, r, start);
    return out;
}

void expectPoints(const std::vector<Point>& got, const std::vector<Point>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << "point " << i;
        EXPECT_NEAR(got[i].a, want[i].a, 1e-12) << "point " << i;
    }
}

TEST(Patterns, CircleGoesCounterClockwiseFromTheStartAngle) {
    // y grows downwards: 90 degrees is up.
    expectPoints(circlePoints(4, 10), {{10, 0, 0}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270}});
    expectPoints(circlePoints(2, 5, 90), {{0, -5, 90}, {0, 5, 270}});
    // A fractional count spaces as given and lays out the whole points below it.
    expectPoints(circlePoints(2.5, 1), {{1, 0, 0}, {dm::cosDeg(144), -dm::sinDeg(144), 144},
                                        {dm::cosDeg(288), -dm::sinDeg(288), 288}});
    EXPECT_TRUE(circlePoints(0, 10).empty());
    EXPECT_TRUE(circlePoints(-3, 10).empty());
    EXPECT_TRUE(circlePoints(std::nan(""), 10).empty());
}

TEST(Patterns, PolygonWalksItsSidesFromTheFirstCorner) {
    // A square of radius 10 with two points a side: each corner, then its side's midpoint;
    // every point carries its side's heading.
    expectPoints(polygonPoints(4, 2, 10), {{10, 0, 135}, {5, -5, 135}, {0, -10, 225}, {-5, -5, 225},
                                           {-10, 0, 315}, {-5, 5, 315}, {0, 10, 405}, {5, 5, 405}});
    // Turned by 90 degrees: the first corner is at the top.
    const std::vector<Point> turned = polygonPoints(4, 1, 10, 90);
    expectPoints(turned, {{0, -10, 225}, {-10, 0, 315}, {0, 10, 405}, {10, 0, 495}});
    // A triangle with one point a side: its three corners.
    const std::vector<Point> tri = polygonPoints(3, 1, 10);
    ASSERT_EQ(tri.size(), 3u);
    EXPECT_NEAR(tri[1].x, 10 * dm::cosDeg(120), 1e-12);
    EXPECT_NEAR(tri[1].y, -10 * dm::sinDeg(120), 1e-12);
    EXPECT_NEAR(tri[2].x, 10 * dm::cosDeg(240), 1e-12);
    EXPECT_NEAR(tri[2].y, -10 * dm::sinDeg(240), 1e-12);
    EXPECT_TRUE(polygonPoints(0, 3, 10).empty());
    EXPECT_TRUE(polygonPoints(4, 0, 10).empty());
}

PropertyRecord controller(PropertyValue gpm, const char* gid = "g") {
    PropertyRecord r;
    r.set("gpm", std::move(gpm));
    r.set("gid", gid);
    return r;
}

TEST(GroupRecord, ArrangementsGiveTheirPoints) {
    std::vector<std::string> problems;
    const GroupRecord free = makeGroupRecord(controller(PropertyList{0.0}), problems, "here");
    EXPECT_EQ(free.mode, 0);
    EXPECT_TRUE(free.points.empty()) << "free groups take their members' offsets later";
    const GroupRecord ring = makeGroupRecord(controller(PropertyList{1.0, 4.0, 20.0}), problems, "here");
    ASSERT_EQ(ring.points.size(), 4u);
    EXPECT_EQ(*ring.points[1], (std::array<double, 2>{0, -20}));
    // Polygon: sides, radius, points per side ([2, sides, radius, per side]).
    const GroupRecord square = makeGroupRecord(controller(PropertyList{2.0, 4.0, 10.0, 2.0}), problems, "here");
    ASSERT_EQ(square.points.size(), 8u);
    EXPECT_NEAR((*square.points[1])[0], 5, 1e-12);
    EXPECT_NEAR((*square.points[1])[1], -5, 1e-12);
    EXPECT_EQ(square.id, "g");
    EXPECT_TRUE(problems.empty());

    const GroupRecord odd = makeGroupRecord(controller(PropertyList{3.0, 4.0, 10.0}), problems, "here");
    EXPECT_TRUE(odd.points.empty());
    const GroupRecord huge = makeGroupRecord(controller(PropertyList{1.0, 1e9, 10.0}), problems, "there");
    EXPECT_EQ(huge.points.size(), size_t(kMaxGroupPoints));
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "here gpm: arrangement 3 is not 0, 1 or 2; the group has no points",
                            "there gpm: more than 65536 points; the group keeps the first 65536"}));
}

TEST(GroupRecord, MemberIdsMatchTheFirstGroupTheyBeginWith) {
    std::vector<GroupRecord> groups(3);
    groups[0].id = "a";
    groups[1].id = "ab";
    groups[2].id = "1";
    struct Case {
        PropertyValue gpi;
        int group, member;  // -1: no match
        const char* why;
    };
    const Case cases[] = {
        {"a3", 0, 3, ""},
        {"a 12x", 0, 12, ""},  // the leading whole number, as the page reads it
        {12.0, 2, 2, ""},      // a number is matched as written
        {"ab1", -1, -1, "no member number follows the group id \"a\""},  // "a" comes first
        {"b1", -1, -1, "no group's id begins it"},
        {"a-2", -1, -1, "member number -2 is below 0"},
        {"a70000", -1, -1, "member number 70000 is beyond the 65536 a group can hold"},
        {true, -1, -1, "not a text or a number"},
    };
    for (const Case& c : cases) {
        int g = -1, m = -1;
        std::string why;
        const bool ok = matchMember(groups, &c.gpi, g, m, why);
        EXPECT_EQ(ok, c.group >= 0) << c.why;
        if (ok) {
            EXPECT_EQ(g, c.group);
            EXPECT_EQ(m, c.member);
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
}

}  // namespace
}  // namespace ztr
