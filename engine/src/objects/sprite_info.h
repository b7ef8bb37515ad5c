// The part of a prepared sprite that objects need for drawing and collision: type, frame ids,
// collision box and pixel masks. Masks are decoded once at load into flat bit arrays.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace ztr {

// One frame's pixel mask: a flat bit array, row after row, `w` bits a row. `ox`, `oy` is where
// the mask's (0, 0) lies in the sprite image (the box's top-left, or 0, 0 for a whole frame).
struct PixelMask {
    int w = 0, h = 0;
    int ox = 0, oy = 0;
    std::vector<uint64_t> bits;

    void resize(int width, int height);
    void set(int index, bool on);
    // Bit at a flat index; any index outside the array reads as clear.
    bool at(double index) const {
        if (!(index >= 0) || index >= static_cast<double>(w) * h) return false;
        auto i = static_cast<uint64_t>(index);
        if (static_cast<double>(i) != index) return false;  // fractional: no such bit
        return (bits[i >> 6] >> (i & 63)) & 1u;
    }
};

// Frame id meaning "no picture" (an empty item in the sprite record's frame list).
inline constexpr int32_t kNoPicture = std::numeric_limits<int32_t>::min();

struct SpriteInfo {
    int i = -1;                   // sprite type; 0 = player sheet and the poses made from it
    double w = 32, h = 32;        // image size
    double tx = 0, ty = 0;        // drawing offset of the frames
    double bL = 0, bT = 0;        // collision box's top-left in the image
    double boxW = 32, boxH = 32;  // collision box size
    bool px = false;              // collides by pixel mask
    double j = 0, k = 0;          // texture scroll per frame (single-frame sprites only)
    int m = 0;                    // the sprite's own blend mode
    std::vector<int32_t> frames;  // frame ids; negative = shape, kNoPicture = nothing
    std::vector<PixelMask> mask;  // one per frame, or one whole-frame mask with scroll

    int32_t frame(int f) const {
        return (f >= 0 && f < static_cast<int>(frames.size())) ? frames[f] : kNoPicture;
    }
    // The mask bit of frame f at box coordinates (mx, my).
    bool maskAt(int f, double mx, double my) const;
};

}  // namespace ztr
