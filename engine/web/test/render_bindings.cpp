// Test export (build/web/test/test.js) of the renderer alone: a SpriteBatch on a canvas's WebGL2
// context, which the render browser test draws its scene with. The test page forwards the
// canvas's webglcontextlost (after preventDefault), webglcontextrestored and
// webglcontextcreationerror events to contextLost / contextRestored / contextCreationError.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/document.h"
#include "render/blend_modes.h"
#include "render/gles_backend.h"
#include "render/sprite_batch.h"
#include "renderer_test_port.h"
#include "web_gl.h"

using namespace emscripten;

namespace ztr {
namespace {

// Puts one SpriteBatch, its GL backend and its port behind calls that JavaScript can make. Most
// methods only forward; the work done here is checking the atlas, collecting blend modes and
// flipping the pixels read back. The backend's callback captures `this`, so the object must stay
// at the address where it was built: a copy's callback would still use the first object's selector
// and context.
class WebRenderer {
public:
    // selector: the canvas (e.g. "#game"). allowSoftware lifts the refusal of a slow software
    // path; the game keeps it off, headless browser tests (SwiftShader) turn it on.
    WebRenderer(std::string selector, bool allowSoftware)
        : selector_(std::move(selector)), allowSoftware_(allowSoftware),
          gpu_([this] { return acquire(); }), batch_(gpu_, port_) {}

    // `rgba` must hold four bytes for each pixel, so a 2 by 2 atlas needs exactly 16. Both arrays
    // are copied out of JavaScript, and the page may reuse its own afterwards.
    void setAtlas(int width, int height, val rgba, val uv) {
        auto atlas = std::make_shared<Bitmap>();
        atlas->width = width;
        atlas->height = height;
        atlas->rgba = convertJSArrayToNumberVector<uint8_t>(rgba);
        // The sign tests come first: a negative width turned into size_t would become a huge
        // number and make the product meaningless.
        if (width <= 0 || height <= 0 || atlas->rgba.size() != size_t(width) * height * 4) {
            port_.consoleError("atlas: " + std::to_string(atlas->rgba.size()) + " bytes for " +
                               std::to_string(width) + " x " + std::to_string(height) + " pixels; not used");
            // The message above still reads the atlas's size, so the pointer is cleared only after
            // it.
            atlas.reset();
        }
        // Runs after a rejected atlas too: the batch then gets a null atlas together with the new
        // uv numbers.
        batch_.setAtlas(atlas, convertJSArrayToNumberVector<uint16_t>(uv));
    }
    // A blend record as the document holds it (`_v.b`: i, cs, cd, as, ad, cf, af, cc, ac), made
    // into mode i + 10 as the game's page does.
    void addBlendRecord(val record) {
        // A field that is absent or not a number counts as 0, so a partial record still gives a
        // complete BlendRecord.
        const auto num = [&](const char* key) {
            const val v = record[key];
            return v.isNumber() ? v.as<double>() : 0.0;
        };
        data::BlendRecord r;
        r.i = int(num("i"));
        r.cs = num("cs"), r.cd = num("cd"), r.as = num("as"), r.ad = num("ad"), r.cf = num("cf"), r.af = num("af");
        if (const val cc = record["cc"]; cc.isString()) r.cc = cc.as<std::string>();
        r.ac = num("ac");
        // A record with i = 3 lands under mode 13; sending i = 3 again replaces that entry.
        modes_[r.i + 10] = blendMode(r);
        // The whole map goes over each time, so modes from earlier records stay in the set.
        batch_.setBlendModes(modes_);
    }
    bool init() { return initOrReport(batch_, port_); }
    void setGUI(bool on) { batch_.GUI = on; }
    void setCameraCentre(double x, double y) { batch_.setCameraCentre(x, y); }
    void setCameraTransform(double sx, double sy, double a) { batch_.setCameraTransform(sx, sy, a); }
    void drawSprite(int f, double x, double y, double ox, double oy, double sx, double sy, double a, double op,
                    double r, double g, double b, int tint) {
        batch_.drawSprite(f, x, y, ox, oy, sx, sy, a, op, r, g, b, tint);
    }
    void drawSpriteRegion(int f, double dx, double dy, double w, double h, double x, double y, double ox, double oy,
                          double sx, double sy, double a, double op, double r, double g, double b, int tint) {
        batch_.drawSpriteRegion(f, dx, dy, w, h, x, y, ox, oy, sx, sy, a, op, r, g, b, tint);
    }
    void drawShape(int n, double x, double y, double ox, double oy, double w, double h, double a, double op,
                   double r, double g, double b, double p1, double p2, double p3) {
        batch_.drawShape(n, x, y, ox, oy, w, h, a, op, r, g, b, p1, p2, p3);
    }
    void setBlend(int mode) { batch_.setBlend(mode); }
    void beginFrame() { batch_.beginFrame(); }
    void render() { batch_.render(); }
    void free() { batch_.free(); }
    void contextLost(std::string status) { batch_.contextLost(status); }
    void contextRestored() { batch_.contextRestored(); }
    void contextCreationError(std::string status) { batch_.contextCreationError(status); }
    bool lost() const { return batch_.lost(); }
    int drawCalls() const { return int(batch_.drawCallsLastRender()); }
    float anisotropy() const { return gpu_.anisotropy(); }

    // The drawing buffer, RGBA rows from the top; valid right after render in the same task.
    val readPixels() {
        // The context is made with preserveDrawingBuffer off, so the browser may clear the buffer
        // once the task ends and the canvas is shown.
        int w = 0, h = 0;
        emscripten_get_canvas_element_size(selector_.c_str(), &w, &h);
        std::vector<uint8_t> px(size_t(w) * h * 4);
        // Rows must follow each other without padding, as the copy below assumes. Under an
        // alignment of 8, a row of 3 pixels (12 bytes) would take 16.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<uint8_t> top(px.size());
        const size_t row = size_t(w) * 4;
        // GL returns the bottom row first. With h = 608, output row 0 comes from row 607 and
        // output row 607 from row 0.
        for (int y = 0; y < h; ++y) std::copy_n(&px[size_t(h - 1 - y) * row], row, &top[size_t(y) * row]);
        // The Uint8Array constructor copies the view; the view alone would point at memory that is
        // released when `top` goes out of scope.
        return val::global("Uint8Array").new_(typed_memory_view(top.size(), top.data()));
    }

private:
    // ctx_ goes by reference: the first success stores the handle and later calls make the same
    // context current again. After a failed creation it stays at 0 or below, so the next call
    // tries again.
    bool acquire() { return web::acquireWebGL(selector_, allowSoftware_, ctx_); }

    std::string selector_;
    bool allowSoftware_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx_ = 0;
    RendererTestPort port_;
    // Must stay declared before batch_, as must port_: members are built in this order, and
    // destroyed in reverse, so the batch goes while both still exist.
    GlesBackend gpu_;
    SpriteBatch batch_;
    std::map<int, BlendModeDef> modes_;
};


}  // namespace
}  // namespace ztr

EMSCRIPTEN_BINDINGS(ztr_render) {
    using ztr::WebRenderer;
    // JavaScript owns what it makes with `new Renderer(...)`: the C++ object lives until embind's
    // delete() is called on it. The bound free() only forwards to the batch and does not end the
    // object.
    class_<WebRenderer>("Renderer")
        .constructor<std::string, bool>()
        .function("setAtlas", &WebRenderer::setAtlas)
        .function("addBlendRecord", &WebRenderer::addBlendRecord)
        .function("init", &WebRenderer::init)
        .function("setGUI", &WebRenderer::setGUI)
        .function("setCameraCentre", &WebRenderer::setCameraCentre)
        .function("setCameraTransform", &WebRenderer::setCameraTransform)
        .function("drawSprite", &WebRenderer::drawSprite)
        .function("drawSpriteRegion", &WebRenderer::drawSpriteRegion)
        .function("drawShape", &WebRenderer::drawShape)
        .function("setBlend", &WebRenderer::setBlend)
        .function("beginFrame", &WebRenderer::beginFrame)
        .function("render", &WebRenderer::render)
        .function("free", &WebRenderer::free)
        .function("contextLost", &WebRenderer::contextLost)
        .function("contextRestored", &WebRenderer::contextRestored)
        .function("contextCreationError", &WebRenderer::contextCreationError)
        .function("lost", &WebRenderer::lost)
        .function("drawCalls", &WebRenderer::drawCalls)
        .function("anisotropy", &WebRenderer::anisotropy)
        .function("readPixels", &WebRenderer::readPixels);
}
