// BM_MovementStep: 10,000 active blocks (half of them in the collision grid), each with a
// special mover or a wave busy (a looping path, an oscillation, a chase of another block, a long
// move-to) and a long Tween (easings 0 to 6 and a Bézier curve; alpha, scale, angle, rotation),
// stepped without drawing beside the same room without movement. Then every movement is ended
// (slots emptied, the move phase kept) and the room stepped again: what an instance whose
// movements finished still costs. Percentiles in µs; `per_instance` in ns is the moving step
// less the plain one, divided by the instances.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "movement_scene.h"
#include "port/quiet_port.h"
#include "runtime/headless_run.h"
#include "script/movement.h"
#include "step_times.h"

namespace {

using namespace ztr;
using bench::actives;
using bench::endMovements;
using bench::movementGame;
using bench::startMovements;

void BM_MovementStep(benchmark::State& state) {
    QuietPort port;
    HeadlessRun moving(movementGame(), port, 1), plain(movementGame(), port, 1);
    if (!moving.begin(0) || !plain.begin(0)) {
        state.SkipWithError("the room did not start");
        return;
    }
    const script::EasingTables curves = bench::movementCurves();
    World& w = moving.runner().world();
    startMovements(w, curves);
    const size_t instances = actives(w).size();
    moving.steps(50);  // warm-up: every Tween and record made
    plain.steps(50);
    std::vector<double> step, base, ended;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        moving.steps(1);
        step.push_back(bench::microsSince(t0));
        t0 = bench::Clock::now();
        plain.steps(1);
        base.push_back(bench::microsSince(t0));
    }
    endMovements(w);
    for (int i = 0; i < 500; ++i) {
        const auto t0 = bench::Clock::now();
        moving.steps(1);
        ended.push_back(bench::microsSince(t0));
        // The plain room beside it, as above.
        const auto t1 = bench::Clock::now();
        plain.steps(1);
        base.push_back(bench::microsSince(t1));
    }
    const bench::Percentiles m = bench::percentiles(step), p = bench::percentiles(base), e = bench::percentiles(ended);
    state.counters["instances"] = double(instances);
    state.counters["step_p50"] = m.p50;
    state.counters["step_p90"] = m.p90;
    state.counters["step_p99"] = m.p99;
    state.counters["plain_p50"] = p.p50;
    state.counters["ended_p50"] = e.p50;
    state.counters["ended_less_plain_p50"] = e.p50 - p.p50;
    state.counters["per_instance_ns"] = (m.p50 - p.p50) * 1000 / double(instances);
    state.SetLabel("state " + hashText(moving.stateHash()));
}
BENCHMARK(BM_MovementStep)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
