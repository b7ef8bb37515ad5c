// No allocation per step in the built-in kinds room (bench/kinds_scene.h) once warmed up: pushable
// blocks gathering on the conveyors crowd grid cells past their in-place entries and leave them
// again, objects straddle cell corners they never straddled before, lasers cast, displays write
// their texts, groups turn and scripted blocks mark what they overlap.
#include <gtest/gtest.h>

#include "alloc/alloc_counter.h"
#include "kinds_scene.h"

namespace ztr {
namespace {

TEST(KindsAllocation, NoOperatorNewInStepsAfterWarmUp) {
    bench::KindsRun run;
    ASSERT_TRUE(run.ready());
    run.steps(300, false);
    const double counter = run.runner().world().counter[2];

    alloc::startCounting();
    run.steps(700, false);
    alloc::stopCounting();
    EXPECT_EQ(alloc::takeAllocations(), 0) << "operator new was called during the 700 steps (see the stacks above)";

    // The steps did the work: nothing stopped or left the room, the blocks ride the belts and
    // the Counter the displays show moved.
    EXPECT_TRUE(run.running());
    EXPECT_EQ(run.objects(), size_t(bench::kKindsObjects));
    int riding = 0;
    for (const Layer& l : run.runner().world().L)
        for (const auto& o : l.o) riding += o->obj == 19 && o->y >= 560 && o->y < 592;
    EXPECT_EQ(riding, bench::kKindsPushables);
    EXPECT_NE(run.runner().world().counter[2], counter);
}

}  // namespace
}  // namespace ztr
