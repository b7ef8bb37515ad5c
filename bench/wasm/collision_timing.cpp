// The collision benchmark's figures from a WebAssembly build, run under Node:
//   bench/wasm/run
// Prints nanoseconds per operation for the same scene as bench/collision_bench.cpp.
#include <chrono>
#include <cstdio>
#include <vector>

#include "../collision_scene.h"

using ztr::bench::Scene;
using Clock = std::chrono::steady_clock;

template <class Fn>
double nsPer(int ops, Fn&& fn) {
    auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / ops;
}

int main() {
    for (int rotated : {0, 25}) {
        Scene s(rotated);
        const int n = static_cast<int>(s.objs.size());
        std::vector<ztr::Collider*> out;
        size_t sink = 0;
        double first = nsPer(20 * n, [&] {
            for (int r = 0; r < 20; ++r)
                for (auto& o : s.objs) sink += o->mp(s.col, ztr::bench::kSolid) != nullptr;
        });
        double all = nsPer(20 * n, [&] {
            for (int r = 0; r < 20; ++r)
                for (auto& o : s.objs) {
                    out.clear();
                    o->meetAll(s.col, ztr::bench::kSolid, out);
                    sink += out.size();
                }
        });
        double move = nsPer(20 * n, [&] {
            for (int r = 0; r < 20; ++r) s.moveAll(r % 2 ? -1 : 1);
        });
        std::printf("rotated %d%%: first-hit %.0f ns, all-hits %.0f ns, move %.0f ns per object"
                    " (step of 10,000 moves + first-hit + all-hits: %.2f ms) [%zu]\n",
                    rotated, first, all, move, (first + all + move) * n / 1e6, sink);
    }
}
