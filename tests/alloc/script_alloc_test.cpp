// No allocation per step once a scripted room has warmed up: 500 steps of the scripting stress
// room (bench/script_scene.h) must not call operator new. This binary replaces the global
// operator new to count calls (alloc_counter.h), which is why it is not part of engine_tests.
#include <gtest/gtest.h>

#include <vector>

#include "alloc/alloc_counter.h"
#include "port/quiet_port.h"
#include "runtime/headless_run.h"
#include "script/run.h"
#include "script_scene.h"

namespace ztr {
namespace {

TEST(ScriptAllocation, NoOperatorNewInStepsAfterWarmUp) {
    // The counter itself: a vector growing while counting is seen.
    alloc::startCounting();
    std::vector<int>* probe = new std::vector<int>(3);
    alloc::stopCounting();
    ASSERT_EQ(alloc::takeAllocations(), 2) << "the replaced operator new is not the one called";
    delete probe;

    QuietPort port;
    HeadlessRun run(bench::scriptStressGame(), port, 1);
    ASSERT_TRUE(run.begin(0));
    Runner& runner = run.runner();
    // Warm-up: every loop passed, both branches taken (the else branch opens once n reaches 50,
    // about 63 frames in). Variables need none: their slots are laid out when an instance is set up.
    run.steps(150);
    const std::vector<double> countersBefore = runner.world().counter;

    alloc::startCounting();
    run.steps(500);
    alloc::stopCounting();
    EXPECT_EQ(alloc::allocations(), 0) << "operator new was called during the 500 steps (see the stacks above)";

    // The steps did the work: still running, the timelines went round, both branches of the
    // step trigger wrote variables and Counters moved.
    EXPECT_NE(runner.world().run, 0) << "the run stopped";
    size_t scripted = 0;
    for (const Layer& layer : runner.world().L)
        for (const auto& o : layer.o) {
            if (!o->scripts) continue;
            ++scripted;
            const script::ScriptState& st = *o->scripts;
            EXPECT_EQ(st.VAR.size(), 5u) << "t, n, r, e and hi";
            ASSERT_TRUE(st.TML.size() == 1 && st.TML[0].run);
        }
    EXPECT_EQ(scripted, size_t(bench::kScriptInstances));
    EXPECT_NE(runner.world().counter, countersBefore);
}

}  // namespace
}  // namespace ztr
