/*
 * Times one seeded random draw per iteration.
 */
#include <benchmark/benchmark.h>

#include "base/numbers.h"

static void BM_SeededRand(benchmark::State& state) {
    ztr::SeededRandom r;
    double sum = 0;
    for (auto _ : state) sum += r.rand(0, 1);
    // Without this the draws could be optimised away.
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SeededRand);
