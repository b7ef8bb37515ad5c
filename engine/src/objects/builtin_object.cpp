/*
 * Gives an object the activation and draw its kind's row names, draws it accordingly and picks the
 * frame a tile shows. setTile() leaves its answer in `tile`, which render() reads on the usual
 * path: below 0 means the ordinary dNormal() draw.
 */
#include "objects/builtin_object.h"

#include <cmath>

namespace ztr {

BuiltinObject::BuiltinObject(int obj, double x, double y, int dep)
    : GameObject(x, y), obj(obj), dep(dep), activation(kindRow(obj).activation), draw(kindRow(obj).draw) {
    if (activation == KindActivation::group) phases |= kPhaseController;
}
BuiltinObject::~BuiltinObject() = default;

void BuiltinObject::render(SpriteBatch& batch) const {
    switch (draw) {
        case KindDraw::none: return;
        case KindDraw::usual:
            if (tile < 0) {
                dNormal(batch);
            } else if (!hd && spr && scx != 0 && scy != 0) {
                if (bm.value_or(spr->m) != 0) drawBlend(batch, *spr, tile);
                else drawPlain(batch, *spr, tile);
            }
            return;
        case KindDraw::laser: drawLaser(*this, batch); return;
        case KindDraw::rope: drawRope(*this, batch); return;
        case KindDraw::bar: drawBar(*this, batch); return;
        case KindDraw::number: drawNumber(*this, batch); return;
    }
}

namespace {

// The frame a tile code selects in a set of `frames` frames (more than one).
int tileFrame(int t, size_t frames) {
    const int s = t & 15;
    switch (frames) {
        case 2: return s > 7 ? 1 : 0;
        // Each pair of low bits counts only when both are set: code 7 gives frame 1, code 12 frame
        // 2 and code 15 frame 3, while codes above 15 fall back to 0.
        case 4: return t > 15 ? 0 : ((s & 3) == 3 ? 1 : 0) + ((s & 12) == 12 ? 2 : 0);
        case 16: return s;
        default: return t;
    }
}

}  // namespace

void BuiltinObject::setTile() {
    const size_t n = spr ? spr->frames.size() : 0;
    if (pool && pool->tile && n > 1) {
        // A code beyond int's range selects no frame a set has.
        const double t = std::trunc(til);
        // NaN fails both comparisons too, so the cast never sees a value int can't hold.
        tile = tileFrame(t > -2147483648.0 && t < 2147483648.0 ? int(t) : -1, n);
    } else {
        tile = -1;
    }
    // The fraction survives: 5.5 in a set of 4 becomes 1.5.
    if (n > 0) ind = std::fmod(ind, double(n));
}

}  // namespace ztr
