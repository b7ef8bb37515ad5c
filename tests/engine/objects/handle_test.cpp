// Handles that read as destroyed once their instance is swept, destruction that happens once
// (through the table's hook first), and the selections of a marked list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/collision.h"
#include "objects/handle.h"
#include "objects/builtin_object.h"
#include "runtime/layer.h"

namespace ztr {
namespace {

std::unique_ptr<BuiltinObject> block(double x, double y) {
    auto o = std::make_unique<BuiltinObject>(3, x, y, 0);
    o->_w = o->_h = 16;
    o->setSize(16, 16);
    o->computeBox();
    return o;
}

// A table whose destruction hook records what it saw, optionally destroying the instance again
// from inside (as a destruction trigger may).
struct Recording : HandleTable {
    std::vector<std::string> seen;
    int again = 0;  // how many times the hook destroys the instance again
    void destroying(GameObject& o) override {
        seen.push_back(std::string(o._des ? "flagged" : "live") + (o.regGrid ? " registered" : ""));
        if (again > 0) {
            --again;
            o.destroy();
        }
    }
};

// Instances of class 3 in a grid of an 800 x 608 room, under a recording table.
struct GridRoom {
    Recording t;
    Layer l{0, &t};
    Collisions col;
    GridRoom() { col.init(22, 800, 608); }
    BuiltinObject& place(double x, double y) {
        BuiltinObject& o = l.create(block(x, y));
        o.cmL = {3};
        col._.add(o);
        return o;
    }
};

TEST(Handles, ASweptInstanceReadsDestroyedAndItsSlotServesANewOneUnderAnotherHandle) {
    HandleTable t;
    Layer l(0, &t);
    l.init(false);  // ready: new instances are active, so the sweep sees them
    BuiltinObject& a = l.create(block(0, 0));
    BuiltinObject& b = l.create(block(20, 0));
    const Handle ha = a.handle(), hb = b.handle();
    EXPECT_FALSE(ha.empty());
    EXPECT_EQ(t.resolve(ha), &a);
    EXPECT_EQ(t.live(hb), &b);
    EXPECT_EQ(t.size(), 2u);

    a.destroy();
    EXPECT_EQ(t.resolve(ha), &a) << "flagged but not swept: still there";
    EXPECT_EQ(t.live(ha), nullptr) << "but not live";
    l.gc();
    EXPECT_EQ(t.resolve(ha), nullptr) << "swept";
    EXPECT_EQ(t.resolve(hb), &b) << "the sweep moved b into a's place in the list; its handle follows it";
    EXPECT_EQ(t.size(), 1u);

    BuiltinObject& c = l.create(block(40, 0));
    EXPECT_EQ(c.handle().slot, ha.slot) << "the freed slot is used again";
    EXPECT_EQ(t.resolve(ha), nullptr) << "the old handle does not name the newcomer";
    EXPECT_EQ(t.resolve(c.handle()), &c);

    const Handle hc = c.handle();
    l.clear();  // leaving the room frees everything
    EXPECT_EQ(t.resolve(hb), nullptr);
    EXPECT_EQ(t.resolve(hc), nullptr);
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.resolve(Handle{}), nullptr) << "the empty handle never resolves";
}

TEST(Handles, InstancesOutsideAnyTableHaveNone) {
    Layer l(0);
    BuiltinObject& a = l.create(block(0, 0));
    EXPECT_TRUE(a.handle().empty());
    a.destroy();
    EXPECT_TRUE(a._des);
}

TEST(Destroy, OnceWithTheHookFirstThenTheFlagThenTheGrid) {
    struct Case {
        const char* name;
        int again;  // destroys the instance again from the hook this many times
        std::vector<std::string> seen;
    } cases[] = {
        {"plain", 0, {"live registered"}},
        // Destroyed again from inside: the flag is not set yet, so the hook runs again (its
        // depth guard is the triggers' own); the inner run completes the destruction.
        {"again from the hook", 1, {"live registered", "live registered"}},
        {"twice again", 2, {"live registered", "live registered", "live registered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRoom r;
        r.t.again = c.again;
        BuiltinObject& a = r.place(100, 100);
        ASSERT_TRUE(r.col._.registered(a));
        a.destroy();
        a.destroy();  // already flagged: nothing
        EXPECT_EQ(r.t.seen, c.seen);
        EXPECT_TRUE(a._des);
        EXPECT_FALSE(r.col._.registered(a));
        EXPECT_EQ(r.col._.m(*block(100, 100), 3), nullptr) << "gone from the grid's cells";
    }
}

TEST(Destroy, LeavingTheRoomDestroysThroughTheHook) {
    GridRoom r;
    BuiltinObject& a = r.place(700, 100);
    a.setX(900);
    r.col._.upd(a);
    EXPECT_EQ(r.t.seen, std::vector<std::string>{"live registered"});
    EXPECT_TRUE(a._des);
    EXPECT_FALSE(r.col._.registered(a));
    // Registering outside the room destroys at once, the hook first as well.
    BuiltinObject& b = r.place(-200, 100);
    EXPECT_EQ(r.t.seen.size(), 2u);
    EXPECT_TRUE(b._des);
}

// The edge cases over [destroyed, A, B] and friends: what fn sees, what the list keeps and how
// many draws the seeded generator gave.
TEST(MarkedList, Selections) {
    struct Case {
        const char* list;  // D destroyed (flagged), S swept, A B C live
        double mode;
        const char* called;
        const char* kept;
        uint32_t draws;
    } cases[] = {
        {"DAB", 1, "A", "AB", 0},
        {"DAB", 2, "B", "DAB", 0},
        {"ABD", 2, "B", "AB", 0},
        {"ADB", 2, "B", "ADB", 0},  // only the entries after the last live one go
        {"DAB", 0, "AB", "AB", 0},
        {"DAB", 7, "AB", "AB", 0},
        {"DAB", 1.5, "AB", "AB", 0},  // not a selection number: every one
        {"SAB", 1, "A", "AB", 0},     // swept entries read as destroyed
        {"DSD", 1, "", "", 0},
        {"DSD", 2, "", "", 0},
        {"DSD", 3, "", "", 0},      // nothing left: no draw
        {"", 0, "", "", 0},
        {"ADBDC", 0, "ABC", "ABC", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " mode " + std::to_string(c.mode));
        HandleTable t;
        Layer l(0, &t);
        l.init(false);
        MarkedList mK;
        Handle swept;
        {
            BuiltinObject& s = l.create(block(0, 0));
            swept = s.handle();
            s.destroy();
            l.gc();
        }
        for (const char* p = c.list; *p; ++p) {
            if (*p == 'S') {
                mK.push(swept);
                continue;
            }
            BuiltinObject& o = l.create(block(0, 0));
            o.obj = *p;
            if (*p == 'D') o.destroy();
            mK.push(o.handle());
        }
        SeededRandom rng{5};
        std::string called;
        mK.select(c.mode, t, rng, [&](GameObject& o) { called += char(static_cast<BuiltinObject&>(o).obj); });
        std::string kept;
        for (size_t i = 0; i < mK.size(); ++i) {
            auto* o = static_cast<BuiltinObject*>(t.resolve(mK[i]));
            kept += o ? char(o->obj) : 'S';
        }
        EXPECT_EQ(called, c.called);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(rng.seed, 5u) << "no draw";
    }
}

// Mode 3 picks one of the live entries at trunc(rand(0, n)), with one draw.
TEST(MarkedList, SeededPickDropsDestroyedEntriesAndDrawsOnce) {
    std::string picks;
    for (uint32_t seed : {0u, 1u << 31, 3u << 30, 123456789u, 987654321u, 2654435769u}) {
        HandleTable t;
        Layer l(0, &t);
        MarkedList mK;
        for (char k : std::string("DADB")) {
            BuiltinObject& o = l.create(block(0, 0));
            o.obj = k;
            if (k == 'D') o.destroy();
            mK.push(o.handle());
        }
        SeededRandom rng{seed}, expected{seed};
        const char want = expected.rand(0, 2) < 1 ? 'A' : 'B';
        std::string called;
        mK.select(3, t, rng, [&](GameObject& o) { called += char(static_cast<BuiltinObject&>(o).obj); });
        EXPECT_EQ(called, std::string(1, want)) << "seed " << seed;
        EXPECT_EQ(rng.seed, expected.seed) << "one draw";
        EXPECT_EQ(mK.size(), 2u);
        picks += called;
    }
    EXPECT_NE(picks.find('A'), std::string::npos);
    EXPECT_NE(picks.find('B'), std::string::npos);
}

// fn may change the list it walks: what it adds is not visited, what it takes ends the walk.
TEST(MarkedList, AWalkOverEveryEntryVisitsTheEntriesItBeganWith) {
    HandleTable t;
    Layer l(0, &t);
    MarkedList mK;
    BuiltinObject& a = l.create(block(0, 0));
    BuiltinObject& b = l.create(block(0, 0));
    BuiltinObject& c = l.create(block(0, 0));
    mK.push(a.handle());
    mK.push(b.handle());
    SeededRandom rng;
    int calls = 0;
    mK.select(0, t, rng, [&](GameObject&) {
        ++calls;
        mK.push(c.handle());
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(mK.size(), 4u);
    calls = 0;
    mK.select(0, t, rng, [&](GameObject&) {
        ++calls;
        mK.clear();
    });
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace ztr
