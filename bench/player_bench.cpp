// The player running and jumping through the generated room of player_scene.h, 10,000 steps after
// 100 untimed ones; only the player's three steps are timed.
// - BM_PlayerStep: each step's three calls timed apart, the Runner's step around them with the
//   player frozen. The Time column is their mean, the counters p50/p90/p99/max in µs.
// - BM_PlayerStepAlone: the three calls with no Runner step between (the keys' flags cleared as
//   the Runner would), timed by the benchmark's own clock over all steps: the mean alone.
// Where the player got to shows a player stuck against a wall: distance run to the right
// (`ran_px`), storeys dropped, the longest stall in steps. A twin room stepped by the Runner alone
// must leave its player in the same place at the same speed (`same` 1), and for BM_PlayerStep in
// the same state (the label's hash).
#include <benchmark/benchmark.h>

#include <string>

#include "player_scene.h"
#include "runtime/headless_run.h"

namespace {

using namespace ztr;

constexpr int kWarmUp = 100;

// `label` follows the player's place.
void whereItGot(benchmark::State& state, bench::PlayerRun& run, const std::string& label = "") {
    state.counters["ran_px"] = run.ranRight();
    state.counters["storeys"] = run.storeysDropped();
    state.counters["stall"] = run.longestStall();
    const Player* p = run.player();
    state.SetLabel(p ? "at " + std::to_string(int(p->x)) + "," + std::to_string(int(p->y)) + label : "DEAD");
}

void BM_PlayerStep(benchmark::State& state) {
    bench::PlayerRun run;
    if (!run.ready()) {
        state.SkipWithError("the player room did not start");
        return;
    }
    run.steps(kWarmUp);
    run.times.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const size_t n = run.times.size();
        run.timedSteps(1);
        state.SetIterationTime(run.times.size() > n ? run.times.back() * 1e-6 : 0);
    }
    const bench::Percentiles t = bench::percentiles(run.times);
    state.counters["p50"] = t.p50;
    state.counters["p90"] = t.p90;
    state.counters["p99"] = t.p99;
    state.counters["max"] = t.max;
    whereItGot(state, run, " state " + hashText(run.stateHash()));
    bench::PlayerRun twin;
    twin.steps(int(run.steps()));
    state.counters["same"] = run.samePlayer(twin) && twin.stateHash() == run.stateHash();
}
BENCHMARK(BM_PlayerStep)->Iterations(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlayerStepAlone(benchmark::State& state) {
    bench::PlayerRun run;
    if (!run.ready()) {
        state.SkipWithError("the player room did not start");
        return;
    }
    run.steps(kWarmUp);
    for (auto _ : state) run.alone(1);
    whereItGot(state, run);
    bench::PlayerRun twin;
    twin.steps(int(run.steps()));
    state.counters["same"] = run.samePlayer(twin);
}
BENCHMARK(BM_PlayerStepAlone)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
