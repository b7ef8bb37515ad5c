// Followers: an instance that follows the view registers itself every frame (movement function
// 14) and is re-placed after the view update from the view's centre, its factors and offsets.
#include <gtest/gtest.h>

#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "engine/script/scripted_game.h"
#include "runtime/headless_run.h"
#include "script/movement.h"

namespace ztr {
namespace {

using data::PropertyList;

TEST(Followers, AViewFollowerIsReplacedAfterTheViewUpdateEveryStep) {
    // 2.24: x offset 100 at factor 1, y offset 50 at factor 0.5 (the view's centre is 400, 304).
    const PropertyList follow{2.24, 1.0, PropertyList{1.0, 100.0}, 1.0, 1.0, PropertyList{1.0, 50.0}, 0.5};
    test::RecordingPort port;
    HeadlessRun run(test::scriptedGame({{3, 0, 64, 96, {{"mov", PropertyList{follow}}}}}), port, 1);
    ASSERT_TRUE(run.begin(0));
    World& w = run.runner().world();
    const BuiltinObject& o = *w.L[3].o.at(0);
    EXPECT_EQ(o.x, 500);
    EXPECT_EQ(o.y, 202);
    EXPECT_EQ(w.sL.size(), 1u) << "registered this step";
    EXPECT_EQ(o.B[0], 500) << "its box followed";
    run.steps(3);
    EXPECT_EQ(o.x, 500);
    EXPECT_EQ(o.y, 202);
    EXPECT_EQ(w.sL.size(), 1u) << "emptied at the start of every step, registered again";
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// 2.27: x follows the player's x three reads late (one read per step, in the followers phase);
// while there is no player the last place stays.
TEST(Followers, PlayerCoordinatesThroughADelay) {
    const PropertyList follow{2.27, 0.0, 1.0, 0.0, 3.0, 9.0, 1.0, 0.0, 0.0};
    data::GameDocument d = test::scriptedDocument({{3, 0, 64, 96, {{"mov", PropertyList{follow}}}}, {7, 3, 200, 300, {}}});
    data::ObjectRecord start;
    start.ind = 0;
    d._o.push_back(start);
    d.R[0].type = 2;
    test::addGameRoomSprites(d);
    d.reindex();
    test::RecordingPort port;
    HeadlessRun run(data::prepareGame(std::move(d)), port, 1);
    ASSERT_TRUE(run.begin(0));
    World& w = run.runner().world();
    ASSERT_NE(w.$p, nullptr);
    const double start0 = w.$p->x;
    const BuiltinObject& o = *w.L[3].o.at(0);
    EXPECT_EQ(o.x, start0) << "placed at once";
    EXPECT_EQ(o.y, 96) << "no y source";
    std::vector<double> seen;
    for (double x : {300.0, 400.0, 500.0, 600.0, 700.0}) {
        w.$p->x = x;
        run.steps(1);
        seen.push_back(o.x);
    }
    EXPECT_EQ(seen, (std::vector<double>{start0, start0, start0, 300, 400}));
    w.$p = nullptr;
    run.steps(2);
    EXPECT_EQ(o.x, 400) << "no player: the last place";
}

}  // namespace
}  // namespace ztr
