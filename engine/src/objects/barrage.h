// Barrage bullets: the harmful bullets scripted objects emit in patterns, tens of thousands at
// a time, kept by BarragePool as columns instead of objects. The collision class 2 reads them.
//
// Contract:
// - The pool is the barrage list: bullets in the order they joined, at most kCapacity at a
//   time. Its storage is reserved once, when the first bullet joins; after that joining,
//   moving, removing and querying allocate nothing (the all-hits query's answer list aside,
//   which grows to its peak once).
// - Columns: what every frame reads of every bullet (position, velocity, corners, box, look,
//   flags) lies in hot columns indexed by list position; the rest of a bullet (the rarely used
//   behaviour: fades, wrapping, bounce, tweens, parents, emitter, ...) lies in a cold record
//   indexed by its handle's slot, which never moves while the bullet lives.
// - Handles: join() hands out a BarrageHandle (slot + generation). Once the bullet is removed
//   the slot's generation moves on, so an old handle finds nothing (`at` gives -1) and reads
//   as destroyed; the slot then serves a later bullet under another generation.
// - move() is one frame of every bullet that is not destroyed, in list order, with the same
//   numbers to the bit as running the steps one bullet at a time (the tests hold it to a plain
//   per-bullet version). A bullet with none of the behaviour (its feature mask 0) takes a
//   straight path: previous position, the move by (h_, v_) as Collider::Bm does it, the test
//   for leaving the view. Other bullets run the full steps on a stack Collider loaded from
//   their columns, so the box, the setters and the bounce's solid test are Collider's own.
// - removeDestroyed() takes the destroyed bullets out of the list keeping the others' order.
//   The entries stay as holes until enough have gathered (an eighth of the entries, or no room
//   left for a joining bullet), then one stable compaction closes them and points the handles
//   at the new positions; positions [0, entries()) are walked by everyone, skipping holes and
//   destroyed bullets.
// - A bullet whose box is not a finite number counts as beyond the view and is destroyed
//   (a NaN would otherwise slip past every comparison and stay for good).
// - Queries (class 2): only bullets that are not destroyed and harmful (`kill`) answer. The
//   scan reads the hot box column and builds a stack Collider only for a bullet whose box
//   overlaps, so the exact test is Collider::_meet itself. An answer is a Collider standing in
//   for the bullet, valid until the next query of the pool.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/numbers.h"
#include "objects/collider.h"
#include "objects/handle.h"
#include "script/tween.h"

namespace ztr {

class Collisions;
class SpriteBatch;
struct PoolSprite;

struct BarrageHandle {
    uint32_t slot = 0;
    uint32_t gen = 0;  // 0: the empty handle
    bool empty() const { return gen == 0; }
    friend bool operator==(BarrageHandle a, BarrageHandle b) { return a.slot == b.slot && a.gen == b.gen; }
};

// One bullet as a plain record: what a bullet is before it joins (emission sets it up), and
// what row() reads and setRow() writes. "On" for a number means set and not 0 (NaN is off).
struct BarrageBullet {
    // Position and velocity (Mover's fields and setters' meaning).
    double x = 0, y = 0, h_ = 0, v_ = 0, spd = 0;
    LazyDirection dir;
    double acc = 0, hacc = 0, vacc = 0;
    double xs = 0, ys = 0, xp = 0, yp = 0;  // start and previous position
    // Look: image centred on the position.
    const PoolSprite* sprite = nullptr;
    double ind = 0, al = 1, ang = 0, scx = 1, scy = 1;
    std::array<double, 3> rgb{1, 1, 1};
    int cbm = 0;
    std::optional<int> bm;  // blend override; empty: the sprite's own mode
    double sprX = 0, sprY = 0;
    // Colour transition (Drawable's).
    std::array<double, 3> hsl{0, 0, 0}, hslD{0, 0, 0}, rgbD{0, 0, 0};
    double hslT = 0, rgbT = 0;
    // Box: scaled size, mask flag, unscaled size and origin, corners and rounded box.
    double w = 0, h = 0;
    bool px = false;
    double _w = 0, _h = 0, boxL = 0, boxT = 0;
    std::array<double, 8> V{};
    Box B{};
    std::array<uint8_t, 4> BV{0, 1, 6, 7};
    // Behaviour.
    bool kill = true;       // harmful now
    bool destroyed = false;
    double rot = 0, dspd = 0;      // spin and turn per frame
    double spdT = 0, spdD = 0;     // timed speed change: frames left, change per frame
    bool wH = false, wV = false;   // wraps horizontally / vertically
    double wC = 0;                 // wrap frame: 0 room, 1 view, other absolute bounds
    double wL = 0, wR = 0, wT = 0, wB = 0;
    double dM = 0;                 // margin beyond the view before it leaves
    bool bc = false;               // bounces off solids
    double bcC = 0;                // bounces left
    Handle c;                      // parent whose displacement it follows
    double aAD = 0;                // on: faces its motion plus aAD - 1 degrees
    std::optional<script::Tween> scxT, scyT;
    double afi = 0;                // fade-in per frame
    std::optional<double> alT;     // the fade-in's target opacity
    bool afiK = false;             // harmless while fading in
    double aspd = 0;               // fade-out per frame
    bool afoD = false;             // destroyed once faded out
    std::optional<std::array<double, 4>> shadow;  // afterimages: every n, al factor, fade, scale step
    double shc = 0;                // frames with `shadow` set so far (the afterimage counter)
    double ims = 0;                // frames per image; 0: not animated
    MarkedList mK;
    // Where it came from: the emitting object, the emitter's number (emission's own
    // numbering) and the group selection reads (negative: private to the owner).
    Handle owner;
    uint32_t emt = 0;
    double grp = 0;
};

// Receives a bullet's afterimage (a particle copying it, settings `shadow`).
class BarrageShadows {
public:
    virtual ~BarrageShadows() = default;
    virtual void afterimage(const Drawable& bullet, const std::array<double, 4>& shadow) = 0;
};

// What a frame of movement reads of the room.
struct BarrageFrame {
    double roomW = 800, roomH = 608;
    double viewL = 0, viewT = 0, viewR = 800, viewB = 608;
    Collisions* col = nullptr;              // solids, for bouncing bullets (none: no bounce)
    const HandleTable* handles = nullptr;   // parents (none: no parent moves anything)
    BarrageShadows* shadows = nullptr;      // afterimages (none: counted, not made)
};

class BarragePool {
public:
    static constexpr uint32_t kCapacity = 65536;

    BarragePool();
    ~BarragePool();
    BarragePool(const BarragePool&) = delete;
    BarragePool& operator=(const BarragePool&) = delete;

    // A bullet at (x, y) showing frame `frame` of `s` (origin at the image centre, box and
    // mask from the sprite), not yet joined.
    static BarrageBullet make(double x, double y, const PoolSprite* s, double frame);

    // Bullets in the list: live ones and destroyed ones not yet removed.
    uint32_t size() const { return n_ - holes_; }
    bool full() const { return size() >= kCapacity; }
    // Joins the list (`init`): w and h from the scale, the box, start and previous position
    // at the position. The empty handle when the list is full: the caller stops the game.
    BarrageHandle join(BarrageBullet b);
    // Empties the list (room start); every handle goes stale.
    void clear();

    // Positions [0, entries()) in list order; holes and destroyed bullets read as destroyed.
    uint32_t entries() const { return n_; }
    // A handle's position, or -1 when it is stale or empty.
    int64_t at(BarrageHandle h) const;
    bool destroyed(BarrageHandle h) const {
        const int64_t i = at(h);
        return i < 0 || des_[uint32_t(i)] != 0;
    }
    bool destroyed(uint32_t i) const { return des_[i] != 0; }
    bool hole(uint32_t i) const { return des_[i] == kHole; }
    BarrageHandle handle(uint32_t i) const;

    // Hot reads by position.
    double x(uint32_t i) const { return x_[i]; }
    double y(uint32_t i) const { return y_[i]; }
    double hspeed(uint32_t i) const { return h_[i]; }
    double vspeed(uint32_t i) const { return v_[i]; }
    // The rounded box, as Collider keeps it: its four bounding corners rounded.
    Box box(uint32_t i) const {
        const std::array<double, 4>& c = C_[i];
        return {roundHalfUp(c[0]), roundHalfUp(c[1]), roundHalfUp(c[2]), roundHalfUp(c[3])};
    }
    double ind(uint32_t i) const { return ind_[i]; }
    double ang(uint32_t i) const { return ang_[i]; }
    double scx(uint32_t i) const { return scx_[i]; }
    double scy(uint32_t i) const { return scy_[i]; }
    double al(uint32_t i) const { return al_[i]; }
    bool kill(uint32_t i) const { return kill_[i] != 0; }
    // Whether it takes the full steps (0: the straight path).
    uint16_t features(uint32_t i) const { return feat_[i]; }

    // The whole bullet at position i, and its replacement (the setters' way in).
    BarrageBullet row(uint32_t i) const;
    void setRow(uint32_t i, const BarrageBullet& b);
    void destroy(uint32_t i) { if (des_[i] == 0) des_[i] = 1; }

    // `sSp`: sprite and frame; the box follows when the sprite differs.
    void sSp(uint32_t i, const PoolSprite* s, double frame);
    // `mR`: orbit (cx, cy) by `turn` degrees per frame.
    void mR(uint32_t i, double cx, double cy, double turn);
    // `mZ`: away from (cx, cy) at k times the distance per frame.
    void mZ(uint32_t i, double cx, double cy, double k);
    // `tSP`: speed changed by `step` per frame for `frames` frames.
    void tSP(uint32_t i, double frames, double step);

    // One frame of every bullet not destroyed, in list order.
    void move(const BarrageFrame& f);
    // Takes destroyed bullets out of the list; returns how many left it.
    uint32_t removeDestroyed();

    // Class 2 queries: the first harmful bullet that q, displaced by (dx, dy) to the box b,
    // touches (null when none), and all of them in list order.
    Collider* first(const Collider& q, double dx, double dy, const Box& b);
    void all(const Collider& q, double dx, double dy, const Box& b, std::vector<Collider*>& out);

    // Records every bullet that is not destroyed and whose picture may reach the view
    // [L, T, R, B], in list order.
    void draw(SpriteBatch& batch, double L, double T, double R, double B) const;

    // Loads bullet i into c (every field a Collider has) and stores c back into bullet i.
    void load(uint32_t i, Collider& c) const;
    void store(const Collider& c, uint32_t i);

private:
    static constexpr uint8_t kHole = 2;  // des_: removed, waiting for the compaction
    // Hot entries, holes included: an eighth more than the list holds, so a full list still
    // gathers holes for a while before it must close them.
    static constexpr uint32_t kEntries = kCapacity + kCapacity / 8;
    struct Cold;

    void reserve();
    void loadShape(uint32_t i, Collider& c) const;
    std::array<double, 8> corners(uint32_t i) const;
    void setCorners(uint32_t i, const std::array<double, 8>& V, const std::array<uint8_t, 4>& BV);
    void refresh(uint32_t i);
    void step(uint32_t i, Collider& c, const BarrageFrame& f);
    void compact();
    void release(uint32_t i);
    Cold& cold(uint32_t i);
    const Cold& cold(uint32_t i) const;

    uint32_t n_ = 0;      // entries, holes included
    uint32_t holes_ = 0;  // removed entries not yet compacted away

    // Hot columns, by position.
    std::vector<double> x_, y_, h_, v_, xp_, yp_;
    // The corners the box is rounded from (V[BV[0]], V[BV[1]], V[BV[2]], V[BV[3]]): a box's
    // B is these rounded, so the pool keeps no B. The other four corners lie in the cold
    // record; an unturned box's equal its opposite ones and are not kept up to date there.
    std::vector<std::array<double, 4>> C_;
    std::vector<double> ang_, scx_, scy_, ind_, al_;
    std::vector<std::array<double, 3>> rgb_;
    std::vector<const PoolSprite*> spr_;
    std::vector<int32_t> cbm_, blend_;  // tint mode; blend mode drawn with (0: plain)
    std::vector<uint8_t> kill_, des_;
    std::vector<uint16_t> feat_;
    std::vector<uint32_t> slot_;

    // Cold records and the handle table, by slot.
    std::vector<Cold> cold_;
    std::vector<uint32_t> gen_, pos_;
    std::vector<uint32_t> free_;

    // Query answers: one for the first-hit query, a list for the all-hits one.
    std::unique_ptr<Collider> hit_;
    std::vector<std::unique_ptr<Collider>> hits_;
};

}  // namespace ztr
