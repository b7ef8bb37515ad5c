// The barrage in a running game: the Runner's step moves it and drops what left the view, and
// the bullet beyond the limit stops the game with its message.
#include <gtest/gtest.h>

#include <string>

#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "runtime/barrage_host.h"
#include "runtime/runner.h"

namespace ztr {
namespace {

class AlertPort : public test::RecordingPort {
public:
    // Keeps the text instead of showing it, so a test can compare the whole list and catch a
    // missing or a repeated alert.
    void fatalAlert(const std::string& text) override { alerts.push_back(text); }
    std::vector<std::string> alerts;
};

// The room has no entries, so the bullets a test joins are the only ones in the barrage.
data::PreparedGame oneRoom() {
    data::GameDocument d;
    d.N = "Barrage";
    d.v = 10;
    test::addGameRoomSprites(d);
    d.R.push_back(test::plainRoom(10, 1, {}));
    return data::prepareGame(std::move(d));
}

struct BarrageGame : ::testing::Test {
    AlertPort port;
    SeededRandom rng{3};
    KeyState keys;
    // Declared last because it is built from port, rng and keys: members are constructed in
    // declaration order and destroyed in reverse.
    Runner r{oneRoom(), port, rng, keys};
    void SetUp() override {
        ASSERT_TRUE(r.init());
        ASSERT_TRUE(r.ready());
        r.start(0);
        ASSERT_EQ(r.world().run, 1);
    }
    // An 8 by 8 bullet whose box starts 4 left of and above its position, moving h pixels right a
    // step.
    static BarrageBullet dot(double x, double y, double h) {
        BarrageBullet b = BarragePool::make(x, y, nullptr, 0);
        b._w = b._h = 8;
        b.boxL = b.boxT = 4;
        b.h_ = b.spd = h;
        return b;
    }
};

TEST_F(BarrageGame, TheStepMovesTheBarrageAndDropsWhatLeftTheView) {
    World& w = r.world();
    const uint64_t empty = r.stateHash();
    const BarrageHandle stays = joinBarrage(w, dot(400, 300, 2));
    // Before the step its box starts at 800 - 4 = 796, still inside the 800 wide room; only the
    // move to 806 takes it out.
    const BarrageHandle leaves = joinBarrage(w, dot(800, 300, 6));
    EXPECT_NE(r.stateHash(), empty) << "the hash covers the barrage";
    r.main();
    // Fatal on failure, because the next line uses the handle's index to read the position.
    ASSERT_FALSE(w.Col.barrage.destroyed(stays));
    EXPECT_EQ(w.Col.barrage.x(uint32_t(w.Col.barrage.at(stays))), 402);
    EXPECT_TRUE(w.Col.barrage.destroyed(leaves)) << "its box starts at 802, beyond the view's right edge";
    EXPECT_EQ(w.Col.barrage.size(), 1u);
    // A room start empties the list.
    r.start(0);
    EXPECT_EQ(w.Col.barrage.size(), 0u);
    EXPECT_TRUE(w.Col.barrage.destroyed(stays));
}

TEST_F(BarrageGame, TheBulletBeyondTheLimitStopsTheGame) {
    World& w = r.world();
    // Fills the pool to its 65,536 bullets without running a step, so none can be dropped on the
    // way.
    for (uint32_t k = 0; k < BarragePool::kCapacity; ++k) joinBarrage(w, dot(400, 300, 0));
    EXPECT_EQ(w.run, 1);
    try {
        joinBarrage(w, dot(400, 300, 0));
        ADD_FAILURE() << "the 65,537th bullet joined";
    } catch (const FatalScriptError& e) {
        EXPECT_EQ(std::string(e.what()), "max barrage count exceeded");
    }
    // One alert, worded differently from the exception's own message.
    EXPECT_EQ(port.alerts, std::vector<std::string>{"错误提示：弹幕数量达到上限"});
    EXPECT_EQ(w.run, 0);
    EXPECT_EQ(w.Col.barrage.size(), BarragePool::kCapacity);
    r.main();  // stopped: nothing moves
    EXPECT_EQ(w.Col.barrage.size(), BarragePool::kCapacity);
}

}  // namespace
}  // namespace ztr
