#include <gtest/gtest.h>

#include "objects/collision.h"
#include "objects/pushout.h"
#include "objects_fixture.h"

namespace ztr {
namespace {

using test::box;
constexpr uint16_t kSolid = 3, kPlatform = 4;

struct World {
    Collisions col;
    PushOut po{col};
    std::vector<std::unique_ptr<Collider>> objs;
    World() { col.init(22, 800, 608); }
    Collider& add(std::unique_ptr<Collider> o, std::vector<uint16_t> classes) {
        o->cmL = std::move(classes);
        objs.push_back(std::move(o));
        col._.add(*objs.back());
        return *objs.back();
    }
    // An object that was at (x, y) last frame and has moved by its speed since.
    Collider& mover(double x, double y, double w, double h, double hs, double vs,
                    std::vector<uint16_t> classes = {}) {
        Collider& o = add(box(x, y, w, h), std::move(classes));
        o.setHV(hs, vs);
        o.setX(x + hs);
        o.setY(y + vs);
        col._.upd(o);
        return o;
    }
};

TEST(PushOut, StopsAndSnapsBackToThePreviousPixel) {
    World w;
    w.add(box(20, 0, 20, 10), {kSolid});
    Collider& o = w.mover(10, 0, 10, 10, 2.4, 0);
    setStayOut(o, {kSolid}, 0);
    w.po.colli(o);
    EXPECT_EQ(w.po.queue().size(), 1u);
    EXPECT_EQ(w.po.resolve(), 1);
    EXPECT_EQ(o.x, 10);  // 10.4 rounds to the previous x, which is restored exactly
    EXPECT_EQ(o.h_, 0);
    EXPECT_EQ(o.spd, 0);
    EXPECT_EQ(o.mp(w.col, kSolid), nullptr);
    EXPECT_TRUE(o.out->outF);
    EXPECT_TRUE(o.out->outIn);
    EXPECT_EQ(o.out->outX, 0);
}

TEST(PushOut, BounceFactorReflects) {
    World w;
    w.add(box(20, 0, 20, 10), {kSolid});
    Collider& o = w.mover(5, 0, 10, 10, 12, 0);
    setStayOut(o, {kSolid}, 1);
    w.po.colli(o);
    w.po.resolve();
    EXPECT_EQ(o.x, 10);   // moved back by B2 - E.B0 = 7
    EXPECT_EQ(o.h_, -12);
    EXPECT_EQ(o.dir, 180);
}

TEST(PushOut, DiagonalIntoACornerCorrectsOneAxis) {
    World w;
    w.add(box(0, 20, 20, 20), {kSolid});   // floor left of the block
    w.add(box(20, 20, 20, 20), {kSolid});  // block whose corner is entered
    Collider& o = w.mover(8, 8, 10, 10, 5, 5);
    setStayOut(o, {kSolid}, 0);
    w.po.colli(o);
    w.po.resolve();
    // Undoing the horizontal speed alone still leaves it on the floor: only y is corrected.
    EXPECT_EQ(o.x, 13);
    EXPECT_EQ(o.y, 10);
    EXPECT_EQ(o.h_, 5);
    EXPECT_EQ(o.v_, 0);
    EXPECT_EQ(o.dir, 0);
}

TEST(PushOut, MutualStayOutSharesTheCorrection) {
    World w;
    Collider& a = w.mover(0, 0, 10, 10, 4, 0, {kSolid});
    Collider& b = w.add(box(12, 0, 10, 10), {kPlatform});
    setStayOut(a, {kPlatform}, 0);
    setStayOut(b, {kSolid}, 0);
    w.po.colli(a);
    w.po.colli(b);
    w.po.resolve();
    EXPECT_EQ(a.x, 3);
    EXPECT_EQ(a.h_, 2);
    EXPECT_EQ(b.x, 13);
    EXPECT_EQ(b.h_, 2);
    EXPECT_EQ(a.mp(w.col, kPlatform), nullptr);
}

TEST(PushOut, GivesUpAfterTheRoundLimitAndStaysUsable) {
    World w;
    w.add(box(0, -20, 40, 20), {kSolid});  // ceiling, bottom at 0
    w.add(box(0, 10, 40, 20), {kSolid});   // floor, top at 10
    // Grown from 10 to 12 pixels high between them: the pushes cancel and it requeues forever.
    Collider& o = w.add(box(10, -1, 10, 12), {});
    o.Bp = {10, 0, 20, 10};
    setStayOut(o, {kSolid}, 0);
    w.po.colli(o);
    EXPECT_EQ(w.po.resolve(), PushOut::kMaxRounds);
    EXPECT_TRUE(w.po.queue().empty());
    EXPECT_TRUE(w.po.participants().empty());
    EXPECT_TRUE(o.out->outIn);  // can be queued again next step
    w.po.colli(o);
    EXPECT_EQ(w.po.queue().size(), 1u);
}

TEST(PushOut, DisabledForGroupMembersAndPinnedMovers) {
    World w;
    w.add(box(20, 0, 20, 10), {kSolid});
    GroupPoint g(0, 0);
    Collider& o = w.mover(10, 0, 10, 10, 5, 0);
    o.gpi = &g;
    setStayOut(o, {kSolid}, 0);
    w.po.colli(o);
    EXPECT_TRUE(o.out->outD);
    EXPECT_TRUE(w.po.participants().empty());
    setStayOut(o, {}, 0);  // an empty list turns push-out off
    EXPECT_EQ(o.out, nullptr);
}

TEST(Bounce, ReversesTheAxisThatHit) {
    struct Case {
        const char* name;
        double hs, vs;
        double x, y, h, v;  // afterwards
    };
    const Case cases[] = {
        {"into a wall", 6, 0, 9 - 6, 0, -6, 0},
        {"diagonal onto the floor", 3, 4, 0 + 3, 30 + 4 - 8, 3, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.add(box(20, 0, 20, 30), {kSolid});   // wall, left edge 20
        w.add(box(-50, 50, 200, 20), {kSolid});  // floor, top 50
        Collider& o = c.vs == 0 ? w.mover(9, 0, 10, 10, c.hs, c.vs) : w.mover(0, 30, 10, 20, c.hs, c.vs);
        o.bcO = {kPlatform, kSolid};
        bounce(w.col, o);
        EXPECT_DOUBLE_EQ(o.x, c.x);
        EXPECT_DOUBLE_EQ(o.y, c.y);
        EXPECT_EQ(o.h_, c.h);
        EXPECT_EQ(o.v_, c.v);
        EXPECT_EQ(o.mp(w.col, kSolid), nullptr);
    }
}

}  // namespace
}  // namespace ztr
