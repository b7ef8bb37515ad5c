/*
 * Keeps the corners V and rounded box B of a scaled, turned rectangle in step with its position,
 * and decides whether two of them touch by box, by separating axes or by mask pixels. The position
 * setters only mark the box stale through `calc`, and cB() rebuilds it on demand. Queries through
 * Collisions refresh the asking collider first, then hand over its box for the search; the exact
 * answer comes from _meet(). Changes of size, mask flag, angle and box are reported to the grid in
 * regGrid while one is set.
 */
#include "objects/collider.h"

#include <algorithm>
#include <cmath>

#include "base/dmath.h"
#include "base/numbers.h"
#include "objects/collision.h"
#include "objects/pushout.h"

namespace ztr {

Collider::~Collider() {
    // Never leave a freed object behind in the grid's cells.
    if (regGrid) regGrid->rm(*this);
}

// Sine and cosine are cached under the angle they belong to, so repeated calls at one angle cost a
// comparison.
void Collider::trig() const {
    if (ang == trigAng_) return;
    trigAng_ = ang;
    dm::sinCosDeg(ang, sinA_, cosA_);
}

// An unchanged value keeps the cached box. A new one only marks it stale, so several moves in a
// row cost a single rebuild at the next cB().
void Collider::setX(double v) {
    if (v == x) return;
    x = v;
    calc = false;
    m_ = true;
}

void Collider::setY(double v) {
    if (v == y) return;
    y = v;
    calc = false;
    m_ = true;
}

void Collider::setSize(double nw, double nh) {
    w = nw;
    h = nh;
    if (regGrid) regGrid->shapeChanged(*this);
}

void Collider::setPx(bool v) {
    px = v;
    if (regGrid) regGrid->shapeChanged(*this);
}

void Collider::setAng(double a) {
    Drawable::setAng(a);
    // Multiples of 90 either way count, such as -270 or 450. For them the bounding box is the
    // shape itself, which lets _meet() skip the axis test.
    right_ = a == 0 || std::fmod(a, 90.0) == 0;
    if (regGrid) regGrid->shapeChanged(*this);
}

void Collider::cB() {
    if (calc) return;
    calc = true;
    computeBox();
}

void Collider::computeBox() {
    double o = fixedboxL() * scx, l = boxT * scy;
    double d = x - o, c = y - l;
    // The corner opposite the first strict minimum is the maximum, so a mirrored (negative
    // size) box still gets left < right.
    uint8_t p = 0, u = 1;
    if (ang != 0) {
        double C = cosA(), S = sinA();
        // Turns the top left corner about (x, y), anticlockwise on screen as y grows downwards: at
        // 90 degrees it lands on (x - l, y + o). The other corners follow by adding the turned
        // width and height edges.
        V[0] = d + o * (1 - C) - l * S;
        V[1] = c + o * S + l * (1 - C);
        V[2] = V[0] + w * C;
        V[3] = V[1] - w * S;
        V[4] = V[0] + h * S;
        V[5] = V[1] + h * C;
        V[6] = V[4] + w * C;
        V[7] = V[5] - w * S;
        for (uint8_t i = 2; i < 8; i += 2)
            if (V[i] < V[p]) p = i;
        for (uint8_t i = 3; i < 8; i += 2)
            if (V[i] < V[u]) u = i;
    } else {
        V = {d, c, d + w, c, d, c + h, d + w, c + h};
        // Of the corners' x only V2 (= V6) can lie below V0 (= V4); likewise V5 below V1.
        if (V[2] < V[0]) p = 2;
        if (V[5] < V[1]) u = 5;
    }
    // Corners are stored so that opposite x indices add up to 6 and opposite y indices to 8. With
    // w = -10 and d = 100, V[2] = 90 is the minimum, so p = 2 and the right side is V[4] = 100.
    BV = {p, u, static_cast<uint8_t>(6 - p), static_cast<uint8_t>(8 - u)};
    B = {roundHalfUp(V[p]), roundHalfUp(V[u]), roundHalfUp(V[6 - p]), roundHalfUp(V[8 - u])};
    if (regGrid) regGrid->boxChanged(*this);
}

// A shift can't change which corner is outermost, so BV stays valid and no search is needed.
// `calc` is left alone: a box that was stale before the move is still rebuilt by the next cB().
void Collider::Bm(double dx, double dy) {
    x += dx;
    y += dy;
    for (int i = 0; i < 8; i += 2) {
        V[i] += dx;
        V[i + 1] += dy;
    }
    // Re-rounded from the moved corners: moving B itself would drift by the rounding.
    B = {roundHalfUp(V[BV[0]]), roundHalfUp(V[BV[1]]), roundHalfUp(V[BV[2]]),
         roundHalfUp(V[BV[3]])};
    if (regGrid) regGrid->boxChanged(*this);
}

// Adds the displacement before rounding: a corner at 0.3 moved by 0.3 gives 1, while adding to the
// already rounded 0 would lose the step.
Box Collider::displacedBox(double dx, double dy) const {
    return {roundHalfUp(V[BV[0]] + dx), roundHalfUp(V[BV[1]] + dy), roundHalfUp(V[BV[2]] + dx),
            roundHalfUp(V[BV[3]] + dy)};
}

// --- queries ---

Collider* Collider::mp(Collisions& col, int cls) {
    cB();
    if (w == 0 || h == 0) return nullptr;
    return col.m(*this, cls);
}

void Collider::meetAll(Collisions& col, int cls, std::vector<Collider*>& res) {
    cB();
    if (w == 0 || h == 0) return;
    col.f(*this, cls, res);
}

Collider* Collider::mxy(Collisions& col, double dx, double dy, int cls) {
    cB();
    if (w == 0 || h == 0) return nullptr;
    // The displacement is passed along instead of applied, so a trial position leaves x, V and B
    // untouched.
    return col.mXY(*this, cls, dx, dy, displacedBox(dx, dy));
}

void Collider::meetXYAll(Collisions& col, double dx, double dy, int cls,
                         std::vector<Collider*>& res) {
    cB();
    if (w == 0 || h == 0) return;
    col.fXY(*this, cls, dx, dy, displacedBox(dx, dy), res);
}

// Reads both colliders' corners and boxes as they stand without calling cB(), so both must be
// current. The box overlap comes first because _meet() relies on it.
bool Collider::meetOXY(double dx, double dy, const Collider& o) const {
    Box b = displacedBox(dx, dy);
    return boxesOverlap(b[0], b[1], b[2], b[3], o.B) && _meet(dx, dy, b[0], b[1], b[2], b[3], o);
}

bool Collider::meetObjXY(double dx, double dy, const std::vector<Collider*>& list) const {
    for (size_t i = list.size(); i-- > 0;)
        if (meetOXY(dx, dy, *list[i])) return true;
    return false;
}

// --- exact test ---

namespace {

// Separating-axis test of rectangle r against the corners of o: true when one of r's two
// edge directions separates them. Touching along an edge (projection exactly 0) separates.
bool separates(const double* r, const double* o) {
    for (int e = 2; e <= 4; e += 2) {
        double ex = r[e] - r[0], ey = r[e + 1] - r[1];
        // Projections stay unnormalised, which saves a square root: r itself spans 0 to len2. For
        // an edge 10 long that is 0 to 100, and a corner 12 along it projects to 120, outside.
        double len2 = ex * ex + ey * ey;
        double lo = 0, hi = 0;
        for (int k = 0; k < 8; k += 2) {
            double p = (o[k] - r[0]) * ex + (o[k + 1] - r[1]) * ey;
            if (k == 0 || p < lo) lo = p;
            if (k == 0 || p > hi) hi = p;
        }
        if (hi <= 0 || lo >= len2) return true;
    }
    return false;
}

}  // namespace

// Maps a screen point to unscaled box coordinates by undoing displacement, turn and scale, in that
// order. Unturned, with scale 2 and fixedboxL() 8, a point 6 right of the displaced position gives
// 6 / 2 + 8 = 11.
void Collider::toBox(double X, double Y, double dx, double dy, double& bx, double& by) const {
    double ox = X - x - dx, oy = Y - y - dy;
    if (ang != 0) {
        double C = cosA(), S = sinA();
        double rx = ox * C - oy * S;
        double ry = ox * S + oy * C;
        ox = rx;
        oy = ry;
    }
    bx = ox / scx + fixedboxL();
    by = oy / scy + boxT;
}

bool Collider::maskAtScreen(double X, double Y, double dx, double dy, bool& inBox) const {
    double bx, by;
    toBox(X, Y, dx, dy, bx, by);
    bx = std::floor(bx);
    by = std::floor(by);
    // inBox is reported apart from the mask result because a turned box without a mask counts with
    // its whole area in _meet().
    inBox = bx >= 0 && bx < _w && by >= 0 && by < _h;
    return inBox && px && spr && spr->maskAt(frame(), bx, by);
}

// Tests this mask against the screen area X, which the other shape fills completely. Mixed scales
// such as 2 by 0.5 run both walks, and a hit in either is enough.
bool Collider::singleMask(double dx, double dy, const Box& X) const {
    if (scx >= 1 || scy >= 1) {
        for (double py = X[1]; py < X[3]; ++py)
            for (double pxl = X[0]; pxl < X[2]; ++pxl) {
                bool in;
                if (maskAtScreen(pxl + 0.5, py + 0.5, dx, dy, in)) return true;
            }
    }
    if (scx < 1 || scy < 1) {
        // Shrunk or mirrored: walk the mask pixels under X instead of X's pixels, since a
        // shrunk mask pixel may fall between two pixel centres.
        double cx[4] = {X[0], X[2], X[0], X[2]}, cy[4] = {X[1], X[1], X[3], X[3]};
        double lox = 0, hix = 0, loy = 0, hiy = 0;
        for (int k = 0; k < 4; ++k) {
            double bx, by;
            toBox(cx[k], cy[k], dx, dy, bx, by);
            if (k == 0 || bx < lox) lox = bx;
            if (k == 0 || bx > hix) hix = bx;
            if (k == 0 || by < loy) loy = by;
            if (k == 0 || by > hiy) hiy = by;
        }
        // Clamped to the mask's size, so an area that misses it leaves an empty range and the
        // loops don't run.
        double c0 = std::max(0.0, std::floor(lox)), c1 = std::min(_w, std::ceil(hix));
        double r0 = std::max(0.0, std::floor(loy)), r1 = std::min(_h, std::ceil(hiy));
        double ox = x + dx, oy = y + dy;
        double L = X[0] - ox, T = X[1] - oy, R = X[2] - ox, Bt = X[3] - oy;
        double fl = fixedboxL();
        int f = frame();
        for (double row = r0; row < r1; ++row)
            for (double col = c0; col < c1; ++col) {
                if (!spr || !spr->maskAt(f, col, row)) continue;
                // The mask pixel's centre as a scaled offset from the displaced position, the
                // inverse of toBox(); L, T, R and Bt are relative to the same point.
                double ux = (col + 0.5 - fl) * scx, uy = (row + 0.5 - boxT) * scy;
                double qx = ux, qy = uy;
                if (ang != 0) {
                    double C = cosA(), S = sinA();
                    qx = ux * C + uy * S;
                    qy = -ux * S + uy * C;
                }
                if (qx >= L && qx < R && qy >= T && qy < Bt) return true;
            }
    }
    return false;
}

bool Collider::_meet(double dx, double dy, double L, double T, double R, double Bt,
                     const Collider& o) const {
    if (o.w == 0 || o.h == 0) return false;
    if (!px && !o.px) {
        // No overlap is checked here: the caller must already have found that the box L, T, R, Bt
        // overlaps o.B.
        if (rightAngled() && o.rightAngled()) return true;
        double q[8];
        for (int i = 0; i < 8; i += 2) {
            q[i] = V[i] + dx;
            q[i + 1] = V[i + 1] + dy;
        }
        // Each rectangle supplies its own two edge directions, so both orders are needed before a
        // touch is certain.
        return !separates(q, o.V.data()) && !separates(o.V.data(), q);
    }
    // Only the common part of the two boxes can hold a shared pixel, which bounds the pixel walks
    // below.
    Box X{std::max(L, o.B[0]), std::max(T, o.B[1]), std::min(R, o.B[2]), std::min(Bt, o.B[3])};
    if (!px && rightAngled()) return o.singleMask(0, 0, X);
    if (!o.px && o.rightAngled()) return singleMask(dx, dy, X);
    // Left over are two masks, or one mask against a turned box. A pixel must lie in both boxes,
    // then in each mask there is.
    for (double py = X[1]; py < X[3]; ++py)
        for (double pxl = X[0]; pxl < X[2]; ++pxl) {
            bool inQ, inO;
            bool mq = maskAtScreen(pxl + 0.5, py + 0.5, dx, dy, inQ);
            if (!inQ) continue;
            bool mo = o.maskAtScreen(pxl + 0.5, py + 0.5, 0, 0, inO);
            if (!inO) continue;
            if (px && o.px ? (mq && mo) : (px ? mq : mo)) return true;
        }
    return false;
}

bool Collider::outOfRoom(double roomW, double roomH) const {
    if (or_) return false;
    // The half extents that bound the box under any rotation (`maxW`, `maxH`), scaled.
    const double maxW = 1.414214 * jsMax(boxL, _w - boxL);
    const double maxH = 1.414214 * jsMax(boxT, _h - boxT);
    // A corner is at most the square root of 2 times the larger half extent away, so r covers any
    // angle. A 32 by 32 box with its origin at 16 and scale 1 has r of about 22.63, and leaves on
    // the left once x is about -54.63 or less.
    const double r = jsMax(std::fabs(maxW * scx), std::fabs(maxH * scy));
    return y - r >= roomH + 32 || y + r <= -32 || x - r >= roomW + 32 || x + r <= -32;
}

// Nothing is freed here: the object leaves the grid and is only marked destroyed.
void Collider::leaveRoom(CollisionGrid& grid) {
    grid.rm(*this);
    _des = true;
}

}  // namespace ztr
