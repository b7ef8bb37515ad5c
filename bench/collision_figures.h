// The collision benchmark's figures measured in one pass over the shared scene, for the builds
// that cannot run Google Benchmark (WebAssembly under Node and in Chromium).
#pragma once

#include <cstddef>
#include <vector>

#include "collision_scene.h"
#include "step_times.h"

namespace ztr::bench {

struct CollisionFigures {
    double firstNs = 0, allNs = 0, moveNs = 0;  // per object
    double stepMs = 0;                         // 10,000 moves + first-hit + all-hits queries
    size_t sink = 0;                           // hits seen: equal in every build
};

inline CollisionFigures measureCollisions(int rotatedPercent, int rounds = 20) {
    Scene s(rotatedPercent);
    const double ops = double(rounds) * double(s.objs.size());
    std::vector<ztr::Collider*> out;
    CollisionFigures f;
    auto t = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (auto& o : s.objs) f.sink += o->mp(s.col, kSolid) != nullptr;
    f.firstNs = microsSince(t) * 1000 / ops;
    t = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (auto& o : s.objs) {
            out.clear();
            o->meetAll(s.col, kSolid, out);
            f.sink += out.size();
        }
    f.allNs = microsSince(t) * 1000 / ops;
    t = Clock::now();
    for (int r = 0; r < rounds; ++r) s.moveAll(r % 2 ? -1 : 1);
    f.moveNs = microsSince(t) * 1000 / ops;
    f.stepMs = (f.firstNs + f.allNs + f.moveNs) * double(s.objs.size()) / 1e6;
    return f;
}

}  // namespace ztr::bench
