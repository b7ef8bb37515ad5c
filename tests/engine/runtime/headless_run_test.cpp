// The one headless run: the same as the Runner's life calls made by hand, the same for the same
// seed, and its hash text.
#include "runtime/headless_run.h"

#include <gtest/gtest.h>

#include "engine/runtime/game_fixture.h"
#include "port/quiet_port.h"

namespace ztr {
namespace {

// Room 0: a title room with a block; room 1: a game room with the player start and a block.
data::PreparedGame smallGame() {
    data::GameDocument d;
    d.N = "Headless";
    d.v = 10;
    data::ObjectRecord start;
    start.ind = 0;
    data::ObjectRecord block;
    block.ind = 2;
    block.spr = std::string("hblock");
    d._o = {start, block};
    d._t = {{"hblock", "hblock"}};
    d.reindex();
    data::SpriteRecord s;
    s.frameIds = 0.0;
    d._s["hblock"] = s;
    test::addGameRoomSprites(d);
    d.R.push_back(test::plainRoom(10, 0, {{1, 1, 32, 32, {}}}));
    d.R.push_back(test::plainRoom(11, 2, {{7, 0, 100, 100, {}}, {1, 1, 64, 64, {}}}));
    return data::prepareGame(std::move(d));
}

TEST(Headless, SameAsTheLifeCallsByHand) {
    for (int room : {0, 1}) {
        QuietPort port;
        SeededRandom rng{7};
        KeyState keys;
        Runner byHand(smallGame(), port, rng, keys);
        byHand.init();
        byHand.ready();
        byHand.start(room);
        for (int i = 0; i < 30; ++i) byHand.main();
        QuietPort port2;
        EXPECT_EQ(runHeadless(smallGame(), port2, 7, room, 30), byHand.stateHash()) << "room " << room;
    }
}

TEST(Headless, StepByStepIsTheWholeRun) {
    QuietPort port;
    HeadlessRun run(smallGame(), port, 3);
    ASSERT_TRUE(run.begin(1));
    const uint64_t started = run.stateHash();
    run.steps(10);
    QuietPort port2;
    EXPECT_EQ(run.stateHash(), runHeadless(smallGame(), port2, 3, 1, 10));
    EXPECT_EQ(started, runHeadless(smallGame(), port2, 3, 1, 0));
}

TEST(Headless, HashTextIsSixteenHexDigits) {
    EXPECT_EQ(hashText(0), "0000000000000000");
    EXPECT_EQ(hashText(0x1f), "000000000000001f");
    EXPECT_EQ(hashText(0xfedcba9876543210ull), "fedcba9876543210");
}

}  // namespace
}  // namespace ztr
