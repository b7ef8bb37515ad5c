// No allocation per step while the player runs and jumps through the generated player room
// (bench/player_scene.h) once warmed up: its queries, the carriers it keeps, the platforms it
// lands on, the zones and conveyors it crosses and the storeys it drops to, with the Runner's
// steps around them (the view following it through the room).
#include <gtest/gtest.h>

#include "alloc/alloc_counter.h"
#include "player_scene.h"

namespace ztr {
namespace {

TEST(PlayerAllocation, NoOperatorNewInStepsAfterWarmUp) {
    bench::PlayerRun run;
    ASSERT_TRUE(run.ready());
    run.steps(300);
    const double ran = run.ranRight();
    const int dropped = run.storeysDropped();

    constexpr int kSteps = 5000;
    alloc::startCounting();
    run.steps(kSteps);
    alloc::stopCounting();
    EXPECT_EQ(alloc::takeAllocations(), 0) << "operator new was called during the steps (see the stacks above)";

    // The steps did the work: the player is alive, kept running right (a jump clears any wall,
    // so no stall outlasts two) and fell through gaps into storeys it had not been on.
    ASSERT_NE(run.player(), nullptr);
    EXPECT_GT(run.ranRight() - ran, 2.0 * kSteps);
    EXPECT_GE(run.storeysDropped() - dropped, 5);
    EXPECT_LT(run.longestStall(), 2 * bench::kJumpEvery);
}

}  // namespace
}  // namespace ztr
