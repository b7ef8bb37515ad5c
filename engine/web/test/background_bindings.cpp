// Test export (build/web/test/test.js) of the gradient pictures: the pixels the engine draws for
// a gradient background in a layer (the browser tests compare them with the native build and
// with the page's CSS gradient).
#include <emscripten/bind.h>

#include <string>

#include "render/gradient.h"

using namespace emscripten;

namespace ztr {
namespace {

// The 800 by 608 picture of background mode `mode` with gradient text `g` as RGBA bytes
// (straight alpha); null when the text is not a valid gradient.
val gradientPicture(int mode, const std::string& g) {
    const auto gradient = parseGradient(mode, g);
    if (!gradient) return val::null();
    const Bitmap b = renderGradient(*gradient, 800, 608);
    return val::global("Uint8Array").new_(typed_memory_view(b.rgba.size(), b.rgba.data()));
}

}  // namespace
}  // namespace ztr

EMSCRIPTEN_BINDINGS(ztr_background) {
    function("gradientPicture", &ztr::gradientPicture);
}
