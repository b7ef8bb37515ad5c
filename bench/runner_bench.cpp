// Runner: one step of a generated room of 5,000 drawn instances, natively. "step" is a step in
// which nothing visible changed (retained drawing renders nothing); "step_redraw" marks a layer
// for redraw every step, so the whole instance list is rebuilt and rendered (headless GLES 3 on
// Mesa: llvmpipe rasterises on the CPU, so that figure is a software one); "no_gpu" is the same
// redraw with the GPU calls dropped: the engine's own cost of rebuilding the list; "finished"
// waits for each redraw to be rasterised (glFinish): the whole software cost of a frame.
// "percentiles" times the step and the draw of every iteration apart (wall clock) and reports
// their percentiles in microseconds, beside the in-browser figures of bench/web/runner.html.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "gl_context.h"
#include "port/quiet_port.h"
#include "render/gles_backend.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"
#include "runtime/headless_run.h"
#include "runtime/room_entry.h"
#include "runner_scene.h"
#include "step_times.h"

namespace {

using ztr::NullGpu;

void runSteps(benchmark::State& state, bool redraw, bool gles = true, bool samples = false, bool finish = false) {
    ztr::gl::NativeContext ctx(ztr::bench::kRunnerWidth, ztr::bench::kRunnerHeight);
    ztr::GlesBackend real([&] { return ctx.acquire(); });
    NullGpu null;
    ztr::GpuBackend& gpu = gles ? static_cast<ztr::GpuBackend&>(real) : null;
    ztr::QuietPort port;
    ztr::SpriteBatch batch(gpu, port);
    auto atlas = std::make_shared<ztr::Bitmap>();
    atlas->width = atlas->height = 16;
    atlas->rgba.assign(16 * 16 * 4, 200);
    batch.setAtlas(atlas, {0, 0, 16, 16});
    ztr::HeadlessRun run(ztr::bench::runnerStressGame(), port, 1);
    ztr::Runner& runner = run.runner();
    runner.setRenderer(&batch);
    if (!run.begin(0)) {
        state.SkipWithError(("no GLES 3: " + ctx.error()).c_str());
        return;
    }
    size_t drawn = 0;
    ztr::bench::StepSamples times;
    for (auto _ : state) {
        if (redraw) runner.world().L[3].upd = true;
        if (samples) {
            times.run([&] { runner.main(); }, [&] { runner.draw(); });
        } else {
            runner.main();
            runner.draw();
            if (finish) glFinish();
        }
        drawn = batch.drawnCount();
    }
    state.counters["drawn"] = double(drawn);
    if (!samples) return;
    for (auto [name, v] : {std::pair{"step_", &times.step}, {"draw_", &times.draw}, {"both_", &times.both}}) {
        auto p = ztr::bench::percentiles(*v);
        state.counters[std::string(name) + "p50"] = p.p50;
        state.counters[std::string(name) + "p99"] = p.p99;
        state.counters[std::string(name) + "max"] = p.max;
    }
}

void BM_RunnerStep(benchmark::State& state) { runSteps(state, false); }
void BM_RunnerStepRedraw(benchmark::State& state) { runSteps(state, true); }
void BM_RunnerStepRedrawNoGpu(benchmark::State& state) { runSteps(state, true, false); }
void BM_RunnerStepRedrawFinished(benchmark::State& state) { runSteps(state, true, true, false, true); }
void BM_RunnerStepPercentiles(benchmark::State& state) {
    runSteps(state, state.range(0) != 0, state.range(1) != 0, true);
}

BENCHMARK(BM_RunnerStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunnerStepRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunnerStepRedrawNoGpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunnerStepRedrawFinished)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Redraw only without the GPU: llvmpipe, never flushed by a swap here, keeps every frame's
// vertex uploads and grows by gigabytes over thousands of redraws.
BENCHMARK(BM_RunnerStepPercentiles)
    ->Args({0, 1})
    ->Args({1, 0})
    ->ArgNames({"redraw", "gpu"})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

// Entering the 5,000-instance room again (headless): building its instances from the prepared
// records. "bytes_per_instance" is what one entry allocates, divided by the instances it makes.
void BM_RoomEntry(benchmark::State& state) {
    ztr::QuietPort port;
    ztr::SeededRandom rng{1};
    ztr::KeyState keys;
    ztr::Runner runner(ztr::bench::runnerStressGame(), port, rng, keys);
    runner.init();
    runner.ready();
    runner.start(0);
    for (auto _ : state) ztr::roomTo(runner.world(), 0);
    state.counters["instances"] = double(ztr::bench::kRunnerInstances);
}
BENCHMARK(BM_RoomEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
