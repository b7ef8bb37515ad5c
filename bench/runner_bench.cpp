// Runner: one step of a generated room of 5,000 drawn instances, natively. "step" is a step in
// which nothing visible changed (retained drawing renders nothing); "step_redraw" marks a layer
// for redraw every step, so the whole instance list is rebuilt and rendered (headless GLES 3 on
// Mesa: llvmpipe rasterises on the CPU, so that figure is a software one); "no_gpu" is the same
// redraw with the GPU calls dropped: the engine's own cost of rebuilding the list.
#include <benchmark/benchmark.h>

#include <memory>

#include "data/roomcode.h"
#include "data/sprites.h"
#include "data/text.h"
#include "gl_context.h"
#include "port/quiet_port.h"
#include "render/gles_backend.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"
#include "runtime/runner.h"

namespace {

using ztr::NullGpu;

constexpr int kInstances = 5000;

// One room of 800 by 608 with 5,000 blocks spread over the screen in layers 0 to 6.
ztr::data::PreparedGame stressGame() {
    using namespace ztr::data;
    GameDocument d;
    d.v = 10;
    ObjectRecord block;
    block.ind = 2;
    block.spr = std::string("bench_block");
    d._o = {block};
    d._t = {{"bench_block", "bench_block"}};
    d.reindex();
    SpriteRecord s;
    s.frameIds = 0.0;
    s.w = s.h = 16;
    d._s["bench_block"] = s;
    std::vector<RoomEntry> e;
    for (int i = 0; i < kInstances; ++i) e.push_back({i % 7, 0, double(i * 37 % 784), double(i * 53 % 592), {}});
    RoomRecord r;
    r.type = 0;
    r.w = 800;
    r.h = 608;
    r.bg.m = 3;
    r.bg.g = "#000";
    r.bgm.i = -1;
    r.obj = utf16ToUtf8(encodeRoom(std::move(e)));
    d.R.push_back(std::move(r));
    return prepareGame(std::move(d));
}


void runSteps(benchmark::State& state, bool redraw, bool gles = true) {
    ztr::gl::NativeContext ctx(800, 608);
    ztr::GlesBackend real([&] { return ctx.acquire(); });
    NullGpu null;
    ztr::GpuBackend& gpu = gles ? static_cast<ztr::GpuBackend&>(real) : null;
    ztr::QuietPort port;
    ztr::SpriteBatch batch(gpu, port);
    auto atlas = std::make_shared<ztr::Bitmap>();
    atlas->width = atlas->height = 16;
    atlas->rgba.assign(16 * 16 * 4, 200);
    batch.setAtlas(atlas, {0, 0, 16, 16});
    ztr::SeededRandom rng{1};
    ztr::KeyState keys;
    ztr::Runner runner(stressGame(), port, rng, keys);
    runner.setRenderer(&batch);
    runner.init();
    if (!runner.ready()) {
        state.SkipWithError(("no GLES 3: " + ctx.error()).c_str());
        return;
    }
    runner.start(0);
    size_t drawn = 0;
    for (auto _ : state) {
        if (redraw) runner.L[3].upd = true;
        runner.main();
        runner.draw();
        drawn = batch.drawnCount();
    }
    state.counters["drawn"] = double(drawn);
}

void BM_RunnerStep(benchmark::State& state) { runSteps(state, false); }
void BM_RunnerStepRedraw(benchmark::State& state) { runSteps(state, true); }
void BM_RunnerStepRedrawNoGpu(benchmark::State& state) { runSteps(state, true, false); }

BENCHMARK(BM_RunnerStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunnerStepRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunnerStepRedrawNoGpu)->Unit(benchmark::kMicrosecond);

}  // namespace
