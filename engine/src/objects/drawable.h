// Drawable: a Mover with visual state (scale, angle, frame, opacity, tint, blend mode) and the
// per-frame colour transition step.
#pragma once

#include <array>
#include <optional>

#include "objects/guarded.h"
#include "objects/mover.h"
#include "objects/sprite_info.h"

namespace ztr {

class SpriteBatch;

class Drawable : public Mover {
public:
    using Mover::Mover;

    // How draw() renders: the plain draw, or the draw under the object's own blend mode.
    enum class DrawFn : unsigned char { Plain, Blend };

    double ind = 0;           // image index; the drawn frame is its truncation
    double al = 1;            // opacity
    std::array<double, 3> rgb{1, 1, 1};
    int cbm = 0;              // colour blend mode of the tint
    DrawFn dSpr = DrawFn::Plain;
    double sprX = 0, sprY = 0;      // origin inside the sprite image
    std::optional<int> bm;          // blend override; empty = the sprite's own mode
    std::optional<std::array<double, 3>> lw;  // shape parameters when a frame is a shape

    // Running colour transition (hue form: hue in sixths of a turn, chroma, luma).
    std::array<double, 3> hsl{0, 0, 0}, hslD{0, 0, 0}, rgbD{0, 0, 0};
    double hslT = 0, rgbT = 0;

    // Last, next to the fields a Collider's box computation and queries read, from the start
    // of a cache line (objects are aligned to lines for it): a move and a query touch as few
    // lines of the object as possible.
    // Destroyed: skipped by every list, dropped at the next sweep.
    alignas(64) bool _des = false;
    // The phase hooks with work (GameObject's PhaseBit): every phase walk reads it with _des.
    uint8_t phases = 0;
    const SpriteInfo* spr = nullptr;
    double scx = 1, scy = 1;  // scale; negative mirrors
    // Written only through setAng: a Collider's grid record follows it.
    Guarded<double, Drawable> ang = 0;  // image angle, degrees

    // Frame number drawn and tested: the image index truncated toward zero. NaN, the
    // infinities and indexes beyond int's range (which no sprite has) give frame 0 rather than
    // an undefined conversion.
    int frame() const { return ind > -2147483649.0 && ind < 2147483648.0 ? static_cast<int>(ind) : 0; }

    // Stores the angle; it does not recompute a collision box (the box follows at the
    // object's next box computation, as with a change of scale).
    virtual void setAng(double a) { ang = a; }

    void cC(const std::array<double, 3>& c) { rgb = c; }
    // Draws the current frame through dSpr; nothing without a sprite.
    void draw(SpriteBatch& batch) const;
    // Frame f of sprite s: a shape when its id is negative, else the sprite frame (dSprN).
    void drawPlain(SpriteBatch& batch, const SpriteInfo& s, int f) const;
    // The plain draw under the blend mode bm, or the sprite's own mode (dSprB).
    void drawBlend(SpriteBatch& batch, const SpriteInfo& s, int f) const;
    void colourStep();  // $aC
};

// Move the origin inside the image to (nx, ny) without moving the picture.
void moveOxy(Drawable& o, double nx, double ny);

}  // namespace ztr
