// No allocation per step once a scripted room has warmed up: 500 steps of the scripting stress
// room (bench/script_scene.h) must not call operator new. This binary replaces the global
// operator new to count calls, which is why it is not part of engine_tests.
#include <gtest/gtest.h>

#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "port/quiet_port.h"
#include "runtime/headless.h"
#include "script/run.h"
#include "script_scene.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// The first few allocations while counting print where they came from (run the binary under
// addr2line or a debugger to read the frames).
void noteAllocation(size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    const long n = allocations.fetch_add(1, std::memory_order_relaxed);
    if (n >= 3) return;
    counting = false;  // backtrace_symbols allocates
    void* frames[24];
    const int depth = backtrace(frames, 24);
    std::fprintf(stderr, "allocation of %zu bytes during a step:\n", size);
    backtrace_symbols_fd(frames, depth, 2);
    counting = true;
}

void* allocate(size_t size) {
    noteAllocation(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(size_t size, std::align_val_t al) {
    noteAllocation(size);
    const size_t a = size_t(al);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new(size_t size, std::align_val_t al) { return allocateAligned(size, al); }
void* operator new[](size_t size, std::align_val_t al) { return allocateAligned(size, al); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace ztr {
namespace {

TEST(ScriptAllocation, NoOperatorNewInStepsAfterWarmUp) {
    // The counter itself: a vector growing while counting is seen.
    counting = true;
    std::vector<int>* probe = new std::vector<int>(3);
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 2) << "the replaced operator new is not the one called";
    delete probe;
    {
        void* frames[4];
        backtrace(frames, 4);  // loads the unwinder before counting
    }

    QuietPort port;
    HeadlessRun run(bench::scriptStressGame(), port, 1);
    ASSERT_TRUE(run.begin(0));
    Runner& runner = run.runner();
    // Warm-up: every loop passed, both branches taken (the else branch opens once n reaches 50,
    // about 63 frames in). Variables need none: their slots are laid out when an instance is set up.
    run.steps(150);
    const std::vector<double> countersBefore = runner.world().counter;

    counting = true;
    run.steps(500);
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << "operator new was called during the 500 steps (see the stacks above)";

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
