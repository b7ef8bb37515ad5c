// Collision grid cost with 10,000 registered objects in a 4,000 x 4,000 room: first-hit and
// all-hits queries, moving every object once, and one step's worth of both.
#include <benchmark/benchmark.h>

#include <vector>

#include "collision_scene.h"

namespace {

using ztr::bench::Scene;
using ztr::bench::kObjects;
using ztr::bench::kSolid;

Scene& scene(int rotated) {
    static Scene plain(0), mixed(25);
    return rotated ? mixed : plain;
}

void BM_FirstHit(benchmark::State& st) {
    Scene& s = scene(st.range(0));
    size_t i = 0, hits = 0;
    for (auto _ : st) {
        hits += s.objs[i]->mp(s.col, kSolid) != nullptr;
        i = (i + 1) % s.objs.size();
    }
    st.SetItemsProcessed(st.iterations());
    st.counters["hit%"] = 100.0 * hits / st.iterations();
}
BENCHMARK(BM_FirstHit)->Arg(0)->Arg(1)->ArgName("rotated");

void BM_AllHits(benchmark::State& st) {
    Scene& s = scene(st.range(0));
    std::vector<ztr::Collider*> out;
    size_t i = 0, found = 0;
    for (auto _ : st) {
        out.clear();
        s.objs[i]->meetAll(s.col, kSolid, out);
        found += out.size();
        i = (i + 1) % s.objs.size();
    }
    st.SetItemsProcessed(st.iterations());
    st.counters["hits/query"] = double(found) / st.iterations();
}
BENCHMARK(BM_AllHits)->Arg(0)->Arg(1)->ArgName("rotated");

// Every object moves once and its registration follows (one step of movement).
void BM_MoveEveryObject(benchmark::State& st) {
    Scene& s = scene(0);
    double sign = 1;
    for (auto _ : st) {
        s.moveAll(sign);
        sign = -sign;  // back and forth keeps the scene stable across runs
    }
    st.SetItemsProcessed(st.iterations() * kObjects);
}
BENCHMARK(BM_MoveEveryObject)->Unit(benchmark::kMillisecond);

// A full step's worth: every object moves, then every object asks first-hit and all-hits.
void BM_StepOfQueries(benchmark::State& st) {
    Scene& s = scene(st.range(0));
    std::vector<ztr::Collider*> out;
    double sign = 1;
    for (auto _ : st) {
        s.moveAll(sign);
        sign = -sign;
        for (auto& o : s.objs) {
            benchmark::DoNotOptimize(o->mp(s.col, kSolid));
            out.clear();
            o->meetAll(s.col, kSolid, out);
        }
    }
    st.SetItemsProcessed(st.iterations() * kObjects);
}
BENCHMARK(BM_StepOfQueries)->Arg(0)->Arg(1)->ArgName("rotated")->Unit(benchmark::kMillisecond);

}  // namespace
