/*
 * Sets up an EGL display and GLES 3 context with no window, draws into an offscreen renderbuffer,
 * and turns the resulting pixels into a PNG. Construction only stores the size; acquire does the
 * EGL work and must succeed before drawing, renderer or readPixels, since those act on whichever
 * context is current. readPixels hands back rows from the top, the order writePng expects.
 */
#include "gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ztr::gl {

NativeContext::NativeContext(int width, int height) : width_(width), height_(height) {}

// The GL deletes act on the current context, so this one is made current first. It is then
// released, because EGL puts off destroying a context that is still current. Names still 0 after a
// partial setup are ignored by the deletes.
NativeContext::~NativeContext() {
    if (!display_) return;
    EGLDisplay dpy = static_cast<EGLDisplay>(display_);
    if (context_) {
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_));
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &colour_);
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy, static_cast<EGLContext>(context_));
    }
    eglTerminate(dpy);
}

bool NativeContext::acquire() {
    // Later calls reuse the context and restore the framebuffer binding and viewport, which other
    // GL code may have changed since.
    if (context_) {
        EGLDisplay dpy = static_cast<EGLDisplay>(display_);
        if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_))) {
            error_ = "eglMakeCurrent failed";
            return false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, width_, height_);
        return true;
    }
    // Asking without a display yields the client extensions, which must be known before a platform
    // display can be requested. The answer is null where EGL cannot list them.
    const char* exts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!exts || !std::strstr(exts, "EGL_MESA_platform_surfaceless") || !getPlatformDisplay) {
        error_ = "EGL has no surfaceless platform (Mesa's EGL_MESA_platform_surfaceless)";
        return false;
    }
    EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
        error_ = "cannot initialise the EGL display";
        return false;
    }
    // Stored as soon as the display is initialised, so the destructor terminates it even when a
    // later step fails.
    display_ = dpy;
    eglBindAPI(EGL_OPENGL_ES_API);
    // The surface type is given because EGL otherwise looks for window configurations, which a
    // surfaceless platform need not offer.
    const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, want, &config, 1, &n) || n < 1) {
        error_ = "no EGL configuration for GLES 3";
        return false;
    }
    const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attrs);
    if (ctx == EGL_NO_CONTEXT) {
        error_ = "cannot create a GLES 3 context";
        return false;
    }
    context_ = ctx;
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        error_ = "eglMakeCurrent without a surface failed";
        return false;
    }
    // With no surface there is no default framebuffer to draw to, so this renderbuffer is the only
    // colour target. It has no depth or stencil attachment.
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "offscreen framebuffer incomplete";
        return false;
    }
    glViewport(0, 0, width_, height_);
    return true;
}

std::string NativeContext::renderer() const {
    const GLubyte* r = glGetString(GL_RENDERER);
    return r ? reinterpret_cast<const char*>(r) : "";
}

std::vector<uint8_t> NativeContext::readPixels() const {
    std::vector<uint8_t> px(static_cast<size_t>(width_) * height_ * 4);
    // Rows must be packed without gaps to fit the buffer: at width 3 a row is 12 bytes, and an
    // alignment of 8 would pad it to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run from the bottom.
    const size_t row = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> top(px.size());
    for (int y = 0; y < height_; ++y)
        std::memcpy(&top[y * row], &px[(height_ - 1 - y) * row], row);
    return top;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so
    // failures in the calls below also end in this cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The canvas holds premultiplied colour; PNG wants straight alpha.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = &rgba[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width * 4; x += 4) {
            // Dividing by alpha undoes the premultiplication, and adding a / 2 rounds to nearest:
            // colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap covers colour greater
            // than alpha, and alpha 0 gives black.
            const unsigned a = src[x + 3];
            for (int c = 0; c < 3; ++c)
                row[x + c] = a ? static_cast<uint8_t>(std::min(255u, (src[x + c] * 255u + a / 2) / a)) : 0;
            row[x + 3] = static_cast<uint8_t>(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at close, so a failed close counts as a failed write.
    return std::fclose(f) == 0;
}

}  // namespace ztr::gl
