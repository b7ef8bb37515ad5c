/*
 * Each step, a running tint transition moves the colour on, the hue form taking precedence over
 * the plain RGB one. Drawing sends the current frame to the batch as a sprite, or as a shape when
 * its id is negative. The blend variant wraps that same plain draw and puts mode 0 back
 * afterwards.
 */
#include "objects/drawable.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"
#include "base/dmath.h"
#include "render/sprite_batch.h"

namespace ztr {

void Drawable::colourStep() {
    if (hslT > 0) {
        // Adding 6 before the remainder keeps a falling hue from going negative: 0.1 - 0.3 + 6
        // gives 5.8.
        hsl[0] = std::fmod(hsl[0] + hslD[0] + 6, 6.0);
        hsl[1] += hslD[1];
        hsl[2] += hslD[2];
        color::y2r(rgb, hsl[0], hsl[1], hsl[2]);
        hslT -= 1;
    } else if (rgbT > 0) {
        for (int c = 0; c < 3; ++c) rgb[c] += rgbD[c];
        rgbT -= 1;
    }
}

void Drawable::draw(SpriteBatch& batch) const {
    if (!spr) return;
    if (dSpr == DrawFn::Blend) drawBlend(batch, *spr, frame());
    else drawPlain(batch, *spr, frame());
}

void Drawable::drawPlain(SpriteBatch& batch, const SpriteInfo& s, int f) const {
    int32_t id = s.frame(f);
    if (id == kNoPicture) return;  // an empty frame has no picture
    if (id < 0) {
        // Shapes are laid out in units of a 32-pixel box.
        std::array<double, 3> p = lw.value_or(std::array<double, 3>{1, 1, 1});
        batch.drawShape(id, x, y, -sprX / 32, -sprY / 32, 32 * scx, 32 * scy, ang, al, rgb[0],
                        rgb[1], rgb[2], p[0], p[1], p[2]);
    } else {
        batch.drawSprite(id, x, y, s.tx - sprX, s.ty - sprY, scx, scy, ang, al, rgb[0], rgb[1],
                         rgb[2], cbm);
    }
}

void Drawable::drawBlend(SpriteBatch& batch, const SpriteInfo& s, int f) const {
    batch.setBlend(bm.value_or(s.m));
    drawPlain(batch, s, f);
    batch.setBlend(0);
}

void moveOxy(Drawable& o, double nx, double ny) {
    double e = (nx - o.sprX) * o.scx;
    double f = (ny - o.sprY) * o.scy;
    if (e == 0 && f == 0) return;
    o.sprX = nx;
    o.sprY = ny;
    if (o.ang == 0) {
        o.setX(o.x + e);
        o.setY(o.y + f);
    } else {
        // The scaled shift turns with the image, or a rotated picture would jump: at 90 degrees, e
        // = 4 and f = 0 change y by -4 and leave x alone.
        double c = dm::cosDeg(o.ang), s = dm::sinDeg(o.ang);
        o.setX(o.x + (e * c + f * s));
        o.setY(o.y + (-e * s + f * c));
    }
}

}  // namespace ztr
