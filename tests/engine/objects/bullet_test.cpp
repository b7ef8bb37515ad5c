// The player's bullets in a running room: how a shot flies by gravity and facing, leaving the
// room, the reuse of a removed bullet's object without a live old handle, save points a bullet
// activates (save mode flag 2), and the state hash with bullets in flight.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/runtime/game_fixture.h"
#include "port/quiet_port.h"
#include "runtime/bullets.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"

namespace ztr {
namespace {

using data::PropertyRecord;
using test::Block;

constexpr double kStartX = 100, kStartY = 368;  // the player's origin lands at (117, 391)

// A floor of solid blocks with its top at 400.
std::vector<Block> floorAt(std::vector<Block> more = {}) {
    for (int i = 0; i < 25; ++i) more.push_back({3, i * 32.0, 400});
    return more;
}

// The room's bullet settings without the default life and hit lists: bullets fly until they
// leave the room.
PropertyRecord forever() {
    PropertyRecord r;
    r.set("tml", data::PropertyValue());
    r.set("trg", data::PropertyValue());
    return r;
}

// A player room whose bullet sprite is 8 by 8 about its centre with two frames, each shown two
// steps; the game has the save variable `n` and save mode `saveMode`; `blt` the room's bullet
// settings over the defaults.
struct ShotRoom {
    QuietPort port;
    SeededRandom rng{1};
    KeyState keys;
    std::unique_ptr<Runner> r;

    explicit ShotRoom(std::vector<Block> blocks = floorAt(), PropertyRecord ply = {}, int saveMode = 1,
                      PropertyRecord blt = forever()) {
        data::GameDocument d = test::playerRoomDocument(kStartX, kStartY, blocks, std::move(ply));
        if (!blt.empty()) d.R[0].bobj.emplace_back("blt", std::move(blt));
        d.S = saveMode;
        d.VAR.set("n", 0.0);
        data::SpriteRecord sprite;
        sprite.frameIds = 0.0;
        sprite.n = 2;
        sprite.w = sprite.h = 8;
        sprite.x = sprite.y = 4;
        sprite.s = 2;
        d._s[data::spriteDataKey(d, "blt")] = sprite;
        r = std::make_unique<Runner>(data::prepareGame(std::move(d)), port, rng, keys);
        EXPECT_TRUE(r->init());
        EXPECT_TRUE(r->ready());
        r->start(0);
        keys.running = true;
    }
    World& w() { return r->world(); }
    Player& p() { return *w().$p; }
    BulletPool& bullets() { return w().Col.bullets; }
    void down(std::string_view action) { keys.keyDown(keys.keyOf(action), false, false); }
    void up(std::string_view action) { keys.keyUp(keys.keyOf(action), false); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) r->main();
    }
    // One shot: z pressed for one step.
    void shoot() {
        down("z");
        step();
        up("z");
    }
    BuiltinObject* firstOfKind(int kind) {
        for (const Layer& l : w().L)
            for (BuiltinObject* o : l.a)
                if (o->obj == kind) return o;
        return nullptr;
    }
};

TEST(Bullets, AShotFliesAtSixteenByGravityAndFacing) {
    struct Case {
        const char* name;
        double gd;
        bool left;          // walking left when it shoots
        double h, v;        // its speed
        double scx, ang;
    } cases[] = {
        {"gravity 270 facing right", 270, false, 16, 0, 1, 0},
        {"gravity 270 facing left", 270, true, -16, 0, -1, 0},
        {"gravity 90: mirrored", 90, false, 16, 0, -1, 180},
        {"gravity 0: up the screen", 0, false, 0, -16, 1, 90},
        {"gravity 180: down the screen", 180, false, 0, 16, 1, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropertyRecord ply;
        ply.set("gd", c.gd);
        ShotRoom room(floorAt(), ply);
        if (c.left) room.down("L");
        room.step(3);
        ASSERT_NE(room.w().$p, nullptr);
        // Made where the player stands when its input step runs, then moved once.
        const double px = room.p().x, py = room.p().y;
        room.shoot();
        ASSERT_EQ(room.bullets().size(), 1u);
        const Bullet& b = room.bullets()[0];
        EXPECT_EQ(b.h_, c.h);
        EXPECT_EQ(b.v_, c.v);
        EXPECT_EQ(b.x, px + c.h);
        EXPECT_EQ(b.y, py + c.v);
        EXPECT_EQ(b.scx, c.scx);
        EXPECT_EQ(double(b.ang), c.ang);
        EXPECT_EQ(b.ind, 0.5) << "two steps a frame";
        room.step();
        EXPECT_EQ(b.x, px + 2 * c.h);
        EXPECT_EQ(b.y, py + 2 * c.v);
        EXPECT_EQ(b.ind, 1);
        EXPECT_NEAR(b.B[0], b.x - 4, 0.5) << "its box follows";
    }
}

TEST(Bullets, LeaveTheRoomThenTheirObjectIsReusedAndTheOldHandleStaysStale) {
    ShotRoom room;
    room.step(5);
    room.shoot();
    ASSERT_EQ(room.bullets().size(), 1u);
    Bullet* first = &room.bullets()[0];
    const Handle old = first->handle();
    ASSERT_EQ(room.w().handles.resolve(old), first);
    // Half the 8-pixel box's diagonal beyond the room's 32-pixel margin: out of the room.
    const double gone = 800 + 32 + 1.414214 * 4;
    double x = first->x;
    int steps = 0;
    while (room.bullets().size() == 1 && steps < 100) {
        ASSERT_LT(x, gone) << "still flying";
        room.step();
        ++steps;
        if (room.bullets().size() == 1) {
            EXPECT_EQ(room.bullets()[0].x, x + 16);
            x = room.bullets()[0].x;
        }
    }
    ASSERT_EQ(room.bullets().size(), 0u) << "gone after " << steps << " steps";
    EXPECT_GE(x + 16, gone) << "removed in the step it left";
    EXPECT_EQ(room.w().handles.resolve(old), nullptr) << "freed: the handle names nothing";
    EXPECT_EQ(room.bullets().kept(), 1u);
    // The next shot is built anew in the same object; the old handle does not name it.
    room.step(5);
    room.shoot();
    ASSERT_EQ(room.bullets().size(), 1u);
    Bullet& again = room.bullets()[0];
    EXPECT_EQ(&again, first);
    EXPECT_EQ(room.bullets().kept(), 0u);
    EXPECT_FALSE(again._des);
    EXPECT_EQ(again.h_, 16);
    EXPECT_EQ(again.ind, 0.5) << "a fresh frame, not the old bullet's";
    EXPECT_EQ(room.w().handles.resolve(old), nullptr);
    EXPECT_EQ(room.w().handles.live(again.handle()), &again);
    // Entering a room empties the list: every handle goes stale, the object is kept.
    const Handle latest = again.handle();
    roomTo(room.w(), 0);
    EXPECT_EQ(room.bullets().size(), 0u);
    EXPECT_EQ(room.w().handles.resolve(latest), nullptr);
    EXPECT_EQ(room.bullets().kept(), 1u);
}

// With the default settings a bullet lives 40 frames, and goes at once when it touches a solid
// or an instance of kind 50 or 37.
TEST(Bullets, TheDefaultSettingsEndABulletAfter40FramesOrOnWhatStopsIt) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        double lastX;  // how far it got from where it was made (the last place it was seen)
    } cases[] = {
        // Seen after the step that made it and the 40 after it; its timeline ends it in the next.
        {"open floor: 40 frames", floorAt(), 16 * 41},
        // From x 117 its box (4 to the right) is at 297 after 11 moves and inside the block at
        // 300 after the 12th: that step's end step destroys it.
        {"a wall at 300", floorAt({{3, 300, 368}}), 16 * 11},
        {"kind 50 at 300", floorAt({{50, 300, 368, 1}}), 16 * 11},
        {"kind 37 at 300", floorAt({{37, 300, 368, 1}}), 16 * 11},
        {"kind 8 at 300 lets it pass", floorAt({{8, 300, 368, 1}}), 16 * 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShotRoom room(c.blocks, {}, 1, {});
        room.step(5);
        const double x0 = room.p().x;
        ASSERT_EQ(x0, 117);
        room.shoot();
        double last = x0;
        for (int i = 0; i < 60 && room.bullets().size() == 1; ++i) {
            last = room.bullets()[0].x;
            room.step();
        }
        EXPECT_EQ(room.bullets().size(), 0u);
        EXPECT_EQ(last - x0, c.lastX);
    }
}

// A save point (kind 2) at x 300 to 332 on the floor, in the bullet's way.
std::vector<Block> withSavePoint() { return floorAt({{2, 300, 368, 1}}); }

TEST(Bullets, ASavePointSavesOnceForABulletOnlyInSaveModesWithFlag2) {
    struct Case {
        int saveMode;
        bool saves;
    } cases[] = {{1, false}, {2, true}, {3, true}, {4, false}, {6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("save mode " + std::to_string(c.saveMode));
        ShotRoom room(withSavePoint(), {}, c.saveMode);
        room.step(5);
        BuiltinObject* point = room.firstOfKind(2);
        ASSERT_NE(point, nullptr);
        ASSERT_EQ(point->ind, 0);
        ASSERT_TRUE(room.w().saveState);
        sVR(room.w(), "n", 1.0);
        room.shoot();
        for (int i = 0; i < 20 && room.bullets().size() == 1 && room.bullets()[0].x < 350; ++i) room.step();
        const auto saved = [&room] { return room.w().saveState->v->find("n")->number(); };
        if (!c.saves) {
            EXPECT_EQ(point->ind, 0);
            EXPECT_EQ(saved(), 0) << "only the start's save";
            ASSERT_EQ(room.bullets().size(), 1u);
            EXPECT_GE(room.bullets()[0].x, 350) << "it passed through";
            continue;
        }
        EXPECT_EQ(point->ind, 1);
        EXPECT_EQ(saved(), 1) << "saved by the bullet";
        EXPECT_EQ(room.bullets().size(), 0u) << "the bullet that saved is gone";
        // Another bullet passes through the save point that has saved.
        sVR(room.w(), "n", 2.0);
        room.shoot();
        for (int i = 0; i < 20 && room.bullets().size() == 1 && room.bullets()[0].x < 350; ++i) {
            ASSERT_EQ(point->ind, 1);
            room.step();
        }
        ASSERT_EQ(room.bullets().size(), 1u);
        EXPECT_GE(room.bullets()[0].x, 350);
        EXPECT_EQ(saved(), 1) << "no second save";
    }
}

TEST(Bullets, TwoBulletsOnAFreshSavePointSaveOnceTheLastOneFirst) {
    ShotRoom room(withSavePoint(), {}, 2);
    room.step(5);
    BuiltinObject* point = room.firstOfKind(2);
    ASSERT_NE(point, nullptr);
    sVR(room.w(), "n", 1.0);
    // Two bullets at rest on the save point.
    BulletSpawn still;
    still.x = 316, still.y = 384;
    const Handle first = shootBullet(room.w(), still).handle();
    const Handle second = shootBullet(room.w(), still).handle();
    room.step();
    EXPECT_EQ(point->ind, 1);
    EXPECT_EQ(room.w().saveState->v->find("n")->number(), 1);
    ASSERT_EQ(room.bullets().size(), 1u) << "one saved and went; the save stopped the other";
    EXPECT_EQ(room.w().handles.resolve(second), nullptr) << "the last bullet's collision step runs first";
    EXPECT_EQ(room.w().handles.live(first), &room.bullets()[0]);
    EXPECT_FALSE(room.p().ss) << "the save cleared the player's flag for this step";
}

TEST(Bullets, TheStateHashCoversTheBulletsInFlight) {
    ShotRoom shooting, standing;
    shooting.step(5);
    standing.step(5);
    ASSERT_EQ(shooting.r->stateHash(), standing.r->stateHash());
    shooting.shoot();
    standing.step();
    int differing = 0;
    for (int i = 0; i < 60; ++i) {
        const bool flying = shooting.bullets().size() != 0;
        EXPECT_EQ(shooting.r->stateHash() != standing.r->stateHash(), flying) << "step " << i;
        differing += flying;
        shooting.step();
        standing.step();
    }
    EXPECT_GT(differing, 40) << "across the room";
    EXPECT_EQ(shooting.bullets().size(), 0u);
}

}  // namespace
}  // namespace ztr
