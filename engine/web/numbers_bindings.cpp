// Exports of the number helpers to the page. Each engine area adds its own *_bindings.cpp
// with its own EMSCRIPTEN_BINDINGS block; only numbers and short strings cross.
#include <emscripten/bind.h>

#include "base/numbers.h"

using namespace emscripten;

EMSCRIPTEN_BINDINGS(ztr_numbers) {
    function("roundHalfUp", &ztr::roundHalfUp);
    class_<ztr::SeededRandom>("SeededRandom")
        .constructor<>()
        .property("seed", &ztr::SeededRandom::seed)
        .function("rand", &ztr::SeededRandom::rand);
}
