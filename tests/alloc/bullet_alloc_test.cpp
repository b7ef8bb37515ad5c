// No allocation per shot once warmed up: the player holds the shoot key with auto-fire on, a shot
// every 5 steps, each bullet living 12 frames by its timeline, so its object and script state are
// set up again for a later shot.
#include <gtest/gtest.h>

#include "alloc/alloc_counter.h"
#include "engine/runtime/game_fixture.h"
#include "port/quiet_port.h"
#include "runtime/runner.h"

namespace ztr {
namespace {

using data::PropertyList;

TEST(BulletAllocation, NoOperatorNewPerShotAfterWarmUp) {
    std::vector<test::Block> floor;
    for (int i = 0; i < 25; ++i) floor.push_back({3, i * 32.0, 400});
    data::PropertyRecord ply;
    ply.set("cs", 1.0);
    data::GameDocument d = test::playerRoomDocument(100, 368, floor, ply);
    // An 8 by 8 bullet about its centre flies clear of the floor; its default hit trigger looks
    // for solids every end step.
    data::SpriteRecord sprite;
    sprite.frameIds = 0.0;
    sprite.w = sprite.h = 8;
    sprite.x = sprite.y = 4;
    d._s[data::spriteDataKey(d, "blt")] = sprite;
    data::PropertyRecord blt;
    // Wait 12 frames, then destroy.
    blt.set("tml", PropertyList{PropertyList{1.0, PropertyList{PropertyList{0.01, 0.0, 12.0}, PropertyList{3.01, 0.0}}}});
    d.R[0].bobj.emplace_back("blt", blt);
    QuietPort port;
    SeededRandom rng{1};
    KeyState keys;
    Runner r(data::prepareGame(std::move(d)), port, rng, keys);
    ASSERT_TRUE(r.init());
    ASSERT_TRUE(r.ready());
    r.start(0);
    keys.running = true;
    keys.keyDown(keys.keyOf("z"), false, false);
    for (int i = 0; i < 200; ++i) r.main();
    ASSERT_NE(r.world().$p, nullptr);

    constexpr int kSteps = 3000;
    size_t most = 0, inFlight = 0;
    alloc::startCounting();
    for (int i = 0; i < kSteps; ++i) {
        r.main();
        inFlight += r.world().Col.bullets.size();
        most = std::max(most, r.world().Col.bullets.size());
    }
    alloc::stopCounting();
    EXPECT_EQ(alloc::takeAllocations(), 0) << "operator new was called during the steps (see the stacks above)";
    // Shots kept coming and going: about 12 / 5 bullets in flight on average, never many.
    EXPECT_GT(inFlight, size_t(2 * kSteps));
    EXPECT_LE(most, 3u);
}

}  // namespace
}  // namespace ztr
