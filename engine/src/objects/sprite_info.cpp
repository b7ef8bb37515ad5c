#include "objects/sprite_info.h"

#include <cmath>

namespace ztr {

void PixelMask::resize(int width, int height) {
    w = width;
    h = height;
    bits.assign((static_cast<size_t>(width) * height + 63) / 64, 0);
}

void PixelMask::set(int index, bool on) {
    uint64_t bit = uint64_t{1} << (index & 63);
    if (on) bits[index >> 6] |= bit;
    else bits[index >> 6] &= ~bit;
}

// Floored modulo into [0, n) for the scrolled lookup.
static double wrap(double v, double n) {
    double r = std::fmod(v, n);
    return r < 0 ? r + n : r;
}

bool SpriteInfo::maskAt(int f, double mx, double my) const {
    if (j == 0 && k == 0) {
        if (f < 0 || f >= static_cast<int>(mask.size())) return false;
        return mask[f].at(my * boxW + mx);
    }
    // Scrolled sprites: one mask over the whole frame, shifted by f frames of scroll, the
    // same way the renderer shifts the picture.
    if (mask.empty() || w <= 0 || h <= 0) return false;
    double row = wrap(my + bT - f * k, h);
    double col = wrap(mx + bL - f * j, w);
    return mask[0].at(row * w + col);
}

}  // namespace ztr
