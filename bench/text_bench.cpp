// UTF-8 to units on the text of a generated rooms-only document (RoomCode: one-, two- and
// three-byte forms at random): the vectorised conversion beside the scalar reference.
#include <benchmark/benchmark.h>

#include <memory>

#include "synthetic.h"
#include "data/text.h"

namespace {

template <size_t (*Convert)(std::string_view, char16_t*)>
void BM_Utf8ToUnits(benchmark::State& state) {
    static const std::string text = ztr::bench::syntheticDocument(2 << 20, 1.0);
    std::unique_ptr<char16_t[]> out(new char16_t[text.size()]);
    size_t units = 0;
    for (auto _ : state) {
        units = Convert(text, out.get());
        benchmark::DoNotOptimize(out[units / 2]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["units"] = double(units);
}
BENCHMARK_TEMPLATE(BM_Utf8ToUnits, ztr::data::utf8ToUnitsScalar)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Utf8ToUnits, ztr::data::utf8ToUnits)->Unit(benchmark::kMillisecond);

}  // namespace
