// Sprite batch: filling a full frame of 65,536 records (CPU only), and filling plus rendering
// it with one blend run on headless GLES 3 (Mesa; llvmpipe rasterises on the CPU, so the render
// figure is a software one). draw_calls is the number of instanced draws per frame.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <memory>

#include "gl_context.h"
#include "port/page_port.h"
#include "port/quiet_port.h"
#include "render/gles_backend.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"

namespace {

using ztr::NullGpu;

using QuietPort = ztr::QuietPort;


std::shared_ptr<ztr::Bitmap> atlas() {
    auto b = std::make_shared<ztr::Bitmap>();
    b->width = b->height = 64;
    b->rgba.assign(64 * 64 * 4, 200);
    return b;
}

void fill(ztr::SpriteBatch& batch) {
    batch.beginFrame();
    for (size_t i = 0; i < ztr::SpriteBatch::L; ++i) {
        const double x = double(i % 256) * 3, y = double(i / 256) * 2.3;
        batch.drawSprite(int(i & 3), x, y, -4, -4, 1, 1, double(i % 360), 0.9, 1, 1, 1, 0);
    }
}

void BM_SpriteBatchFill(benchmark::State& state) {
    NullGpu gpu;
    QuietPort port;
    ztr::SpriteBatch batch(gpu, port);
    batch.setAtlas(atlas(), {0, 0, 8, 8, 8, 0, 8, 8, 16, 0, 8, 8, 24, 0, 8, 8});
    batch.init();
    for (auto _ : state) {
        fill(batch);
        batch.render();
    }
    state.counters["records"] = double(batch.drawnCount());
    state.counters["draw_calls"] = double(batch.drawCallsLastRender());
}
BENCHMARK(BM_SpriteBatchFill)->Unit(benchmark::kMicrosecond);

void BM_SpriteBatchFillRender(benchmark::State& state) {
    ztr::gl::NativeContext ctx(800, 608);
    ztr::GlesBackend gpu([&] { return ctx.acquire(); });
    QuietPort port;
    ztr::SpriteBatch batch(gpu, port);
    batch.setAtlas(atlas(), {0, 0, 8, 8, 8, 0, 8, 8, 16, 0, 8, 8, 24, 0, 8, 8});
    if (!ztr::initOrReport(batch, port)) {
        state.SkipWithError(("no GLES 3 context: " + ctx.error()).c_str());
        return;
    }
    batch.setCameraCentre(400, 304);
    for (auto _ : state) {
        fill(batch);
        batch.render();
        glFinish();  // count the drawing, not just its queueing
    }
    state.counters["records"] = double(batch.drawnCount());
    state.counters["draw_calls"] = double(batch.drawCallsLastRender());
}
BENCHMARK(BM_SpriteBatchFillRender)->Unit(benchmark::kMillisecond);

}  // namespace
