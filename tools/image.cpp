/*
 * Moves pixels between PNG files and RGBA images in memory through libpng. Reading and writing
 * share one error path: pngError stores the message in the caller's string and jumps back to the
 * setjmp point, where the libpng structures are freed and the message is returned. The file handle
 * closes itself on each return.
 */
#include "image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

namespace ztr::tool {

// Coordinates are not checked against the image, so the rectangle must lie inside it. One of zero
// width or height counts as empty.
bool Image::emptyRect(int x, int y, int rw, int rh) const {
    for (int j = y; j < y + rh; ++j)
        for (int i = x; i < x + rw; ++i)
            if (at(i, j)[3]) return false;
    return true;
}

namespace {
// unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors through longjmp by default; route them into an exception-free message.
void pngError(png_structp png, png_const_charp msg) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = msg;
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}
}  // namespace

std::string readPng(const std::string& path, Image& out) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return path + ": " + std::strerror(errno);
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, f.get()) != 8 || png_sig_cmp(sig, 0, 8)) return path + ": not a PNG file";
    std::string err;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return path + ": out of memory";
    }
    // Locals changed after setjmp must not be relied on after a longjmp; the image is
    // only handed out when everything succeeded.
    Image img;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + ": bad PNG (" + err + ")";
    }
    png_init_io(png, f.get());
    // The signature check above already consumed these 8 bytes; libpng must be told, or it would
    // look for them again.
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    // These conversions bring each PNG kind to 8-bit RGBA. Expanding turns palette and low-bit
    // grey into full samples and a transparency chunk into alpha; opaque alpha is then added only
    // where there is none. png_read_update_info must follow them, so that the rows have the
    // converted layout.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    img = Image(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    rows.resize(img.h);
    for (int y = 0; y < img.h; ++y) rows[y] = img.at(0, y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out = std::move(img);
    return "";
}

std::string writePng(const std::string& path, const Image& img) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return path + ": " + std::strerror(errno);
    std::string err;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return path + ": out of memory";
    }
    std::vector<png_bytep> rows(img.h);
    for (int y = 0; y < img.h; ++y) rows[y] = const_cast<png_bytep>(img.at(0, y));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return path + ": cannot write PNG (" + err + ")";
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing here brings out write errors, such as a full disk, that would otherwise surface at
    // fclose, whose result FileCloser ignores.
    if (std::fflush(f.get()) != 0 || std::ferror(f.get())) return path + ": " + std::strerror(errno);
    return "";
}

void blit(const Image& src, int sx, int sy, int w, int h, Image& dst, int dx, int dy) {
    // Nothing is clipped, so both rectangles must fit their images, and the rows must not overlap
    // in memory.
    for (int y = 0; y < h; ++y) std::memcpy(dst.at(dx, dy + y), src.at(sx, sy + y), size_t(w) * 4);
}

}  // namespace ztr::tool
