// The WebGL2 context of a canvas, made once and made current again on each use.
#pragma once

#include <emscripten/html5.h>

#include <string>

namespace ztr::web {

// Makes (when `ctx` is not yet valid) and activates the canvas's context with the renderer's
// attributes: premultiplied alpha, no depth, stencil or antialiasing; software rendering only
// when allowed. False when the browser refuses.
inline bool acquireWebGL(const std::string& selector, bool allowSoftware, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE& ctx) {
    if (ctx <= 0) {
        EmscriptenWebGLContextAttributes attrs;
        emscripten_webgl_init_context_attributes(&attrs);
        attrs.alpha = true;
        attrs.depth = false;
        attrs.stencil = false;
        attrs.antialias = false;
        attrs.premultipliedAlpha = true;
        attrs.preserveDrawingBuffer = false;
        attrs.failIfMajorPerformanceCaveat = !allowSoftware;
        attrs.majorVersion = 2;
        attrs.minorVersion = 0;
        attrs.enableExtensionsByDefault = true;
        ctx = emscripten_webgl_create_context(selector.c_str(), &attrs);
        if (ctx <= 0) return false;
    }
    if (emscripten_webgl_make_context_current(ctx) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    // Extension objects die with a lost context: ask again every time.
    emscripten_webgl_enable_extension(ctx, "EXT_texture_filter_anisotropic");
    return true;
}

}  // namespace ztr::web
