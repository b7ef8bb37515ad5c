// ztr_kinds_bench: the built-in kinds room (kinds_scene.h) stepped without drawing, 300 steps of
// warm-up then 1,000 timed ones (`--steps=N`), one at a time: step p50/p90/p95/p99 in µs, ns
// per object, and the operator new calls counted over the timed steps (the counter of
// tests/alloc replaces the global operator new, hence a binary of its own). The state hash after
// the steps is the in-browser run's (`node bench/web/run.js kinds`) with the same steps.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc/alloc_counter.h"
#include "kinds_scene.h"

int main(int argc, char** argv) {
    using namespace ztr;
    int steps = 1000, warmUp = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--steps=", 8) == 0) steps = std::atoi(argv[i] + 8);
        if (std::strncmp(argv[i], "--warm-up=", 10) == 0) warmUp = std::atoi(argv[i] + 10);
    }
    bench::KindsRun run;
    if (!run.ready()) {
        std::fprintf(stderr, "the kinds room did not start\n");
        return 1;
    }
    const size_t placed = run.objects();
    run.steps(warmUp, false);
    run.times.reserve(size_t(steps));
    alloc::startCounting();
    run.steps(steps, true);
    alloc::stopCounting();
    const long allocations = alloc::allocations();
    const bench::Percentiles p = bench::percentiles(run.times);
    const size_t objects = run.objects();
    std::printf("kinds room: %zu objects placed, %zu after %d + %d steps, %s\n", placed, objects, warmUp, steps,
                run.running() ? "running" : "STOPPED");
    std::printf("step us: p50 %.0f  p90 %.0f  p95 %.0f  p99 %.0f  max %.0f  (mean %.0f)\n", p.p50, p.p90, p.p95, p.p99,
                p.max, p.mean);
    std::printf("ns per object (p50): %.0f\n", p.p50 * 1000 / double(objects));
    std::printf("operator new calls over the timed steps: %ld (%.2f per step)\n", allocations,
                double(allocations) / steps);
    // What the room does, so a room that stopped moving shows: lasers cut short by the solids,
    // pushable blocks resting on the belts and how far they drifted, group members turned.
    int cut = 0, resting = 0;
    double drift = 0, memberAngle = 0;
    for (const Layer& l : run.runner().world().L)
        for (const auto& o : l.o) {
            if (o->obj == 11 && o->h < 300) ++cut;
            if (o->obj == 19) {
                resting += o->y >= 560 && o->y < 592;
                drift += std::fabs(o->h_);
            }
            if (o->obj == 4 && o->gpi) memberAngle += o->ang;
        }
    std::printf("lasers cut short %d of %d, pushable blocks on the belts %d of %d (mean sideways speed %.2f), "
                "Counter 2 = %g, mean member angle %.1f\n",
                cut, bench::kKindsLasers, resting, bench::kKindsPushables, drift / bench::kKindsPushables,
                run.runner().world().counter[2], memberAngle / (bench::kKindsGroups * bench::kKindsMembers));
    std::printf("state %s\n", hashText(run.stateHash()).c_str());
    return 0;
}
