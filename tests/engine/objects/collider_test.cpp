#include <gtest/gtest.h>

#include "base/dmath.h"
#include "objects/collider.h"
#include "objects/fields.h"
#include <cmath>
#include "objects_fixture.h"

namespace ztr {
namespace {

using test::box;

TEST(Collider, BoxRule) {
    SpriteInfo sheet;  // player sheet: mirrored figures keep their box on the same pixels
    sheet.i = 0;
    SpriteInfo other;
    other.i = 1;
    struct Case {
        const char* name;
        const SpriteInfo* spr;
        double scx, ang;
        Box B;
        std::array<uint8_t, 4> BV;
    };
    // Box 10 x 20 at (100, 100), origin 2 from the left and 3 from the top.
    const Case cases[] = {
        {"plain", nullptr, 1, 0, {98, 97, 108, 117}, {0, 1, 6, 7}},
        {"mirrored: V0 is the right-hand corner", nullptr, -1, 0, {92, 97, 102, 117}, {2, 1, 4, 7}},
        {"mirrored player pose uses boxL + 1", &sheet, -1, 0, {93, 97, 103, 117}, {2, 1, 4, 7}},
        {"unmirrored player pose", &sheet, 1, 0, {98, 97, 108, 117}, {0, 1, 6, 7}},
        {"mirrored other sprite", &other, -1, 0, {92, 97, 102, 117}, {2, 1, 4, 7}},
        {"quarter turn", nullptr, 1, 90, {97, 92, 117, 102}, {0, 3, 6, 5}},
        {"half turn", nullptr, 1, 180, {92, 83, 102, 103}, {2, 5, 4, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = box(100, 100, 10, 20, 2, 3);
        o->spr = c.spr;
        o->setAng(c.ang);
        test::setScale(*o, c.scx, 1);
        EXPECT_EQ(o->B, c.B);
        EXPECT_EQ(o->BV, c.BV);
        EXPECT_LT(o->B[0], o->B[2]);
    }
}

TEST(Collider, BoxIsComputedOnlyWhenStale) {
    auto o = box(0, 0, 10, 10);
    o->x = 50;  // a direct write leaves the box as it was
    o->cB();
    EXPECT_EQ(o->B[0], 0);
    o->setX(50.0);
    EXPECT_EQ(o->x, 50);
    o->x = 40;
    o->setX(50);
    EXPECT_FALSE(o->calc);
    EXPECT_TRUE(o->m_);
    o->cB();
    EXPECT_EQ(o->B[0], 50);
}

TEST(Collider, BmReroundsFromTheCorners) {
    auto o = box(10.3, 0, 10, 10);
    EXPECT_EQ(o->B[0], 10);
    o->Bm(0.4, 0);
    EXPECT_EQ(o->B[0], 11);  // round(10.7)
    o->Bm(0.4, 0);
    EXPECT_EQ(o->B[0], 11);  // round(11.1), not 10 + 0 + 0
    EXPECT_DOUBLE_EQ(o->x, 11.1);
    EXPECT_TRUE(o->calc);
    auto z = box(0, 0, 10, 10);
    z->Bm(0.5, -2.5);
    EXPECT_EQ(z->B, (Box{1, -2, 11, 8}));  // halves round toward positive infinity
}

TEST(Collider, MoveOxyKeepsThePicture) {
    auto o = box(100, 100, 10, 10);
    o->scx = 2;
    moveOxy(*o, 5, 0);
    EXPECT_EQ(o->sprX, 5);
    EXPECT_EQ(o->x, 110);
    EXPECT_EQ(o->y, 100);
    moveOxy(*o, 5, 0);  // unchanged origin: nothing happens
    EXPECT_EQ(o->x, 110);

    auto r = box(0, 0, 10, 10);
    r->setAng(90);
    moveOxy(*r, 0, 4);
    const double c = dm::cosDeg(90), s = dm::sinDeg(90);
    EXPECT_EQ(r->x, 4 * s);
    EXPECT_EQ(r->y, 4 * c);
}

// The separating-axis test treats a shared edge as apart.
TEST(Collider, RotatedBoxTouchingAlongAnEdgeIsApart) {
    auto diamond = box(0, 0, 10, 10);
    diamond->setAng(45);
    diamond->y = 10 * diamond->sinA();  // puts its top corner exactly on y = 0
    diamond->calc = false;
    diamond->cB();
    ASSERT_EQ(diamond->V[3], 0);
    auto wall = box(-5, -20, 20, 20);  // bottom edge at y = 0
    const Box& q = diamond->B;
    EXPECT_FALSE(diamond->_meet(0, 0, q[0], q[1], q[2], q[3], *wall));
    EXPECT_TRUE(diamond->_meet(0, -0.5, q[0], q[1] - 1, q[2], q[3] - 1, *wall));
    // Apart also when asked the other way round.
    const Box& w = wall->B;
    EXPECT_FALSE(wall->_meet(0, 0, w[0], w[1], w[2], w[3], *diamond));
}

TEST(Collider, ZeroSizedOthersNeverTouch) {
    auto a = box(0, 0, 10, 10), z = box(0, 0, 10, 10);
    test::setScale(*z, 0, 1);
    const Box& q = a->B;
    EXPECT_FALSE(a->_meet(0, 0, q[0], q[1], q[2], q[3], *z));
}

struct MaskCase {
    const char* name;
    double scx, scy, ang;
    double ox, oy;  // where the unmasked 1x1 probe sits
    bool hit;
};

// A 4 x 4 mask with only its bottom-right pixel set, at (100, 100), origin at the box's
// top-left; probes are unmasked 1 x 1 boxes.
TEST(Collider, SingleMaskTest) {
    SpriteInfo s = test::maskSprite({"....", "....", "....", "...#"});
    const MaskCase cases[] = {
        {"set pixel", 1, 1, 0, 103, 103, true},
        {"clear pixel inside the box", 1, 1, 0, 100, 100, false},
        {"scaled up: the pixel covers 2 x 2", 2, 2, 0, 107, 107, true},
        {"scaled up: the neighbour is clear", 2, 2, 0, 105, 105, false},
        {"mirrored: the pixel is on the left", -1, 1, 0, 96, 103, true},
        {"mirrored: the right side is clear", -1, 1, 0, 99, 103, false},
        {"shrunk: the pixel lies between pixel centres", 0.25, 0.25, 0, 100, 100, true},
        {"shrunk: clear elsewhere", 0.5, 0.5, 0, 100, 100, false},
        {"turned a quarter: the pixel is up-right", 1, 1, 90, 103, 96, true},
        {"turned a quarter: clear down-right", 1, 1, 90, 103, 103, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = box(100, 100, 4, 4);
        test::useSprite(*m, s);
        m->setAng(c.ang);
        test::setScale(*m, c.scx, c.scy);
        auto p = box(c.ox, c.oy, 1, 1);
        EXPECT_EQ(p->meetOXY(0, 0, *m), c.hit);  // masked object as the other
        EXPECT_EQ(m->meetOXY(0, 0, *p), c.hit);  // masked object as the querier
    }
}

TEST(Collider, JointMaskTest) {
    SpriteInfo diag = test::maskSprite({"#...", ".#..", "..#.", "...#"});
    SpriteInfo anti = test::maskSprite({"...#", "..#.", ".#..", "#..."});
    SpriteInfo corner = test::maskSprite({"....", "....", "....", "#..."});
    auto a = box(0, 0, 4, 4), b = box(0, 0, 4, 4);
    test::useSprite(*a, diag);
    test::useSprite(*b, anti);
    EXPECT_FALSE(a->meetOXY(0, 0, *b));  // 4 x 4 diagonals of even size never share a pixel
    EXPECT_TRUE(a->meetOXY(1, 0, *b));   // shifted by one they cross
    test::useSprite(*b, corner);
    EXPECT_FALSE(a->meetOXY(0, 0, *b));
    EXPECT_TRUE(a->meetOXY(0, 3, *b));  // a's top-left pixel on b's bottom-left

    // One masked, one rotated box: the box only needs to cover the set pixel.
    auto r = box(0, 3.5, 2, 1, 0, 0.5);
    r->setAng(45);
    r->calc = false;
    r->cB();
    test::useSprite(*b, corner);
    EXPECT_TRUE(r->meetOXY(0, 0, *b));
    EXPECT_FALSE(r->meetOXY(2, -2, *b));
}

TEST(Collider, MirroredPlayerPoseMaskUsesFixedBoxL) {
    // Pose 3 wide with its origin in the middle column; only the left column is solid.
    SpriteInfo pose = test::maskSprite({"#..", "#..", "#.."}, 0);
    auto p = box(10, 0, 3, 3, 1, 0);
    test::useSprite(*p, pose);
    test::setScale(*p, -1, 1);
    // With boxL + 1 the mirrored box covers the same pixels as the unmirrored one, and the
    // solid column moves to its right-hand end.
    EXPECT_EQ(p->B, (Box{9, 0, 12, 3}));
    EXPECT_TRUE(box(11, 1, 1, 1)->meetOXY(0, 0, *p));
    EXPECT_FALSE(box(10, 1, 1, 1)->meetOXY(0, 0, *p));
    EXPECT_FALSE(box(9, 1, 1, 1)->meetOXY(0, 0, *p));
}

TEST(Collider, ScrolledMaskFollowsTheFrame) {
    SpriteInfo s = test::maskSprite({"#...", "....", "....", "...."});
    s.j = 1;  // one column of scroll per frame
    s.frames = {0};
    EXPECT_TRUE(s.maskAt(0, 0, 0));
    EXPECT_FALSE(s.maskAt(1, 0, 0));
    EXPECT_TRUE(s.maskAt(1, 1, 0));   // frame 1 shows the picture shifted right by one
    EXPECT_TRUE(s.maskAt(5, 1, 0));   // wraps every four frames
    EXPECT_TRUE(s.maskAt(-1, 3, 0));  // and wraps into [0, w) for negative shifts
    s.j = 0;
    s.k = 2;
    EXPECT_TRUE(s.maskAt(1, 0, 2));
    EXPECT_FALSE(s.maskAt(7, 0, 0));  // frames beyond the list read clear without scroll too
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

TEST(Fields, DefinitionKeysLandOnTypedFields) {
    Collider o(0, 0);
    struct { const char* key; double v; } known[] = {
        {"h_", 2.5}, {"scx", -1}, {"ang", 45}, {"al", 0.5}, {"cbm", 2.9}, {"bm", 3}, {"or", 1},
    };
    for (auto k : known) EXPECT_TRUE(assignField(o, k.key, k.v)) << k.key;
    EXPECT_EQ(o.h_, 2.5);
    EXPECT_EQ(o.spd, 0);  // a plain copy: no setter runs
    EXPECT_EQ(o.scx, -1);
    EXPECT_EQ(o.ang, 45);
    EXPECT_EQ(o.al, 0.5);
    EXPECT_EQ(o.cbm, 2);
    EXPECT_EQ(o.bm, 3);
    EXPECT_TRUE(o.or_);
    EXPECT_FALSE(assignField(o, "trg", 1));
    EXPECT_FALSE(assignField(o, "H_", 1));  // keys are case-sensitive
    EXPECT_TRUE(assignField(o, "or", std::nan("")));
    EXPECT_FALSE(o.or_);
}

}  // namespace
}  // namespace ztr
