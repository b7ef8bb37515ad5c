// A headless GLES 3 context for native drawing: EGL on Mesa's surfaceless platform (llvmpipe
// when there is no GPU), rendering into an offscreen RGBA8 framebuffer of a fixed size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztr::gl {

class NativeContext {
public:
    NativeContext(int width, int height);
    ~NativeContext();
    NativeContext(const NativeContext&) = delete;
    NativeContext& operator=(const NativeContext&) = delete;

    // Creates the context on first use and makes it current with its framebuffer bound.
    // False (with error() saying why) when EGL or GLES 3 is unavailable.
    bool acquire();
    const std::string& error() const { return error_; }
    std::string renderer() const;  // GL_RENDERER of the current context

    // The framebuffer's pixels, RGBA, rows from the top (as the canvas shows them).
    std::vector<uint8_t> readPixels() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned fbo_ = 0, colour_ = 0;
    std::string error_;
};

// Writes RGBA pixels (rows from the top) as a PNG; false on failure.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);

}  // namespace ztr::gl
