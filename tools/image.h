// RGBA images for the packer: PNG reading and writing (libpng) and pixel copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztr::tool {

// 8-bit RGBA, straight (not premultiplied) alpha, rows top to bottom.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;

    Image() = default;
    Image(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}
    uint8_t* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }
    // True when every pixel of the rectangle is fully transparent.
    bool emptyRect(int x, int y, int rw, int rh) const;
};

// Reads any PNG (palette, grey, 16-bit, interlaced) as RGBA. Returns "" or a one-line error.
std::string readPng(const std::string& path, Image& out);
// Writes an RGBA PNG. Returns "" or a one-line error.
std::string writePng(const std::string& path, const Image& img);
// Copies the rectangle (sx, sy, w, h) of src to (dx, dy) of dst.
void blit(const Image& src, int sx, int sy, int w, int h, Image& dst, int dx, int dy);

}  // namespace ztr::tool
