#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <tuple>

#include "objects/collision.h"
#include "objects/fields.h"
#include "objects_fixture.h"

namespace ztr {
namespace {

using test::box;
constexpr int kSolid = 3, kPlatform = 4;

// Every registration matches its cell slot, and cells hold nothing else.
void expectConsistent(const CollisionGrid& g, const std::vector<Collider*>& objs) {
    size_t registered = 0;
    for (const Collider* o : objs) {
        if (!g.registered(*o)) continue;
        ASSERT_EQ(o->cmI.size(), o->cmL.size());
        for (size_t j = 0; j < o->cmL.size(); ++j) {
            size_t k = 0;
            for (int32_t c = o->Bc[0]; c < o->Bc[2]; ++c)
                for (int32_t r = o->Bc[1]; r < o->Bc[3]; ++r, ++k) {
                    auto cell = g.cellObjects(o->cmL[j], c, r);
                    ASSERT_LT(o->cmI[j][k], cell.size());
                    ASSERT_EQ(cell[o->cmI[j][k]], o);
                    ++registered;
                }
        }
    }
    size_t stored = 0;
    for (int cls = 0; cls < g.classes(); ++cls)
        for (int32_t c = -200; c < 200; ++c)
            for (int32_t r = -200; r < 200; ++r)
                stored += g.cellObjects(cls, c, r).size();
    EXPECT_EQ(stored, registered);
}

TEST(CollisionClasses, FixedTableThenInterned) {
    CollisionClasses cm;
    EXPECT_EQ(cm.find(0), 0);
    EXPECT_EQ(cm.find(-1), 2);
    EXPECT_EQ(cm.find(2), 3);
    EXPECT_EQ(cm.find(44), 14);
    EXPECT_EQ(cm.find(23), 21);
    EXPECT_EQ(cm.find(8), -1);
    EXPECT_EQ(cm.count(), 22);
    EXPECT_EQ(cm.intern(8), 22);
    EXPECT_EQ(cm.intern(100), 23);
    EXPECT_EQ(cm.intern(8), 22);
    EXPECT_EQ(cm.keyOf(23), 100);

    // Membership of built-in objects by collision type and kind.
    struct { int cm, kind; std::vector<uint16_t> list; bool registers; } cases[] = {
        {0, 1, {}, false},      // no collision type: no class even for a known kind
        {2, 1, {3, 7}, true},   // solid warp: type class, then kind class
        {2, 40, {3}, true},     // kind without a class
        {1, 40, {}, true},      // type 1 registers with an empty list
        {1, 2, {8}, true},      // kind 2 (key 7): save points
        {9, 40, {}, false},     // unknown type, unknown kind
        {3, 3, {4, 22}, true},  // platform of kind 3 (interned key 8)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cm << "/" << c.kind);
        EXPECT_EQ(cm.listFor(c.cm, c.kind), c.list);
        EXPECT_EQ(cm.registers(c.cm, c.kind), c.registers);
    }
}

struct Room {
    Collisions col;
    std::vector<std::unique_ptr<Collider>> objs;
    explicit Room(double w = 800, double h = 608, int classes = 22) { col.init(classes, w, h); }
    Collider& add(std::unique_ptr<Collider> o, std::vector<uint16_t> classes = {kSolid}) {
        o->cmL = std::move(classes);
        objs.push_back(std::move(o));
        col._.add(*objs.back());
        return *objs.back();
    }
    std::vector<Collider*> all() const {
        std::vector<Collider*> v;
        for (auto& o : objs) v.push_back(o.get());
        return v;
    }
};

TEST(CollisionGrid, EdgesAndFirstHitOrder) {
    Room room;
    auto& a = room.add(box(40, 40, 20, 20));   // cells 1..1
    auto& b = room.add(box(10, 45, 10, 10));   // column 0
    auto& c = room.add(box(45, 10, 10, 10));   // column 1, row 0
    auto probe = box(0, 0, 100, 100);
    // Leftmost column first, then topmost row, then list order.
    EXPECT_EQ(probe->mp(room.col, kSolid), &b);
    room.col._.rm(b);
    EXPECT_EQ(probe->mp(room.col, kSolid), &c);
    room.col._.rm(c);
    EXPECT_EQ(probe->mp(room.col, kSolid), &a);

    // Shared edge: no contact; one pixel of overlap: contact.
    auto left = box(20, 40, 20, 20);
    EXPECT_EQ(left->mp(room.col, kSolid), nullptr);
    EXPECT_EQ(left->mxy(room.col, 1, 0, kSolid), &a);
    EXPECT_EQ(left->mxy(room.col, 0.49, 0, kSolid), nullptr);  // rounds back to the edge
    EXPECT_EQ(left->mxy(room.col, 0.5, 0, kSolid), &a);
    // Other classes and zero-size queriers see nothing.
    EXPECT_EQ(left->mxy(room.col, 1, 0, kPlatform), nullptr);
    auto flat = box(45, 45, 10, 0);
    EXPECT_EQ(flat->mp(room.col, kSolid), nullptr);
    std::vector<Collider*> hits;
    flat->meetAll(room.col, kSolid, hits);
    EXPECT_TRUE(hits.empty());
}

// Cells of a box: floor of its left and top, ceiling of its right and bottom, in 32-pixel
// units, for whole and fractional, negative and huge coordinates alike.
TEST(CollisionGrid, CellRangeIsFloorAndCeiling) {
    const double vs[] = {0, -0.0, 1, 31, 32, 33, -1, -31, -32, -33, 0.5, -0.5, 31.999, 32.001,
                         -32.001, 1e6 + 0.25, -1e6, 8589934591.0, 8589934592.0, -8589934593.0,
                         1e12, -1e12};
    for (double a : vs)
        for (double b : vs) {
            Box box{a, b, b, a};
            auto r = CollisionGrid::cellRange(box);
            auto cell = [](double v) { return std::clamp(v / 32, -268435456.0, 268435456.0); };
            std::array<int32_t, 4> want{int32_t(std::floor(cell(a))), int32_t(std::floor(cell(b))),
                                        int32_t(std::ceil(cell(b))), int32_t(std::ceil(cell(a)))};
            EXPECT_EQ(r, want) << a << " " << b;
        }
}

TEST(CollisionGrid, PointQueryLooksInOneCell) {
    Room room;
    auto& wide = room.add(box(20, 0, 30, 10));  // B = [20, 0, 50, 10]: columns 0 and 1
    auto& edge = room.add(box(0, 20, 32, 10));  // B2 = 32: column 0 only
    EXPECT_EQ(room.col._.mP(32, 5, kSolid), &wide);
    EXPECT_EQ(room.col._.mP(50, 10, kSolid), &wide);  // edges included
    EXPECT_EQ(room.col._.mP(32, 25, kSolid), nullptr);
    EXPECT_EQ(room.col._.mP(31.5, 25, kSolid), &edge);
}

TEST(CollisionGrid, SwapRemovalKeepsBackIndexes) {
    Room room;
    auto& a = room.add(box(0, 0, 10, 10));
    auto& b = room.add(box(2, 2, 10, 10));
    auto& c = room.add(box(4, 4, 10, 10));
    room.col._.rm(a);
    auto cell = room.col._.cellObjects(kSolid, 0, 0);
    ASSERT_EQ(cell.size(), 2u);
    EXPECT_EQ(cell[0], &c);  // the former third object fills slot 0
    EXPECT_EQ(c.cmI[0][0], 0u);
    room.col._.rm(c);
    EXPECT_EQ(room.col._.cellObjects(kSolid, 0, 0), std::vector<Collider*>{&b});
    room.col._.rm(c);  // removing twice is harmless
    expectConsistent(room.col._, room.all());
}

TEST(CollisionGrid, RemovalWhileIteratingHits) {
    Room room;
    for (int i = 0; i < 30; ++i) room.add(box(i * 7.0, (i % 5) * 9.0, 20, 20));
    auto probe = box(0, 0, 120, 60);
    std::vector<Collider*> hits;
    probe->meetAll(room.col, kSolid, hits);
    ASSERT_GT(hits.size(), 10u);
    // Destroying what we iterate must not disturb the iteration or the other cells.
    for (size_t i = 0; i < hits.size(); i += 2) {
        room.col._.rm(*hits[i]);
        hits[i]->_des = true;
    }
    expectConsistent(room.col._, room.all());
    std::vector<Collider*> again;
    probe->meetAll(room.col, kSolid, again);
    EXPECT_EQ(again.size(), hits.size() / 2);
    for (Collider* o : again) EXPECT_FALSE(o->_des);
    // A destroyed object is never registered again.
    room.col._.add(*hits[0]);
    EXPECT_FALSE(room.col._.registered(*hits[0]));
}

TEST(CollisionGrid, ClassChanges) {
    Room room;
    auto& o = room.add(box(100, 100, 40, 40), {});  // registered with no class
    auto& other = room.add(box(90, 90, 40, 40), {kSolid, kPlatform});
    auto probe = box(110, 110, 5, 5);
    EXPECT_EQ(probe->mp(room.col, kSolid), &other);
    room.col._.swap(o, {kPlatform, kSolid});
    std::vector<Collider*> hits;
    probe->meetAll(room.col, kSolid, hits);
    EXPECT_EQ(hits.size(), 2u);
    room.col._.swap(other, {kPlatform});
    expectConsistent(room.col._, room.all());
    EXPECT_EQ(probe->mp(room.col, kSolid), &o);
    // All classes move together on the next update.
    o.setX(300);
    room.col._.upd(o);
    EXPECT_FALSE(o.m_);
    EXPECT_EQ(probe->mp(room.col, kPlatform), &other);
    EXPECT_EQ(probe->mxy(room.col, 195, 0, kSolid), &o);
    expectConsistent(room.col._, room.all());
    // A swap on a never-registered object registers it at its box.
    auto lone = std::make_unique<Collider>(0, 0);
    lone->_w = lone->_h = 8;
    lone->setSize(8, 8);
    Collider& l = room.add(std::move(lone), {});
    room.col._.rm(l);
    room.col._.swap(l, {kPlatform});
    EXPECT_TRUE(room.col._.registered(l));
    EXPECT_EQ(box(4, 4, 2, 2)->mp(room.col, kPlatform), &l);
    room.col._.swap(l, {});
    EXPECT_EQ(box(4, 4, 2, 2)->mp(room.col, kPlatform), nullptr);
    expectConsistent(room.col._, room.all());
}

TEST(CollisionGrid, OutsideTheRoom) {
    Room room(800, 608);
    auto& a = room.add(box(700, 100, 20, 20));
    auto& kept = room.add(box(700, 100, 20, 20));
    kept.or_ = true;
    // Range ends at ceil((800 + 32) / 32) = 26 cells: x = 832 is the first column outside.
    a.setX(831);
    room.col._.upd(a);
    EXPECT_FALSE(a._des);
    a.setX(832);
    room.col._.upd(a);
    EXPECT_TRUE(a._des);
    EXPECT_FALSE(room.col._.registered(a));
    kept.setX(5000);
    room.col._.upd(kept);
    EXPECT_FALSE(kept._des);
    EXPECT_EQ(box(5005, 105, 2, 2)->mp(room.col, kSolid), &kept);
    kept.setX(-5000);
    room.col._.upd(kept);
    EXPECT_EQ(box(-4995, 105, 2, 2)->mp(room.col, kSolid), &kept);
    // Registering outside the room destroys at once.
    auto& gone = room.add(box(-100, -100, 20, 20));
    EXPECT_TRUE(gone._des);
    expectConsistent(room.col._, room.all());
    // NaN positions count as outside instead of breaking the grid.
    auto& bad = room.add(box(10, 10, 5, 5));
    bad.setX(std::nan(""));
    room.col._.upd(bad);
    EXPECT_TRUE(bad._des);
}

TEST(CollisionGrid, NewRoomVoidsOldRegistrations) {
    Room room;
    auto& a = room.add(box(10, 10, 20, 20));
    room.col.init(22, 800, 608);
    EXPECT_FALSE(room.col._.registered(a));
    room.col._.rm(a);  // no stale cells to touch
    room.col._.add(a);
    EXPECT_EQ(box(15, 15, 2, 2)->mp(room.col, kSolid), &a);
}

// Objects may be freed in any order relative to the grid: a freed object leaves its cells
// (with the usual swap-removal), and objects outliving their grid are simply unregistered.
TEST(CollisionGrid, FreedObjectsAndGrids) {
    Room room;
    room.add(box(0, 0, 10, 10));
    auto& b = room.add(box(2, 2, 10, 10));
    auto& c = room.add(box(4, 4, 10, 10));
    room.objs.erase(room.objs.begin());  // frees the first object
    EXPECT_EQ(room.col._.cellObjects(kSolid, 0, 0), (std::vector<Collider*>{&c, &b}));
    expectConsistent(room.col._, room.all());
    EXPECT_EQ(box(5, 5, 2, 2)->mp(room.col, kSolid), &c);

    auto kept = box(20, 20, 10, 10);
    kept->cmL = {kSolid};
    {
        CollisionGrid g;
        g.init(22, 100, 100);
        g.add(*kept);
        EXPECT_TRUE(g.registered(*kept));
    }
    EXPECT_EQ(kept->regGrid, nullptr);
    room.col._.add(*kept);  // registers afresh in another grid
    EXPECT_EQ(box(25, 25, 2, 2)->mp(room.col, kSolid), kept.get());
    room.col._.rm(*kept);
}

TEST(CollisionGrid, RayCast) {
    Room room;
    auto& near = room.add(box(100, 90, 20, 20));
    room.add(box(200, 90, 20, 20));
    auto caster = box(0, 0, 1, 1);
    auto hit = room.col._.fL(caster.get(), kSolid, 10, 100, 500, 0);
    EXPECT_EQ(hit.obj, &near);
    EXPECT_DOUBLE_EQ(hit.dist, 90);
    // Backwards: nothing behind the start.
    hit = room.col._.fL(caster.get(), kSolid, 10, 100, 500, 180);
    EXPECT_EQ(hit.obj, nullptr);
    EXPECT_EQ(hit.dist, 500);
    // Starting inside a solid: length 0.
    hit = room.col._.fL(caster.get(), kSolid, 110, 100, 500, 0);
    EXPECT_EQ(hit.obj, &near);
    EXPECT_EQ(hit.dist, 0);
    // Grazing along the top edge: the parallel edge is skipped, the crossing edges count.
    hit = room.col._.fL(caster.get(), kSolid, 10, 90, 500, 0);
    EXPECT_EQ(hit.obj, &near);
    EXPECT_DOUBLE_EQ(hit.dist, 90);
    // The caster never hits itself; too short a ray hits nothing.
    hit = room.col._.fL(&near, kSolid, 10, 100, 500, 0);
    EXPECT_NE(hit.obj, &near);
    hit = room.col._.fL(caster.get(), kSolid, 10, 100, 50, 0);
    EXPECT_EQ(hit.obj, nullptr);
    // Upward ray (90 degrees points up the screen).
    hit = room.col._.fL(caster.get(), kSolid, 110, 300, 400, 90);
    EXPECT_EQ(hit.obj, &near);
    EXPECT_NEAR(hit.dist, 190, 1e-9);
}

TEST(Collisions, SpecialLists) {
    Room room;
    auto player = box(100, 100, 10, 10);
    room.col.player = player.get();
    auto bullet = [&room](double x, double y) -> Bullet& {
        Bullet& b = room.col.bullets.make(x, y, nullptr);
        b._w = b._h = 4;
        b.setSize(4, 4);
        b.cB();
        return b;
    };
    Bullet& b1 = bullet(50, 50);
    Bullet& b2 = bullet(52, 52);
    BarrageBullet d = BarragePool::make(300, 300, nullptr, 0);
    d._w = d._h = 4;
    room.col.barrage.join(d);
    auto probe = box(45, 45, 20, 20);
    EXPECT_EQ(probe->mp(room.col, CollisionClasses::kBullets), &b1);
    b1._des = true;  // skipped at once, dropped at the next sweep
    EXPECT_EQ(probe->mp(room.col, CollisionClasses::kBullets), &b2);
    room.col.bullets.remove(0);
    EXPECT_EQ(room.col.bullets.size(), 1u);
    EXPECT_EQ(probe->mxy(room.col, 55, 55, CollisionClasses::kPlayer), player.get());
    EXPECT_EQ(player->mp(room.col, CollisionClasses::kPlayer), nullptr);  // never itself
    Collider* hit = probe->mxy(room.col, 255, 255, CollisionClasses::kBarrage);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->B, (Box{300, 300, 304, 304}));
    d = room.col.barrage.row(0);
    d.kill = false;
    room.col.barrage.setRow(0, d);
    EXPECT_EQ(probe->mxy(room.col, 255, 255, CollisionClasses::kBarrage), nullptr);
    int live = 0;
    room.col.bullets.forLive([&](Collider&) { ++live; });
    EXPECT_EQ(live, 1);
    room.col.init(22, 800, 608);
    EXPECT_EQ(room.col.bullets.size(), 0u);
}

// The grid answers the common exact tests from its own record of each object, so a change of
// w, h, px or ang on a registered object must reach the record through every path that
// writes them: the document key path for ang, the setters for the rest.
TEST(CollisionGrid, ShapeChangesReachQueries) {
    struct Case {
        const char* what;
        std::function<void(Collider&)> change;
    } cases[] = {
        // Turned about its centre: the old corner is outside the diamond, though still inside
        // the diamond's bounding box.
        {"ang by key", [](Collider& o) { EXPECT_TRUE(assignField(o, "ang", 45)); }},
        {"ang", [](Collider& o) { o.setAng(45); }},
        // Masked without a sprite: no pixel is set, nothing touches it.
        {"px", [](Collider& o) { o.setPx(true); }},
        // A zero-size box touches nothing, whatever B says.
        {"w", [](Collider& o) { o.setSize(0, o.h); }},
        {"h", [](Collider& o) { o.setSize(o.w, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Room room;
        auto& o = room.add(box(110, 110, 20, 20, 10, 10));  // B = [100, 100, 120, 120]
        auto probe = box(100, 100, 2, 2);                    // the top-left corner
        std::vector<Collider*> hits;
        probe->meetAll(room.col, kSolid, hits);
        ASSERT_EQ(hits, std::vector<Collider*>{&o});
        ASSERT_EQ(probe->mp(room.col, kSolid), &o);
        c.change(o);
        o.calc = false;
        room.col._.upd(o);
        hits.clear();
        probe->meetAll(room.col, kSolid, hits);
        EXPECT_TRUE(hits.empty());
        EXPECT_EQ(probe->mp(room.col, kSolid), nullptr);
        EXPECT_EQ(probe->mxy(room.col, 0, 0, kSolid), nullptr);
        // And the object, as querier, sees the change in itself.
        auto under = box(100, 100, 2, 2);
        room.add(std::move(under));
        EXPECT_EQ(o.mp(room.col, kSolid), nullptr);
    }
}

// The order in which cells list their objects, kept the plain way: a removal moves the cell's
// last object into the freed slot, a registration appends, and a move of a registered object
// between cell ranges is a removal from every old cell followed by an append to every new one.
// Queries answer in the order of a column-major scan of these lists, each object counted at
// its first appearance.
class ModelCells {
public:
    // Brings the model in line with o's registration after one grid operation on o.
    void follow(const CollisionGrid& g, Collider& o) {
        auto it = reg_.find(&o);
        if (!g.registered(o)) {
            if (it != reg_.end()) {
                for (uint16_t k : it->second.classes) leave(o, k, it->second.range);
                reg_.erase(it);
            }
            return;
        }
        if (it == reg_.end()) {
            for (uint16_t k : o.cmL) enter(o, k, o.Bc);
            reg_[&o] = {o.Bc, o.cmL};
            return;
        }
        Reg& r = it->second;
        auto has = [](const std::vector<uint16_t>& l, uint16_t k) {
            return std::find(l.begin(), l.end(), k) != l.end();
        };
        for (uint16_t k : r.classes)
            if (!has(o.cmL, k)) leave(o, k, r.range);
        for (uint16_t k : o.cmL) {
            if (!has(r.classes, k)) {
                enter(o, k, o.Bc);
            } else if (r.range != o.Bc) {
                leave(o, k, r.range);
                enter(o, k, o.Bc);
            }
        }
        r = {o.Bc, o.cmL};
    }

    // Distinct objects of class k in the cells of range r, in scan order.
    std::vector<Collider*> scan(int k, const std::array<int32_t, 4>& r) const {
        std::vector<Collider*> seen;
        for (int32_t c = r[0]; c < r[2]; ++c)
            for (int32_t w = r[1]; w < r[3]; ++w) {
                auto it = cells_.find({k, c, w});
                if (it == cells_.end()) continue;
                for (Collider* o : it->second)
                    if (std::find(seen.begin(), seen.end(), o) == seen.end()) seen.push_back(o);
            }
        return seen;
    }

    // Every cell the model knows lists the same objects in the same order as the grid's.
    void expectSameCells(const CollisionGrid& g) const {
        for (const auto& [key, list] : cells_) {
            auto [k, c, w] = key;
            ASSERT_EQ(g.cellObjects(k, c, w), list) << "cell " << k << "/" << c << "/" << w;
        }
    }

private:
    using Key = std::tuple<int, int32_t, int32_t>;
    struct Reg {
        std::array<int32_t, 4> range;
        std::vector<uint16_t> classes;
    };
    void enter(Collider& o, int k, const std::array<int32_t, 4>& r) {
        for (int32_t c = r[0]; c < r[2]; ++c)
            for (int32_t w = r[1]; w < r[3]; ++w) cells_[{k, c, w}].push_back(&o);
    }
    void leave(Collider& o, int k, const std::array<int32_t, 4>& r) {
        for (int32_t c = r[0]; c < r[2]; ++c)
            for (int32_t w = r[1]; w < r[3]; ++w) {
                auto& l = cells_[{k, c, w}];
                auto at = std::find(l.begin(), l.end(), &o);
                ASSERT_NE(at, l.end());
                *at = l.back();
                l.pop_back();
            }
    }
    std::map<Key, std::vector<Collider*>> cells_;
    std::map<const Collider*, Reg> reg_;
};

// Grid queries agree with testing every object, over random boxes, angles, scales and
// masks, while objects move, leave and change classes; hits come in the scan order of the
// cells' lists.
TEST(CollisionGrid, AgreesWithBruteForce) {
    std::mt19937 rng(12345);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto coin = [&](double p) { return uni(0, 1) < p; };
    std::vector<SpriteInfo> sprites;
    for (int s = 0; s < 4; ++s) {
        std::vector<std::string> rows(8, std::string(8, '.'));
        for (auto& r : rows)
            for (auto& ch : r) ch = coin(0.4) ? '#' : '.';
        sprites.push_back(test::maskSprite(rows, s == 0 ? 0 : 1));
    }
    auto randomObject = [&]() {
        bool masked = coin(0.3);
        double bw = masked ? 8 : uni(0, 40), bh = masked ? 8 : uni(0, 40);
        auto o = box(uni(-60, 1050), uni(-60, 1050), bw, bh, uni(0, bw), uni(0, bh));
        if (masked) test::useSprite(*o, sprites[rng() % sprites.size()]);
        if (coin(0.3)) o->setAng(coin(0.3) ? 90.0 * (rng() % 4) : uni(0, 360));
        if (coin(0.3)) {
            double sx = uni(-2.5, 2.5), sy = uni(0.3, 2.5);
            test::setScale(*o, sx, sy);
        }
        o->calc = false;
        o->cB();
        o->or_ = coin(0.1);
        return o;
    };
    Room room(1000, 1000, 6);
    ModelCells model;
    std::vector<Collider*> objs;
    for (int i = 0; i < 1500; ++i) {
        std::vector<uint16_t> cls{uint16_t(3 + rng() % 3)};
        if (coin(0.2)) cls.push_back(5);
        if (cls.size() == 2 && cls[0] == 5) cls.pop_back();
        objs.push_back(&room.add(randomObject(), cls));
        model.follow(room.col._, *objs.back());
    }
    auto inClass = [](const Collider& o, int k) {
        return std::find(o.cmL.begin(), o.cmL.end(), k) != o.cmL.end();
    };
    int checked = 0, nonEmpty = 0;
    for (int round = 0; round < 3000; ++round) {
        // Mutate: move, change classes, or remove.
        Collider& m = *objs[rng() % objs.size()];
        double r = uni(0, 1);
        if (r < 0.25) {
            // A step's move: often within the same cells, sometimes across one edge.
            m.setX(m.x + uni(-4, 4));
            m.setY(m.y + uni(-4, 4));
            room.col._.upd(m);
        } else if (r < 0.45) {
            m.setX(m.x + uni(-80, 80));
            m.setY(m.y + uni(-80, 80));
            room.col._.upd(m);
        } else if (r < 0.5) {
            // Bm moves the box without recomputing it; the grid must see the new B at once.
            m.cB();
            m.Bm(uni(-40, 40), uni(-40, 40));
            room.col._.upd(m);
        } else if (r < 0.55) {
            // The shape changes under the grid, with or without a new box: the grid's record
            // of what the exact test needs must follow.
            double s = uni(0, 1);
            if (s < 0.3) m.setAng(coin(0.5) ? 90.0 * (rng() % 4) : uni(0, 360));
            else if (s < 0.5) m.setPx(!m.px);
            else if (s < 0.7) m.setSize(coin(0.3) ? 0.0 : m.w.get(), coin(0.3) ? 0.0 : m.h.get());
            else m.setSize(m._w * m.scx, m._h * m.scy);
            if (coin(0.5)) {
                m.calc = false;
                room.col._.upd(m);
            }
        } else if (r < 0.6) {
            room.col._.swap(m, {uint16_t(3 + rng() % 3)});
        } else if (r < 0.62 && !m._des) {
            room.col._.rm(m);
            m._des = true;
        }
        model.follow(room.col._, m);
        // Query, by a fresh object or by a registered one (whose own cells the grid knows).
        auto fresh = randomObject();
        Collider* q = fresh.get();
        if (coin(0.4) && !m._des) q = &m;
        // A querier may have moved since its last grid update: its cells are then stale.
        bool stale = q == &m && coin(0.3);
        if (stale) m.Bm(uni(-40, 40), uni(-40, 40));
        int k = 3 + rng() % 3;
        double dx = coin(0.5) ? 0 : uni(-20, 20), dy = coin(0.5) ? 0 : uni(-20, 20);
        if (q->w == 0 || q->h == 0) {
            room.col._.upd(m);
            model.follow(room.col._, m);
            continue;
        }
        Box b = q->displacedBox(dx, dy);
        // A box less than a pixel wide on a cell edge covers no cell: the grid never finds it
        // and it finds nothing in the grid.
        auto noCells = [](const std::array<int32_t, 4>& r) { return r[0] >= r[2] || r[1] >= r[3]; };
        bool queryCells = !noCells(CollisionGrid::cellRange(b));
        std::vector<Collider*> expect;
        for (Collider* o : objs)
            if (queryCells && o != q && !o->_des && room.col._.registered(*o) && !noCells(o->Bc) &&
                inClass(*o, k) &&
                boxesOverlap(b[0], b[1], b[2], b[3], o->B) && q->_meet(dx, dy, b[0], b[1], b[2], b[3], *o))
                expect.push_back(o);
        // The same hits, in the order the cells list them.
        std::vector<Collider*> ordered;
        for (Collider* o : model.scan(k, CollisionGrid::cellRange(b)))
            if (std::find(expect.begin(), expect.end(), o) != expect.end()) ordered.push_back(o);
        std::vector<Collider*> got;
        q->meetXYAll(room.col, dx, dy, k, got);
        Collider* first = q->mxy(room.col, dx, dy, k);
        ASSERT_EQ(got.size(), expect.size()) << "round " << round;
        ASSERT_EQ(ordered.size(), expect.size()) << "round " << round;
        ASSERT_EQ(got, ordered) << "round " << round;
        ASSERT_EQ(first, got.empty() ? nullptr : got[0]) << "round " << round;
        if (dx == 0 && dy == 0) {
            // The same queries on the querier's own box.
            std::vector<Collider*> own;
            q->meetAll(room.col, k, own);
            ASSERT_EQ(own, got) << "round " << round;
            ASSERT_EQ(q->mp(room.col, k), first) << "round " << round;
        }
        room.col._.upd(m);
        model.follow(room.col._, m);
        if (round % 500 == 0) model.expectSameCells(room.col._);
        // Point query: an object of the point's cell whose box holds the point.
        double px = uni(-40, 1040), py = uni(-40, 1040);
        Collider* p = room.col._.mP(px, py, k);
        bool any = false;
        for (Collider* o : objs) {
            if (o->_des || !room.col._.registered(*o) || !inClass(*o, k)) continue;
            auto cr = CollisionGrid::cellRange(o->B);
            int32_t pc = int32_t(std::floor(px / 32)), pr = int32_t(std::floor(py / 32));
            if (o->B[0] <= px && px <= o->B[2] && o->B[1] <= py && py <= o->B[3] && cr[0] <= pc &&
                pc < cr[2] && cr[1] <= pr && pr < cr[3])
                any = true;
        }
        ASSERT_EQ(p != nullptr, any) << "round " << round;
        ++checked;
        nonEmpty += !got.empty();
    }
    expectConsistent(room.col._, objs);
    model.expectSameCells(room.col._);
    EXPECT_GT(checked, 2000);
    EXPECT_GT(nonEmpty, 300);  // the property was exercised on real contacts
}

}  // namespace
}  // namespace ztr
