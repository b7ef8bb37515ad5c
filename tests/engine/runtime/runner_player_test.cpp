// Rooms and the player: the built-in settings and game-over text each game room prepares, where
// a room places its player by document version and gravity, and what a player carries into the
// next room.
#include <gtest/gtest.h>

#include <functional>

#include "data/roomcode.h"
#include "data/text.h"
#include "data/sprites.h"
#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"
#include "runtime/transitions.h"

namespace ztr {
namespace {

data::PropertyRecord rec(std::initializer_list<std::pair<const char*, data::PropertyValue>> kv) {
    data::PropertyRecord r;
    for (const auto& [k, v] : kv) r.set(k, v);
    return r;
}

// Rooms 0 to 2 are game rooms with a start marker at (100, 100) (start (117, 123)) and the given
// player settings; room 3 is a title room with a marker; room 2's banner says something else;
// room 4 has no start marker.
data::PreparedGame makeGame(double version, std::array<data::PropertyRecord, 3> ply) {
    data::GameDocument d;
    d.N = "Player";
    d.v = version;
    data::ObjectRecord start;
    start.ind = 0;
    d._o = {start};
    d.reindex();
    data::SpriteRecord s;
    s.frameIds = 0.0;
    test::addGameRoomSprites(d);
    data::SpriteRecord other = s;
    other.w = 300;
    d._s["txt1"] = other;
    auto room = [](double id, int type) { return test::plainRoom(id, type, {{1, 0, 100, 100, {}}}); };
    for (int k = 0; k < 3; ++k) {
        d.R.push_back(room(20 + k, 2));
        if (!ply[size_t(k)].empty()) d.R.back().bobj.emplace_back("ply", ply[size_t(k)]);
    }
    d.R[2].bobj.emplace_back("gov", rec({{"txt1", "Try harder"}}));
    d.R.push_back(room(30, 0));
    // Room 4: a game room without a start marker, with gravity up in both key sets.
    d.R.push_back(room(40, 2));
    d.R[4].obj.clear();
    d.R[4].bobj.emplace_back("ply", rec({{"gd", 90.0}, {"gravDir", 90.0}}));
    return data::prepareGame(std::move(d));
}

struct Fixture {
    test::RecordingPort port;
    SeededRandom rng{1};
    KeyState keys;
    Runner r;
    Fixture(double version, std::array<data::PropertyRecord, 3> ply) : r(makeGame(version, std::move(ply)), port, rng, keys) {
        EXPECT_TRUE(r.init());
        EXPECT_TRUE(r.ready());
    }
};

TEST(RunnerPlayer, GameRoomsPrepareTheirSettingsAndBanner) {
    Fixture f(10, {rec({{"jp", -1.0}, {"mh", data::PropertyValue()}}), {}, {}});
    const PreparedRoom& a = f.r.preparedRoom(0);
    EXPECT_EQ(a.bobj.ply.jp, -1);
    EXPECT_FALSE(a.bobj.ply.mh);
    EXPECT_EQ(f.r.preparedRoom(1).bobj.ply.jp, 2) << "another room keeps the defaults";
    // Rooms with the default banner share its text; the room with its own lines has another.
    EXPECT_EQ(a.sprGO, f.r.sprite("txt0"));
    EXPECT_EQ(f.r.preparedRoom(1).sprGO, a.sprGO);
    ASSERT_NE(f.r.sprite("txt1"), nullptr);
    EXPECT_EQ(f.r.preparedRoom(2).sprGO, f.r.sprite("txt1"));
    EXPECT_EQ(f.r.preparedRoom(2).bobj.record("gov")->find("txt1")->string(), "Try harder");
    // A title room has no player start, no settings and no banner.
    const PreparedRoom& title = f.r.preparedRoom(3);
    EXPECT_EQ(title.x, 0);
    EXPECT_EQ(title.y, 0);
    EXPECT_EQ(title.sprGO, nullptr);
    EXPECT_FALSE(title.bobj.ply.jp);
}

TEST(RunnerPlayer, StartShiftByVersionAndGravity) {
    struct Case {
        const char* name;
        double version;
        data::PropertyRecord ply;
        double x, y;
    };
    const Case cases[] = {
        {"normal gravity never shifts", 10, {}, 117, 123},
        {"version 10, gravity up", 10, rec({{"gd", 90.0}}), 117, 109},
        {"version 4, gravity right", 4, rec({{"gd", 0.0}}), 123, 115},
        {"version 3 keeps the start", 3, rec({{"gd", 90.0}}), 117, 123},
        {"version 2, older gravity left", 2, rec({{"gravDir", 180.0}}), 109, 117},
        {"version 2 storing gravity, no save: the room's gravity", 2, rec({{"gravDir", 90.0}, {"sGravDir", 1.0}}), 117, 109},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.version, {c.ply, {}, {}});
        f.r.start(0);
        // Entered again without the start's step, which lets the player fall.
        roomTo(f.r.world(), 0);
        ASSERT_NE(f.r.world().$p, nullptr);
        EXPECT_EQ(f.r.world().$p->x, c.x);
        EXPECT_EQ(f.r.world().$p->y, c.y);
        EXPECT_EQ(f.r.world().$p->xp, c.x) << "the previous position is the shifted start";
        EXPECT_EQ(f.r.world().$p->yp, c.y);
    }
}

TEST(RunnerPlayer, SpawnOverrideIsExactAndTitleRoomsHaveNoPlayer) {
    Fixture f(10, {rec({{"gd", 90.0}}), {}, {}});
    f.r.start(3);
    EXPECT_EQ(f.r.world().$p, nullptr) << "a title room has no player, start marker or not";
    roomTo(f.r.world(), 0, 50, 60);
    ASSERT_NE(f.r.world().$p, nullptr);
    EXPECT_EQ(f.r.world().$p->x, 50);
    EXPECT_EQ(f.r.world().$p->y, 60);
    // Without a start, gravity does not move a missing start into a player.
    for (double version : {2.0, 10.0}) {
        Fixture g(version, {});
        g.r.start(4);
        EXPECT_EQ(g.r.world().$p, nullptr) << "version " << version;
    }
}

TEST(RunnerPlayer, CarriedPlayerWithTheDefaultFlags) {
    // Room 0: up gravity, 3 health; room 1: 4 health; room 2 keeps the gravity (rg 0).
    Fixture f(10, {rec({{"gd", 90.0}, {"mh", 3.0}}), rec({{"mh", 4.0}}), rec({{"rg", 0.0}})});
    f.r.start(0);
    Player* p = f.r.world().$p;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->state().jp, 2);
    EXPECT_EQ(p->mh, 3);
    EXPECT_EQ(p->nh, 3) << "a fresh player has full health";
    EXPECT_EQ(p->og, 250);
    EXPECT_EQ(p->fric, 0.5);
    p->jp = 1;
    p->dk = 1;
    p->nh = 1;
    roomTo(f.r.world(), 1);
    p = f.r.world().$p;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->jp, 1) << "jumps are kept";
    EXPECT_EQ(p->dk, 1) << "the look is kept";
    EXPECT_EQ(p->gd, 270) << "the room's gravity";
    EXPECT_EQ(p->mh, 4) << "the room's maximum health";
    EXPECT_EQ(p->nh, 4) << "full health";
    EXPECT_EQ(p->y, 123);
    // Up gravity carried into a room that keeps it: the new player shifts its start by it.
    p->gd = 90;
    roomTo(f.r.world(), 2);
    ASSERT_NE(f.r.world().$p, nullptr);
    EXPECT_EQ(f.r.world().$p->gd, 90);
    EXPECT_EQ(f.r.world().$p->y, 109);
    // A new start forgets the previous player.
    f.r.start(1);
    EXPECT_EQ(f.r.world().$p->jp, 2);
    EXPECT_EQ(f.r.world().$p->dk, 0);
}

}  // namespace
}  // namespace ztr
