// Collision grid cost with 10,000 registered objects in a 4,000 x 4,000 room: first-hit and
// all-hits queries, moving every object once, and one step's worth of both.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "objects/collision.h"

namespace {

constexpr int kObjects = 10000;
constexpr double kRoom = 4000;
constexpr uint16_t kSolid = 3;

struct Scene {
    ztr::Collisions col;
    std::vector<std::unique_ptr<ztr::Collider>> objs;
    std::vector<double> dx, dy;

    explicit Scene(int rotatedPercent) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(0, kRoom), size(16, 48), step(-3, 3);
        std::uniform_int_distribution<int> pct(0, 99);
        col.init(22, kRoom, kRoom);
        for (int i = 0; i < kObjects; ++i) {
            auto o = std::make_unique<ztr::Collider>(pos(rng), pos(rng));
            o->_w = o->w = size(rng);
            o->_h = o->h = size(rng);
            if (pct(rng) < rotatedPercent) o->ang = pos(rng) / kRoom * 360;
            o->cmL = {kSolid};
            o->or_ = true;  // moves may wander past the edges; keep the count fixed
            col._.add(*o);
            objs.push_back(std::move(o));
            dx.push_back(step(rng));
            dy.push_back(step(rng));
        }
    }

    void moveAll(double sign) {
        for (size_t i = 0; i < objs.size(); ++i) {
            auto& o = *objs[i];
            o.setX(o.x + sign * dx[i]);
            o.setY(o.y + sign * dy[i]);
            col._.upd(o);
        }
    }
};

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
