// The page's seeded generator (`_C.rS` in runner.js): the engine's own, shared with the Runner.
// Each engine area adds its own *_bindings.cpp with its own EMSCRIPTEN_BINDINGS block; only
// numbers and short strings cross.
#include <emscripten/bind.h>

#include "base/numbers.h"

using namespace emscripten;

EMSCRIPTEN_BINDINGS(ztr_numbers) {
    class_<ztr::SeededRandom>("SeededRandom")
        .constructor<>()
        .property("seed", &ztr::SeededRandom::seed)
        .function("rand", &ztr::SeededRandom::rand);
}
