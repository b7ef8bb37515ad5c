// The collision benchmark's figures from a WebAssembly build, run under Node:
//   bench/wasm/run
// Prints nanoseconds per operation for the same scene as bench/collision_bench.cpp.
#include <cstdio>

#include "../collision_figures.h"

int main() {
    for (int rotated : {0, 25}) {
        auto f = ztr::bench::measureCollisions(rotated);
        std::printf("rotated %d%%: first-hit %.0f ns, all-hits %.0f ns, move %.0f ns per object"
                    " (step of 10,000 moves + first-hit + all-hits: %.2f ms) [%zu]\n",
                    rotated, f.firstNs, f.allNs, f.moveNs, f.stepMs, f.sink);
    }
}
