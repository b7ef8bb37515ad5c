/*
 * Behaviour objects change position, scale, angle and sprite here, and each real change marks the
 * layer for redraw. Scale, angle, beam and sprite changes also clear calc, so the collision box is
 * recomputed, and set m_ to flag the object as moved. Initialisation runs the same sizing and
 * origin steps but computes the box at once. Destruction passes through the handle table before
 * the object leaves the grid.
 */
#include "objects/game_object.h"

#include <cmath>

#include "base/colour.h"
#include "objects/collision.h"
#include "render/sprite_batch.h"
#include "script/movement.h"
#include "script/run.h"

namespace ztr {

// Out of line, where ScriptState and Motion are complete.
GameObject::GameObject(double x, double y) : Collider(x, y), xs(x), ys(y) {
    xp = x;
    yp = y;
}
GameObject::~GameObject() {
    if (table_) table_->release(*this);
}

void GameObject::destroy() {
    if (_des) return;
    if (table_) table_->destroying(*this);
    // The destroying call can re-enter destroy on this object; without this second test, destroyed
    // would run twice for it.
    if (_des) return;  // its destruction triggers destroyed it already
    _des = true;
    if (table_) table_->destroyed(*this);
    if (regGrid) regGrid->rm(*this);
}

void GameObject::leaveRoom(CollisionGrid&) { destroy(); }

void GameObject::uCO(Collider& other, bool both) {
    GameObject* g = other.asGameObject();
    if (!g) return;
    script::notifyContact(*this, *g);
    if (both) script::notifyContact(*g, *this);
}

void GameObject::setX(double v) {
    if (v == x) return;
    Collider::setX(v);
    markRedraw();
}

void GameObject::setY(double v) {
    if (v == y) return;
    Collider::setY(v);
    markRedraw();
}

void GameObject::scxTo(double v) {
    // Stored before the early return, so the own scale is kept even when the group's factor leaves
    // the product unchanged, as with gscx = 0.
    _scx = v;
    const double s = v * gscx;
    if (s == scx) return;
    scx = s;
    setSize(s * _w, h);
    markRedraw();
    calc = false;
    m_ = true;
}

void GameObject::scyTo(double v) {
    _scy = v;
    const double s = v * gscy;
    if (s == scy) return;
    scy = s;
    setSize(w, s * _h);
    markRedraw();
    calc = false;
    m_ = true;
}

void GameObject::angTo(double v) {
    // The page's `(v % 360 + 360) % 360`: -0 and -360 come out as 0, NaN stays NaN.
    const double a = std::fmod(std::fmod(v, 360.0) + 360.0, 360.0);
    if (a == ang) return;
    setAng(a);
    markRedraw();
    calc = false;
    m_ = true;
}

bool GameObject::beamToLength() {
    const double height = lso ? scy * len : 0;
    if (height == h) return false;
    // The unscaled length goes into _h because scyTo sizes from it: len 100 at scale 2 gives h
    // 200, and a later scale of 3 gives 300.
    _h = lso ? len : 0;
    setSize(w, height);
    calc = false;
    m_ = true;
    markRedraw();
    return true;
}

void GameObject::setSprite(const PoolSprite* s) {
    if (!s || s->none) return;  // the invisible sprite: no picture, no box
    spr = &s->info;
    pool = s;
    sprIms = s->ims;
    _w = s->info.boxW;
    _h = s->info.boxH;
}

void GameObject::initOxy(int a, const PoolSprite* s) {
    if (!spr || !s) return;
    if (a != 0) {
        // For a = 6, k is 5 (bits 0 and 2), which centres the origin; a = 11 gives k = 10, the far
        // corner. The half bit wins over the full one, and odd sizes round down, 33 to 16.
        const int k = a - 1;
        const double iw = std::floor(spr->w / 2), ih = std::floor(spr->h / 2);
        sprX = (k & 1) ? iw : (k & 2) ? spr->w : 0;
        sprY = (k & 4) ? ih : (k & 8) ? spr->h : 0;
    } else {
        sprX = s->x;
        sprY = s->y;
    }
    resetBox();
}

void GameObject::resetBox() {
    if (!spr) return;
    boxL = sprX - spr->bL;
    boxT = sprY - spr->bT;
}

void GameObject::initCommon(int a, const PoolSprite* s, std::string_view rgbText) {
    align = a;
    if (spr && spr->px != px) setPx(spr->px);
    _scx = scx;
    _scy = scy;
    setSize(scx * _w, scy * _h);
    initOxy(a, s);
    calc = false;
    cB();
    // Being created is not a move: the flag is cleared and the previous box starts equal to the
    // current one.
    m_ = false;
    Bp = B;
    markRedraw();
    if (auto c = color::parse(rgbText, {color::Hash::required})) rgb = *c;
}

bool GameObject::changeSprite(const PoolSprite* s) {
    if (!s || s->none || &s->info == spr) return false;
    // This must come first, since the mask, size and origin steps below read the new spr, _w and
    // _h.
    setSprite(s);
    if (spr->px != px) setPx(spr->px);
    setSize(scx * _w, scy * _h);
    initOxy(align, s);
    markRedraw();
    calc = false;
    m_ = true;
    return true;
}

void GameObject::dNormal(SpriteBatch& batch) const {
    if (hd || !spr || scx == 0 || scy == 0) return;
    if (bm.value_or(spr->m) != 0) drawBlend(batch, *spr, frame());
    else drawPlain(batch, *spr, frame());
}

}  // namespace ztr
