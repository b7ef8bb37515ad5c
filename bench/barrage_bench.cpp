// BM_BarrageFrame: a full barrage of 65,536 bullets (bench/barrage_scene.h) for 500 frames:
// move, removal of the destroyed with the list refilled to 65,536, one player test against
// class 2, recording into the sprite batch. Percentiles in µs of each part and of the whole.
#include <benchmark/benchmark.h>

#include <string>

#include "barrage_scene.h"

namespace {

using namespace ztr;

void BM_BarrageFrame(benchmark::State& state) {
    bench::BarrageScene s;
    for (auto _ : state) {
        s.move.clear(), s.remove.clear(), s.query.clear(), s.draw.clear(), s.whole.clear();
        for (int k = 0; k < 500; ++k) s.step();
    }
    auto put = [&](const std::string& name, const std::vector<double>& v) {
        const bench::Percentiles p = bench::percentiles(v);
        state.counters[name + "_p50"] = p.p50;
        state.counters[name + "_p90"] = p.p90;
        state.counters[name + "_p99"] = p.p99;
    };
    put("frame", s.whole);
    put("move", s.move);
    put("remove", s.remove);
    put("query", s.query);
    put("draw", s.draw);
    state.counters["bullets"] = double(s.pool().size());
    state.counters["recorded"] = double(s.batch.instanceCount());
    uint32_t featured = 0;
    for (uint32_t i = 0; i < s.pool().entries(); ++i) featured += !s.pool().destroyed(i) && s.pool().features(i) != 0;
    state.counters["featured"] = double(featured);
    state.counters["emitted"] = double(s.emitted);
    state.counters["hits"] = double(s.hits);
}
BENCHMARK(BM_BarrageFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
