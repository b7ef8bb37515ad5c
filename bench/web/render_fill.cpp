// The sprite batch's fill in wasm (bench/web/render_bench.html, node bench/web/render_bench.js).
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>

#include "port/quiet_port.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"

namespace {

// Milliseconds per frame of filling all 65,536 records; the same loop as the native benchmark
// bench/spritebatch_bench.cpp.
double renderFillBenchmark(int frames) {
    ztr::NullGpu gpu;
    ztr::QuietPort port;
    ztr::SpriteBatch batch(gpu, port);
    batch.setAtlas(nullptr, {0, 0, 8, 8, 8, 0, 8, 8, 16, 0, 8, 8, 24, 0, 8, 8});
    batch.init();
    const double start = emscripten_get_now();
    for (int f = 0; f < frames; ++f) {
        batch.beginFrame();
        for (size_t i = 0; i < ztr::SpriteBatch::L; ++i) {
            const double x = double(i % 256) * 3, y = double(i / 256) * 2.3;
            batch.drawSprite(int(i & 3), x, y, -4, -4, 1, 1, double(i % 360), 0.9, 1, 1, 1, 0);
        }
        batch.render();
    }
    return (emscripten_get_now() - start) / frames;
}

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_render_fill) {
    emscripten::function("renderFillBenchmark", &renderFillBenchmark);
}
