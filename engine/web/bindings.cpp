// Exports of the engine to the page. Only numbers and short strings cross here.
#include <emscripten/bind.h>

#include "base/numbers.h"

using namespace emscripten;

EMSCRIPTEN_BINDINGS(ztr_core) {
    function("roundHalfUp", &ztr::roundHalfUp);
    class_<ztr::SeededRandom>("SeededRandom")
        .constructor<>()
        .property("seed", &ztr::SeededRandom::seed)
        .function("rand", &ztr::SeededRandom::rand);
}
