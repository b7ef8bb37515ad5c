// Collider: a Drawable with a collision box (possibly rotated and mirrored), its grid
// registration and the collision queries. The grid and the dispatcher live in collision.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "objects/drawable.h"

namespace ztr {

class GameObject;

class Collisions;
class CollisionGrid;

// Push-out state of an object for which the stay-out action ran.
struct StayOut {
    std::vector<uint16_t> outO;  // class indexes to stay out of
    double outB = 0;             // bounce factor: 0 stops, 1 reflects fully
    double outX = 0, outY = 0;   // pending position correction
    double outH = 0, outV = 0;   // pending speed correction
    bool outIn = true;           // may be queued
    bool outF = true;            // not yet finished this frame
    bool outD = false;           // disabled this frame
};

// A box [L, T, R, B] in whole room pixels (kept as doubles: rounded, but never overflowing).
using Box = std::array<double, 4>;

// Strict overlap: boxes that only share an edge do not touch.
inline bool boxesOverlap(double L, double T, double R, double Bt, const Box& o) {
    return R > o[0] && Bt > o[1] && L < o[2] && T < o[3];
}

class Collider : public Drawable {
public:
    using Drawable::Drawable;
    ~Collider() override;

    // --- hot: what a move and a query read of the object, next to `ang` ---
    // Scaled box size (signed) and the pixel-mask flag: written only through setSize and
    // setPx, since the grid's record keeps whether the object can touch at all and whether
    // it is a plain right-angled box.
    Guarded<double, Collider> w = 0, h = 0;
    Guarded<bool, Collider> px = false;  // collides by pixel mask
    bool calc = false;                   // V and B are up to date
    bool m_ = false;                     // moved since the last grid update
    bool right_ = true;                  // rightAngled(), kept by setAng
    bool BcFresh = false;                // Bc is B's cell range (B unchanged since)
    bool or_ = false;                    // `or`: may leave the room
    bool kill = true;                    // barrage bullets: harmful at the moment
    // Registration fields a query reads of its querier, next to B (owned by CollisionGrid).
    uint32_t regRec = 0;                    // its record there: the grid's copy of B
    std::array<uint8_t, 4> BV{0, 1, 6, 7};  // which V entries are min x, min y, max x, max y
    CollisionGrid* regGrid = nullptr;       // the grid it is registered in (Bc, cmI valid)
    std::array<int32_t, 4> Bc{};            // registered cells [col0, row0, col1, row1)
    // Rounded bounding box [left, top, right, bottom]. Written only by computeBox and Bm,
    // which keep the grid's copy of it current.
    Box B{};

    // --- one line: what the end of a move step reads besides the above (the box's offsets
    // and unscaled size for the room test, whether it has classes, its group point) ---
    double boxL = 0, boxT = 0;   // origin relative to the box's top-left, unscaled
    double _w = 0, _h = 0;       // unscaled box size
    std::vector<uint16_t> cmL;   // grid registration (owned by CollisionGrid): class indexes
    GroupPoint* gpi = nullptr;   // a group member's point: never outside the room

    // --- box corners, and the registration's cell slots ---
    std::array<double, 8> V{};  // corners: top-left, top-right, bottom-left, bottom-right
    std::vector<std::vector<uint32_t>> cmI;  // per entry of cmL: slot in each covered cell

    // --- previous frame, for collision resolution ---
    double xp = 0, yp = 0;
    Box Bp{};

    // --- generic reactions (cold; present only after the stay-out or bounce action) ---
    std::unique_ptr<StayOut> out;
    std::vector<uint16_t> bcO;

    // Position setters: a move makes the box stale and marks the object moved.
    void setX(double v) override;
    void setY(double v) override;
    // Shape setters: they store the value and keep the grid's record current; like a change
    // of scale, they leave the box to the next computeBox.
    void setSize(double nw, double nh);
    void setPx(bool v);
    void setAng(double a) override;
    // Whether the exact test may treat it as a plain box: no mask, a multiple of 90 degrees.
    bool plainBox() const { return !px && rightAngled(); }

    // Records where it stands as the previous position and box (`uPP`): collision resolution
    // compares the next ones with these.
    void uPP() {
        xp = x;
        yp = y;
        Bp = B;
    }
    // Whether it lies entirely outside a room of roomW x roomH with a margin of 32 (`_cR`),
    // measured by the radius that bounds its box under any rotation; never when `or` is set.
    bool outOfRoom(double roomW, double roomH) const;

    // Box offset from the left used by every box and mask computation: a mirrored player
    // figure keeps its box on the same pixels.
    double fixedboxL() const {
        return (spr && spr->i == 0 && scx < 0) ? boxL + 1 : boxL;
    }
    void cB();                      // compute V, B and BV if stale
    void computeBox();              // compute them now
    void Bm(double dx, double dy);  // move without recomputing: corners shift, B re-rounded
    // The box displaced by (dx, dy), re-rounded from the corners.
    Box displacedBox(double dx, double dy) const;

    // --- queries ---
    Collider* mp(Collisions& col, int cls);
    void meetAll(Collisions& col, int cls, std::vector<Collider*>& out);
    Collider* mxy(Collisions& col, double dx, double dy, int cls);
    void meetXYAll(Collisions& col, double dx, double dy, int cls, std::vector<Collider*>& out);
    bool meetOXY(double dx, double dy, const Collider& o) const;
    bool meetObjXY(double dx, double dy, const std::vector<Collider*>& list) const;
    // Exact test against o, this object displaced by (dx, dy) to the box [L, T, R, B]; called
    // only after the integer boxes overlap.
    bool _meet(double dx, double dy, double L, double T, double R, double Bt,
               const Collider& o) const;

    // --- hooks for subclasses ---
    // The object's box left the grid's room range: built-in objects are destroyed. The
    // default destroys and unregisters.
    virtual void leaveRoom(CollisionGrid& grid);
    // A contact found by physics is told to both sides (contact states of scripted objects).
    virtual void uCO(Collider& /*other*/, bool /*both*/ = true) {}
    // The GameObject it is, or null for a bare collider (tests, shapes without behaviour).
    virtual GameObject* asGameObject() { return nullptr; }
    // Movement functions that pin the object (slots 3 and 4) switch its push-out off.
    virtual bool pinnedByMovement() const { return false; }

    // Cosine and sine of `ang`, cached while the angle stays the same.
    double cosA() const { trig(); return cosA_; }
    double sinA() const { trig(); return sinA_; }
    bool rightAngled() const { return right_; }  // ang is a multiple of 90

private:
    void trig() const;
    mutable double trigAng_ = 0, cosA_ = 1, sinA_ = 0;

    // Screen point into this object's unfloored box coordinates.
    void toBox(double X, double Y, double dx, double dy, double& bx, double& by) const;
    bool maskAtScreen(double X, double Y, double dx, double dy, bool& inBox) const;
    bool singleMask(double dx, double dy, const Box& X) const;
};

}  // namespace ztr
