// Loading a game document: parse + typed model + every room decoded, on a generated 10 MiB
// document; the bare RapidJSON parse of the same text alongside for the ratio.
#include <benchmark/benchmark.h>

#include <map>

#include "data/game.h"
#include "data/json.h"
#include "synthetic.h"

namespace {

// Argument: the percentage of the text that is RoomCode (100: rooms only, the worst case for
// the load; 40: rooms beside sizeable behaviour lists).
const std::string& benchText(int64_t roomPercent) {
    static std::map<int64_t, std::string> texts;
    auto& t = texts[roomPercent];
    if (t.empty()) t = ztr::bench::syntheticDocument(10 << 20, double(roomPercent) / 100);
    return t;
}

void BM_DocumentBareParse(benchmark::State& state) {
    const std::string& text = benchText(state.range(0));
    for (auto _ : state) {
        // As the loader parses: in place, on a NUL-terminated copy.
        std::string copy = text;
        rapidjson::Document d;
        ztr::data::parseJsonInPlace(d, copy.data());
        benchmark::DoNotOptimize(d.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DocumentBareParse)->Arg(100)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_DocumentModel(benchmark::State& state) {
    const std::string& text = benchText(state.range(0));
    for (auto _ : state) {
        auto doc = ztr::data::GameDocument::parse(text);
        benchmark::DoNotOptimize(doc.R.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DocumentModel)->Arg(100)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_DocumentCompleteLoad(benchmark::State& state) {
    const std::string& text = benchText(state.range(0));
    size_t instances = 0;
    for (auto _ : state) {
        std::vector<std::string> problems;
        auto game = ztr::data::prepareGame(ztr::data::GameDocument::parse(text), &problems);
        instances = 0;
        for (const auto& r : game.rooms) instances += r.size();
        benchmark::DoNotOptimize(instances);
    }
    state.counters["instances"] = double(instances);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DocumentCompleteLoad)->Arg(100)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
