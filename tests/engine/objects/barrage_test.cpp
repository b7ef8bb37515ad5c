// The barrage pool against a plain version of the bullets' frame written one object at a time:
// thousands of random bullets mixing every behaviour, 500 frames, every field to the bit, the
// same order and the same removals. Then handles, the box that is not a number, the queries of
// class 2 and the picture culling.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/dmath.h"
#include "base/numbers.h"
#include "objects/barrage.h"
#include "objects/builtin_object.h"
#include "objects/collision.h"
#include "objects/game_object.h"
#include "objects_fixture.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"
#include "runtime/layer.h"
#include "engine/port/recording_port.h"
#include "objects_fixture.h"

namespace ztr {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN counts as off, because v == v fails for it; so an undefined afi, ims or aspd leaves its
// behaviour disabled instead of spreading into the bullet's other fields.
bool on(double v) { return v == v && v != 0; }

// ---- the plain version: one object per bullet, the frame's steps in order

struct Afterimage {
    double x, y, ind, al, scx, scy, ang, factor;
    // Eight doubles leave no padding, so memcmp compares exact bit patterns: identical NaNs are
    // equal, while 0.0 and -0.0 differ, which a member-wise == would judge the other way round.
    bool operator==(const Afterimage& o) const {
        return std::memcmp(this, &o, sizeof *this) == 0;
    }
};

// Stores each afterimage request instead of showing it. The scene has one log for the pool and one
// for the plain bullets, and the first test compares them entry by entry, so the order of requests
// counts too.
struct ShadowLog : BarrageShadows {
    std::vector<Afterimage> made;
    void afterimage(const Drawable& b, const std::array<double, 4>& s) override {
        made.push_back({b.x, b.y, b.ind, b.al, b.scx, b.scy, b.ang, s[1]});
    }
};

// One bullet as an ordinary collider, the reference the pool is measured against. The added fields
// carry the same names as those of BarrageBullet, which lets plainOf copy them and differences
// compare them one to one.
struct Plain : Collider {
    using Collider::Collider;
    const PoolSprite* sprite = nullptr;
    double xs = 0, ys = 0;
    // spdT is the number of frames a speed change still has to run and spdD the amount added in
    // each; dspd turns the direction and rot the picture, both in degrees per frame.
    double rot = 0, dspd = 0, spdT = 0, spdD = 0;
    bool wH = false, wV = false;
    // wC selects what the wrap edges are measured from: 0 the room, 1 the view, other values plain
    // room coordinates. dM widens the view by a margin before a bullet counts as outside.
    double wC = 0, wL = 0, wR = 0, wT = 0, wB = 0, dM = 0;
    bool bc = false;
    double bcC = 0;
    // The object whose movement this bullet copies on top of its own speed; when the handle no
    // longer leads to a live object, the bullet simply flies on by itself.
    Handle c;
    double aAD = 0;
    std::optional<script::Tween> scxT, scyT;
    double afi = 0;
    // Empty until the first frame of a fade-in, then the opacity to reach. Its emptiness is what
    // tells frame that the fade has yet to begin.
    std::optional<double> alT;
    bool afiK = false;
    double aspd = 0;
    bool afoD = false;
    // Element 0 is the number of frames between afterimages and element 1 the factor written to
    // the log.
    std::optional<std::array<double, 4>> shadow;
    double shc = 0, ims = 0;
    Handle owner;
    uint32_t emt = 0;
    double grp = 0;

    // Runs one frame in a fixed order: afterimage, animation, speed, bounce, angle and scale,
    // wrap, move, leaving the view, then direction, fade and colour. Several steps read what
    // earlier ones wrote, so swapping two of them changes the results.
    void frame(const BarrageFrame& f) {
        // The fade-in stores the wanted opacity and starts from 0. With al 0.8 and afi 0.3 the
        // frames end at 0.3, 0.6 and then 0.8, since 0.9 is cut to the target. With afiK the
        // bullet is harmless until then.
        if (on(afi) && !alT) {
            alT = al;
            al = 0;
            if (afiK) kill = false;
        }
        if (shadow) {
            // The counter is tested before it grows, so a period of 3 gives afterimages on frames
            // 0, 3 and 6. It also grows on frames where a zero scale or opacity suppresses the
            // afterimage, which keeps the rhythm.
            const bool now = std::fmod(shc, (*shadow)[0]) == 0;
            shc += 1;
            // This comes before the move, so the afterimage stands where the bullet was at the end
            // of the last frame.
            if (now && on(scx) && on(scy) && on(al)) f.shadows->afterimage(*this, *shadow);
        }
        // A negative first frame number marks a shape, which has no pictures to step through.
        if (on(ims) && spr && !spr->frames.empty() && spr->frames[0] >= 0) {
            // An ims of 4 advances the picture by 0.25 a frame, and a negative one plays
            // backwards: with three pictures, 0 and ims -2 give -0.5, wrapped to 2.5. One
            // correction is enough while a step is no longer than the whole list.
            ind += 1 / ims;
            const double n = double(spr->frames.size());
            if (ind >= n) ind -= n;
            else if (ind < 0) ind += n;
        }
        if (spdT > 0) {
            // The last part of a fractional duration counts proportionally: spdT 2.5 adds spdD
            // once, once more, then half of it. Acceleration is applied only on frames without
            // such a speed change.
            setSpd(spd + spdD * std::min(spdT, 1.0));
            spdT -= 1;
        } else {
            applyAcc();
        }
        // The previous position is taken before the bounce and the move, so it is where the bullet
        // ended the last frame.
        xp = x;
        yp = y;
        if (bc && bcC > 0) {
            bool turned = false;
            // Both axes are probed before either speed is turned, so the second probe does not
            // depend on the first one's outcome.
            const bool hx = mxy(*f.col, h_, 0, CollisionClasses::kSolid);
            const bool hy = mxy(*f.col, 0, v_, CollisionClasses::kSolid);
            if (hx) setH(-h_), turned = true;
            if (hy) setV(-v_), turned = true;
            // The diagonal is tried only when neither axis alone is blocked, which is the case of
            // a corner met head on; then both speeds reverse.
            if (!hx && !hy && mxy(*f.col, h_, v_, CollisionClasses::kSolid)) setHV(-h_, -v_), turned = true;
            // A frame costs one bounce however many axes turned.
            if (turned) bcC -= 1;
        }
        // Read after the bounce, so the bullet already moves away from the solid in the frame it
        // turns.
        double dx = h_, dy = v_;
        if (GameObject* p = f.handles->live(c)) {
            // The parent's step in this frame is its position minus its previous one, so parents
            // must have moved before the bullets do.
            dx += p->x - p->xp;
            dy += p->y - p->yp;
        }
        // Records that the angle or scale changed. It selects between a full computeBox and the
        // plain shift below; the two can round differently, so a bit-exact comparison needs the
        // pool to make the same choice.
        bool fresh = false;
        if (on(aAD)) {
            // aAD is an offset raised by one so that 0 can mean off: direction 90 with aAD 1 gives
            // 90 + 1 + 359 = 450, which is 90. dspd is included because dir itself turns only
            // after the move.
            const double a = std::fmod(dir + dspd + aAD + 359, 360.0);
            if (a != ang) setAng(a), fresh = true;
        } else if (rot != 0) {
            setAng(ang + rot);
            fresh = true;
        }
        if (scxT) {
            // The scale always applies to the unscaled _w, so rounding does not build up from
            // frame to frame. Once advance returns false, the tween's end value is taken.
            scx = scxT->advance() ? scxT->F() : scxT->end();
            if (!(scxT->S > 0)) scxT.reset();
            setSize(_w * scx, h);
            fresh = true;
        }
        if (scyT) {
            scy = scyT->advance() ? scyT->F() : scyT->end();
            if (!(scyT->S > 0)) scyT.reset();
            setSize(w, _h * scy);
            fresh = true;
        }
        if (wH) {
            // For a room 800 wide with wL -10 and wR 10 the range is -10 to 810. A bullet about to
            // reach -12 gets 820 added to its step and lands at 808. Exactly lo stays, exactly hi
            // wraps.
            const double lo = wC == 0 ? wL : wC == 1 ? f.viewL + wL : wL;
            const double hi = wC == 0 ? f.roomW + wR : wC == 1 ? f.viewR + wR : wR;
            if (x + dx < lo) dx += hi - lo;
            else if (x + dx >= hi) dx -= hi - lo;
        }
        if (wV) {
            const double lo = wC == 0 ? wT : wC == 1 ? f.viewT + wT : wT;
            const double hi = wC == 0 ? f.roomH + wB : wC == 1 ? f.viewB + wB : wB;
            if (y + dy < lo) dy += hi - lo;
            else if (y + dy >= hi) dy -= hi - lo;
        }
        if (fresh) {
            x += dx;
            y += dy;
            computeBox();
        } else if (dx != 0 || dy != 0) {
            // A NaN step also gets here, because NaN != 0 is true; the finiteness check below then
            // removes the bullet.
            Bm(dx, dy);
        }
        bool gone = false;
        // Comparisons with NaN are false, so the view tests below would keep such a bullet for
        // good; it needs this check of its own.
        for (double v : B) gone = gone || !std::isfinite(v);
        // An axis that wraps is exempt from the view test. On the others the whole box must be
        // past the margin: with viewR 800 and dM 20, a left edge at 820 stays and one at 821 goes.
        if (!wV && (B[1] > f.viewB + dM || B[3] < f.viewT - dM)) gone = true;
        if (!wH && (B[0] > f.viewR + dM || B[2] < f.viewL - dM)) gone = true;
        if (gone) {
            _des = true;
            // A bullet that leaves skips its turn, fade and colour for this frame.
            return;
        }
        // Turning after the move means this frame still flew along the old direction.
        setDir(dir + dspd);
        // A fade-in has priority over a fade-out: aspd starts to count on the frame after afi has
        // been set back to 0.
        if (on(afi)) {
            al += afi;
            if (al >= *alT) {
                al = *alT;
                afi = 0;
                alT.reset();
                if (afiK) kill = true;
            }
        } else if (on(aspd)) {
            al -= aspd;
            if (al <= 0) {
                // With afoD the bullet goes when it has faded out; otherwise the fade just stops
                // and the bullet flies on unseen.
                if (afoD) _des = true;
                else aspd = 0;
            }
        }
        colourStep();
    }
};

// A plain bullet made from the record a pool bullet joins with, joined as `init` says.
std::unique_ptr<Plain> plainOf(const BarrageBullet& b) {
    // Mirrors what the pool does on join, so that both sides start from equal bits. The box is
    // computed last because it depends on the angle, the unscaled size and the scale set above it.
    auto p = std::make_unique<Plain>(b.x, b.y);
    p->sprite = b.sprite;
    // Points into the scene's sprite, so the scene must outlive the bullet.
    p->spr = b.sprite ? &b.sprite->info : nullptr;
    p->h_ = b.h_, p->v_ = b.v_, p->spd = b.spd;
    p->dir = b.dir;
    p->acc = b.acc, p->hacc = b.hacc, p->vacc = b.vacc;
    p->ind = b.ind, p->al = b.al, p->scx = b.scx, p->scy = b.scy;
    p->setAng(b.ang);
    p->rgb = b.rgb, p->cbm = b.cbm, p->bm = b.bm;
    p->hsl = b.hsl, p->hslD = b.hslD, p->rgbD = b.rgbD, p->hslT = b.hslT, p->rgbT = b.rgbT;
    p->setPx(b.px);
    p->_w = b._w, p->_h = b._h, p->boxL = b.boxL, p->boxT = b.boxT;
    p->kill = b.kill;
    p->rot = b.rot, p->dspd = b.dspd, p->spdT = b.spdT, p->spdD = b.spdD;
    p->wH = b.wH, p->wV = b.wV, p->wC = b.wC, p->wL = b.wL, p->wR = b.wR, p->wT = b.wT, p->wB = b.wB;
    p->dM = b.dM, p->bc = b.bc, p->bcC = b.bcC, p->c = b.c, p->aAD = b.aAD;
    p->scxT = b.scxT, p->scyT = b.scyT;
    p->afi = b.afi, p->alT = b.alT, p->afiK = b.afiK, p->aspd = b.aspd, p->afoD = b.afoD;
    p->shadow = b.shadow, p->shc = b.shc, p->ims = b.ims;
    p->owner = b.owner, p->emt = b.emt, p->grp = b.grp;
    p->setSize(p->_w * p->scx, p->_h * p->scy);
    p->computeBox();
    // Start and previous position both equal the current one, so a bullet that has not moved yet
    // shows no movement.
    p->xs = p->xp = p->x;
    p->ys = p->yp = p->y;
    return p;
}

// ---- comparing to the bit

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// Keeps only the first mismatch, since later ones usually follow from it; an empty text means that
// everything compared was equal.
struct Diff {
    std::string where;
    void num(const char* name, double a, double b) {
        // Comparing bits separates 0.0 from -0.0 and accepts equal NaNs. The printed values are
        // rounded by to_string, so a failure can show two numbers that look the same.
        if (where.empty() && bits(a) != bits(b)) where = std::string(name) + ": " + std::to_string(a) + " vs " + std::to_string(b);
    }
    void flag(const char* name, bool a, bool b) {
        if (where.empty() && a != b) where = name;
    }
    void tween(const char* name, const std::optional<script::Tween>& a, const std::optional<script::Tween>& b) {
        flag(name, a.has_value(), b.has_value());
        if (a && b) {
            num(name, a->S, b->S);
            num(name, a->T, b->T);
            num(name, a->I, b->I);
            num(name, a->D, b->D);
        }
    }
};

// Lists fields roughly from cause to effect, position and speed before corners and box, so the
// name reported tends to be near the origin of a mismatch. A field new to the bullet must be added
// here to be covered.
std::string differences(const BarrageBullet& a, const Plain& p) {
    Diff d;
    d.num("x", a.x, p.x), d.num("y", a.y, p.y), d.num("h_", a.h_, p.h_), d.num("v_", a.v_, p.v_);
    d.num("spd", a.spd, p.spd), d.num("dir", a.dir, p.dir);
    d.num("acc", a.acc, p.acc), d.num("hacc", a.hacc, p.hacc), d.num("vacc", a.vacc, p.vacc);
    d.num("xs", a.xs, p.xs), d.num("ys", a.ys, p.ys), d.num("xp", a.xp, p.xp), d.num("yp", a.yp, p.yp);
    d.flag("sprite", a.sprite == p.sprite, true);
    d.num("ind", a.ind, p.ind), d.num("al", a.al, p.al), d.num("ang", a.ang, p.ang);
    d.num("scx", a.scx, p.scx), d.num("scy", a.scy, p.scy);
    for (int k = 0; k < 3; ++k) {
        d.num("rgb", a.rgb[size_t(k)], p.rgb[size_t(k)]);
        d.num("hsl", a.hsl[size_t(k)], p.hsl[size_t(k)]);
    }
    d.num("hslT", a.hslT, p.hslT), d.num("rgbT", a.rgbT, p.rgbT);
    d.num("w", a.w, p.w), d.num("h", a.h, p.h), d.flag("px", a.px, p.px);
    for (size_t k = 0; k < 8; ++k) d.num("V", a.V[k], p.V[k]);
    for (size_t k = 0; k < 4; ++k) d.num("B", a.B[k], p.B[k]), d.flag("BV", a.BV[k] == p.BV[k], true);
    d.flag("kill", a.kill, p.kill), d.flag("destroyed", a.destroyed, p._des);
    d.num("rot", a.rot, p.rot), d.num("dspd", a.dspd, p.dspd), d.num("spdT", a.spdT, p.spdT), d.num("spdD", a.spdD, p.spdD);
    d.num("bcC", a.bcC, p.bcC);
    d.tween("scxT", a.scxT, p.scxT), d.tween("scyT", a.scyT, p.scyT);
    d.num("afi", a.afi, p.afi), d.flag("alT", a.alT.has_value(), p.alT.has_value());
    if (a.alT && p.alT) d.num("alT", *a.alT, *p.alT);
    d.num("aspd", a.aspd, p.aspd), d.num("shc", a.shc, p.shc);
    d.flag("owner", a.owner == p.owner, true), d.num("grp", a.grp, p.grp);
    return d.where;
}

// ---- the scene: sprites, solids, parents, a moving view

struct Scene {
    // Held by pointer so that sprite addresses stay valid while the vector grows; bullets refer to
    // them. The frame likewise points to col and table, so a scene must not be copied or moved.
    std::vector<std::unique_ptr<PoolSprite>> sprites;
    Collisions col;
    std::vector<std::unique_ptr<Collider>> solids;
    HandleTable table;
    Layer parents{0, &table};
    std::vector<Handle> parentHandles;
    BarrageFrame frame;
    ShadowLog poolShadows, plainShadows;

    Scene() {
        // 0: 8 x 8 picture; 1: 16 x 12 of three frames with its box inset; 2: a masked 6 x 6
        // ring; 3: a shape.
        auto add = [&](double w, double h, double bl, double bt, double bw, double bh, std::vector<int32_t> frames) {
            auto s = std::make_unique<PoolSprite>();
            s->info.i = 1;
            s->info.w = w, s->info.h = h, s->info.bL = bl, s->info.bT = bt, s->info.boxW = bw, s->info.boxH = bh;
            s->info.frames = std::move(frames);
            sprites.push_back(std::move(s));
        };
        add(8, 8, 0, 0, 8, 8, {0});
        add(16, 12, 2, 1, 12, 10, {1, 2, 3});
        auto ring = std::make_unique<PoolSprite>();
        ring->info = test::maskSprite({"..##..", ".#..#.", "#....#", "#....#", ".#..#.", "..##.."});
        sprites.push_back(std::move(ring));
        // The negative frame number makes this a shape, which the animation step skips.
        add(32, 32, 0, 0, 32, 32, {-2});
        col.init(22, 800, 608);
        for (auto [x, y, w, h] : std::vector<std::array<double, 4>>{{100, 100, 64, 16}, {500, 300, 16, 128}, {300, 450, 200, 8}}) {
            auto s = test::box(x, y, w, h);
            s->cmL = {CollisionClasses::kSolid};
            col._.add(*s);
            solids.push_back(std::move(s));
        }
        parents.init(false);
        for (int k = 0; k < 4; ++k) {
            auto o = std::make_unique<BuiltinObject>(3, 200 + 100 * k, 300, 0);
            parentHandles.push_back(parents.create(std::move(o)).handle());
        }
        frame.roomW = 800, frame.roomH = 608;
        frame.viewL = 0, frame.viewT = 0, frame.viewR = 800, frame.viewB = 608;
        frame.col = &col;
        frame.handles = &table;
    }

    // Parents move on their own paths; one is destroyed halfway.
    void moveParents(int t) {
        for (size_t k = 0; k < parentHandles.size(); ++k) {
            GameObject* p = table.resolve(parentHandles[k]);
            // The old position is stored first, because bullets tied to a parent add the
            // difference between the two.
            p->xp = p->x, p->yp = p->y;
            p->x += dm::cosDeg(t * 3.0 + double(k) * 40) * 2;
            p->y += dm::sinDeg(t * 5.0) * 1.5;
        }
        // The parent is only marked, not taken out of its layer, so the loop above can go on
        // resolving its handle until the end of the run.
        if (t == 250) table.resolve(parentHandles[3])->_des = true;
    }
};

// A random bullet: about half plain (some of them turned), the rest with a random mix.
BarrageBullet randomBullet(Scene& s, SeededRandom& r) {
    auto pick = [&](double a, double b) { return r.rand(a, b); };
    auto chance = [&](double p) { return r.rand(0, 1) < p; };
    const PoolSprite* spr = s.sprites[size_t(std::floor(pick(0, double(s.sprites.size()))))].get();
    BarrageBullet b = BarragePool::make(pick(0, 800), pick(0, 608), spr, std::floor(pick(0, 3)));
    b.px = spr->info.px;
    // A throwaway collider turns a speed and direction into matching components, so the four
    // fields agree as they do in a real bullet.
    Collider m(0, 0);
    m.setSd(pick(0.2, 6), pick(0, 360));
    b.h_ = m.h_, b.v_ = m.v_, b.spd = m.spd, b.dir = m.dir;
    if (chance(0.2)) b.ang = std::floor(pick(0, 4)) * 90 + (chance(0.5) ? pick(0, 90) : 0);
    if (chance(0.2)) b.scx = pick(0.5, 2), b.scy = chance(0.3) ? -pick(0.5, 2) : pick(0.5, 2);
    // Somewhat under half stop here with motion, angle and scale only; the rest may collect
    // several behaviours at once.
    if (chance(0.45)) return b;
    // The ranges make a fade-in last from 3 frames (0.5 at 0.2 each) to about 50 (1 at 0.02), well
    // inside the run.
    if (chance(0.2)) b.afi = pick(0.02, 0.2), b.afiK = chance(0.5), b.al = pick(0.5, 1);
    else if (chance(0.2)) b.aspd = pick(0.005, 0.05), b.afoD = chance(0.5);
    if (chance(0.1)) b.shadow = std::array<double, 4>{std::floor(pick(1, 5)), 0.5, 0.05, -0.02};
    if (chance(0.15)) b.ims = chance(0.8) ? pick(1, 6) : -pick(1, 4);
    if (chance(0.15)) b.spdT = std::floor(pick(1, 40)), b.spdD = pick(-0.3, 0.3);
    if (chance(0.1)) b.acc = pick(-0.1, 0.1);
    if (chance(0.1)) b.vacc = pick(-0.1, 0.1), b.hacc = chance(0.5) ? pick(-0.05, 0.05) : 0;
    if (chance(0.15)) b.bc = true, b.bcC = std::floor(pick(1, 4));
    if (chance(0.1)) b.c = s.parentHandles[size_t(std::floor(pick(0, 4)))];
    if (chance(0.1)) b.aAD = pick(1, 360);
    else if (chance(0.1)) b.rot = pick(-10, 10);
    if (chance(0.1)) b.dspd = pick(-4, 4);
    if (chance(0.1)) {
        script::Tween t;
        t.init(std::floor(pick(1, 40)), b.scx, pick(-0.5, 1.5), script::Easing{uint8_t(pick(0, 7))});
        (chance(0.5) ? b.scxT : b.scyT) = t;
    }
    if (chance(0.15)) {
        // When the horizontal wrap is not drawn the vertical one is forced, so a bullet in this
        // branch wraps on at least one axis.
        b.wH = chance(0.7), b.wV = !b.wH || chance(0.5);
        const double frame = std::floor(pick(0, 3));
        // 5 stands for any value other than 0 and 1, the case where the edges are plain
        // coordinates; the ranges drawn for it keep the low edge below the high one.
        b.wC = frame == 2 ? 5 : frame;
        if (b.wC == 5) b.wL = pick(0, 200), b.wR = pick(500, 800), b.wT = pick(0, 200), b.wB = pick(400, 608);
        else b.wL = b.wT = -pick(0, 20), b.wR = b.wB = pick(0, 20);
    }
    if (chance(0.1)) b.dM = pick(0, 50);
    if (chance(0.1)) b.rgbT = std::floor(pick(1, 30)), b.rgbD = {-0.01, 0.02, 0.005};
    else if (chance(0.05)) b.hslT = std::floor(pick(1, 30)), b.hsl = {1, 0.3, 0.4}, b.hslD = {0.05, 0, 0.001};
    b.grp = std::floor(pick(-2, 3));
    return b;
}

TEST(Barrage, ThePoolMovesAsThePlainPassInListOrderToTheBit) {
    Scene s;
    SeededRandom r{2024};
    BarragePool pool;
    std::vector<std::unique_ptr<Plain>> plain;
    std::vector<BarrageHandle> handles;
    // Both lists receive the same record in the same order, which is what lets the n-th remaining
    // pool bullet be compared with plain[n].
    auto add = [&](BarrageBullet b) {
        handles.push_back(pool.join(b));
        plain.push_back(plainOf(b));
    };
    for (int k = 0; k < 3000; ++k) add(randomBullet(s, r));
    int mixed = 0, removed = 0;
    for (int t = 0; t < 500; ++t) {
        s.moveParents(t);
        // The view wanders; a frame in a while has a turn, an orbit, a zoom or a new sprite.
        s.frame.viewL = 40 * dm::sinDeg(t * 1.3), s.frame.viewR = s.frame.viewL + 800;
        s.frame.viewT = 30 * dm::cosDeg(t * 0.7), s.frame.viewB = s.frame.viewT + 608;
        for (int k = 0; k < 12; ++k) add(randomBullet(s, r));
        for (int k = 0; k < 6 && pool.entries() != 0; ++k) {
            const uint32_t i = uint32_t(std::floor(r.rand(0, pool.entries())));
            if (pool.destroyed(i)) continue;
            // The i-th pool entry is the plain list's entry of the same rank among the live ones.
            uint32_t rank = 0;
            // Holes have no partner in the plain list and are left out. Bullets destroyed earlier
            // in this loop still count, because both lists keep them until after the move.
            for (uint32_t j = 0; j < i; ++j) rank += !pool.hole(j);
            Plain& p = *plain[rank];
            switch (k % 5) {
                // k runs from 0 to 5, so this case comes up twice a frame and the others once.
                case 0: pool.destroy(i), p._des = true; break;
                case 1: {
                    pool.tSP(i, 10, 0.1);
                    p.acc = p.hacc = p.vacc = 0, p.dspd = 0, p.spdT = 10, p.spdD = 0.1;
                    break;
                }
                case 2: {
                    pool.mZ(i, 400, 300, 0.01);
                    p.acc = p.hacc = p.vacc = 0, p.dspd = 0, p.spdT = p.spdD = 0;
                    // The speed is the offset from the centre times 0.01: a bullet at (500, 300)
                    // flies right at 1.
                    p.setHV((p.x - 400) * 0.01, (p.y - 300) * 0.01);
                    break;
                }
                case 3: {
                    const double turn = t % 2 ? 3 : -2;
                    pool.mR(i, 400, 300, turn);
                    p.acc = p.hacc = p.vacc = 0, p.spdT = p.spdD = 0;
                    const double ox = p.x - 400, oy = p.y - 300;
                    // At the centre itself oy / ox would be 0 / 0, so the bullet gets no orbit
                    // there and keeps its speed and dspd.
                    if (ox != 0 || oy != 0) {
                        p.dspd = turn;
                        // An orbit is flown as equal chords. At (500, 300) with turn 3 the first
                        // heading is 90 + 1.5 = 91.5 degrees and the length 2 · sin(1.5°) · 100,
                        // about 5.24; dspd then turns the heading by 3 each frame.
                        double q = std::fmod(-dm::atanDeg(oy / ox) + (ox < 0 ? 270 : 90), 360.0) + turn / 2;
                        double a = turn;
                        // A negative turn runs the circle the other way: the heading flips by 180
                        // while the chord length stays positive.
                        if (a < 0) a = -a, q += 180;
                        p.setSd(2 * dm::sinDeg(a / 2) * dm::sqrt(ox * ox + oy * oy), q);
                    }
                    break;
                }
                default: {
                    const PoolSprite* ns = s.sprites[size_t(t % 4)].get();
                    pool.sSp(i, ns, 1);
                    // The picture index is set even if the sprite stays the same; size and box
                    // change only with a different sprite, and the scale is kept.
                    p.ind = 1;
                    if (ns != p.sprite) {
                        const BarrageBullet m = BarragePool::make(0, 0, ns, 0);
                        p.sprite = ns;
                        p.spr = &ns->info;
                        p.setPx(m.px);
                        p._w = m._w, p._h = m._h, p.boxL = m.boxL, p.boxT = m.boxT;
                        p.setSize(p._w * p.scx, p._h * p.scy);
                        p.computeBox();
                    }
                    break;
                }
            }
        }
        // Everything in the frame is shared except the log, so the two passes see the same view,
        // solids and parents.
        s.frame.shadows = &s.poolShadows;
        pool.move(s.frame);
        removed += int(pool.removeDestroyed());
        s.frame.shadows = &s.plainShadows;
        // Bullets destroyed before the move take no part in it, and therefore leave no last
        // afterimage either.
        for (auto& p : plain)
            if (!p->_des) p->frame(s.frame);
        std::erase_if(plain, [](const std::unique_ptr<Plain>& p) { return p->_des; });

        // Must stop the test, since the loop below indexes plain with the count of pool bullets.
        ASSERT_EQ(pool.size(), plain.size()) << "frame " << t;
        size_t n = 0;
        for (uint32_t i = 0; i < pool.entries(); ++i) {
            if (pool.hole(i)) continue;
            // Counts bullets with special behaviour, which the check after the run uses to prove
            // that they were exercised often enough.
            if (pool.features(i) != 0) ++mixed;
            const std::string d = differences(pool.row(i), *plain[n]);
            ASSERT_EQ(d, "") << "frame " << t << ", bullet " << n;
            ++n;
        }
        ASSERT_EQ(s.poolShadows.made.size(), s.plainShadows.made.size()) << "frame " << t;
    }
    EXPECT_TRUE(s.poolShadows.made == s.plainShadows.made);
    // The run covered both paths, removals and afterimages.
    EXPECT_GT(mixed, 100000);
    EXPECT_GT(removed, 3000);
    EXPECT_GT(s.poolShadows.made.size(), 100u);
    // Handles of removed bullets read as destroyed and find nothing; live ones find their bullet.
    size_t stale = 0;
    for (BarrageHandle h : handles) {
        const int64_t i = pool.at(h);
        if (i < 0) {
            ++stale;
            EXPECT_TRUE(pool.destroyed(h));
        } else {
            EXPECT_EQ(pool.handle(uint32_t(i)), h);
        }
    }
    // Each stale handle must belong to a removed bullet, so the stale ones are all that were ever
    // joined minus those still in the pool.
    EXPECT_EQ(stale, handles.size() - pool.size());
}

BarrageBullet still(double x, double y, const PoolSprite* s) {
    BarrageBullet b = BarragePool::make(x, y, s, 0);
    b.px = s->info.px;
    return b;
}

TEST(Barrage, HandlesGoStaleOnRemovalAndTheirSlotsServeNewBulletsUnderNewGenerations) {
    Scene s;
    BarragePool pool;
    const PoolSprite* spr = s.sprites[0].get();
    std::vector<BarrageHandle> h;
    for (int k = 0; k < 20; ++k) h.push_back(pool.join(still(10 + k * 20, 100, spr)));
    pool.destroy(uint32_t(pool.at(h[3])));
    EXPECT_TRUE(pool.destroyed(h[3])) << "destroyed, not yet removed";
    // Until removeDestroyed runs, the handle still leads to the entry although the bullet already
    // reads as destroyed.
    EXPECT_GE(pool.at(h[3]), 0);
    EXPECT_EQ(pool.removeDestroyed(), 1u);
    EXPECT_EQ(pool.at(h[3]), -1);
    EXPECT_TRUE(pool.destroyed(h[3]));
    const BarrageHandle again = pool.join(still(5, 5, spr));
    EXPECT_EQ(again.slot, h[3].slot) << "the freed slot is reused";
    EXPECT_NE(again.gen, h[3].gen);
    EXPECT_EQ(pool.at(h[3]), -1) << "the old handle does not find the new bullet";
    EXPECT_FALSE(pool.destroyed(again));
    // Removing enough compacts the list: order kept, handles re-pointed.
    for (int k = 0; k < 20; k += 2)
        if (k != 2 && k != 3) pool.destroy(uint32_t(pool.at(h[size_t(k)])));
    // Nine more go, the even ones except 2. With the hole left by bullet 3 that makes 10 holes in
    // 21 entries, leaving 11 bullets.
    pool.removeDestroyed();
    EXPECT_EQ(pool.entries(), pool.size()) << "no holes left after the compaction";
    std::vector<double> xs;
    for (uint32_t i = 0; i < pool.entries(); ++i) xs.push_back(pool.x(i));
    // Bullet k was placed at 10 + 20k, so 30 and 50 are bullets 1 and 2. The one at 5 reused a
    // freed slot but still comes last: the list follows the order of joining, not the slots.
    EXPECT_EQ(xs, (std::vector<double>{30, 50, 110, 150, 190, 230, 270, 310, 350, 390, 5}));
    for (int k = 5; k < 20; k += 2) EXPECT_EQ(pool.x(uint32_t(pool.at(h[size_t(k)]))), 10 + k * 20);
    // A room start empties the list and every handle goes stale.
    pool.clear();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_TRUE(pool.destroyed(again));
    EXPECT_TRUE(pool.destroyed(h[1]));
}

TEST(Barrage, TheListHoldsAtMost65536AndAFullListRefusesWithoutLosingAny) {
    Scene s;
    BarragePool pool;
    const PoolSprite* spr = s.sprites[0].get();
    for (uint32_t k = 0; k < BarragePool::kCapacity; ++k) ASSERT_FALSE(pool.join(still(400, 300, spr)).empty());
    EXPECT_TRUE(pool.full());
    // A refused join is reported by an empty handle, with the list left as it was.
    EXPECT_TRUE(pool.join(still(1, 1, spr)).empty());
    EXPECT_EQ(pool.size(), BarragePool::kCapacity);
    // A destroyed bullet still counts until it is removed; after that there is room again,
    // even though too few holes gathered for a compaction.
    pool.destroy(7);
    EXPECT_TRUE(pool.join(still(1, 1, spr)).empty());
    pool.removeDestroyed();
    EXPECT_EQ(pool.entries(), BarragePool::kCapacity) << "one hole, not yet closed";
    const BarrageHandle h = pool.join(still(1, 2, spr));
    ASSERT_FALSE(h.empty());
    // Entries can outnumber the capacity, since the limit applies to bullets and not to holes; an
    // index equal to kCapacity is therefore valid.
    EXPECT_EQ(pool.at(h), int64_t(BarragePool::kCapacity)) << "joined after the hole";
    EXPECT_EQ(pool.y(BarragePool::kCapacity), 2);
    EXPECT_EQ(pool.size(), BarragePool::kCapacity);
    EXPECT_TRUE(pool.join(still(1, 1, spr)).empty());
    // Many removals close the holes at once; order and handles follow.
    for (uint32_t i = 0; i < pool.entries(); i += 3)
        if (!pool.hole(i)) pool.destroy(i);
    pool.removeDestroyed();
    EXPECT_EQ(pool.entries(), pool.size());
    EXPECT_EQ(pool.y(uint32_t(pool.at(h))), 2);
    // The newest bullet sat at index 65536, which is not a multiple of 3, so it survived the loop
    // and must now be the last entry.
    EXPECT_EQ(uint32_t(pool.at(h)), pool.size() - 1);
}

TEST(Barrage, ABoxThatIsNotAFiniteNumberLeavesAsIfBeyondTheView) {
    Scene s;
    const PoolSprite* spr = s.sprites[0].get();
    struct Case {
        double x, h;
        bool wraps;
    };
    // NaN position, NaN speed without and with wrapping, infinite position with wrapping, and an
    // ordinary bullet as the control that must stay.
    for (const Case& c : {Case{kNaN, 0, false}, Case{400, kNaN, false}, Case{400, kNaN, true},
                          Case{std::numeric_limits<double>::infinity(), 0, true}, Case{400, 1, false}}) {
        BarragePool pool;
        BarrageBullet b = still(c.x, 300, spr);
        b.h_ = c.h;
        // Wrapping on both axes switches off the view test, so in those cases only the finiteness
        // check can remove the bullet.
        b.wH = b.wV = c.wraps;
        pool.join(b);
        pool.move(s.frame);
        EXPECT_EQ(pool.removeDestroyed(), std::isfinite(c.x) && std::isfinite(c.h) ? 0u : 1u) << c.x << " " << c.h;
    }
}

// Class 2 through the dispatcher: harmful bullets only, in list order, with the exact test
// (turned boxes and masks) deciding, as for a list of plain colliders.
TEST(Barrage, ClassTwoQueriesAnswerAsAPlainListWould) {
    Scene s;
    SeededRandom r{99};
    std::vector<std::unique_ptr<Plain>> plain;
    for (int k = 0; k < 400; ++k) {
        BarrageBullet b = randomBullet(s, r);
        // Every third bullet is harmless and must not turn up in an answer, even where the probe
        // overlaps it.
        b.kill = k % 3 != 0;
        // Turned by 30 to 79 degrees, never a multiple of 90, so the plain box test alone cannot
        // decide.
        if (k % 7 == 0) b.ang = 30 + k % 50;
        s.col.barrage.join(b);
        plain.push_back(plainOf(b));
    }
    // Bullet 5 is harmful, so only its destroyed mark keeps it out of the answers.
    s.col.barrage.destroy(5);
    plain[5]->_des = true;
    int hits = 0;
    std::vector<Collider*> all;
    for (int q = 0; q < 300; ++q) {
        auto probe = test::box(r.rand(0, 800), r.rand(0, 608), r.rand(2, 40), r.rand(2, 40), 4, 4);
        if (q % 4 == 0) test::setAngle(*probe, r.rand(0, 360));
        if (q % 5 == 0) test::useSprite(*probe, s.sprites[2]->info);
        std::vector<Collider*> expected;
        // The expected answer is built in list order, with the cheap box overlap first and the
        // exact test after it.
        for (auto& p : plain)
            if (!p->_des && p->kill && boxesOverlap(probe->B[0], probe->B[1], probe->B[2], probe->B[3], p->B) &&
                probe->_meet(0, 0, probe->B[0], probe->B[1], probe->B[2], probe->B[3], *p))
                expected.push_back(p.get());
        all.clear();
        probe->meetAll(s.col, CollisionClasses::kBarrage, all);
        ASSERT_EQ(all.size(), expected.size()) << "query " << q;
        for (size_t k = 0; k < all.size(); ++k) {
            // The pool returns colliders of its own, not the plain objects, so the match is made
            // on position and box instead of pointers.
            EXPECT_EQ(all[k]->x, expected[k]->x);
            EXPECT_EQ(all[k]->B, expected[k]->B);
            EXPECT_EQ(all[k]->Bp, all[k]->B) << "no previous box of its own";
        }
        Collider* first = probe->mp(s.col, CollisionClasses::kBarrage);
        ASSERT_EQ(first != nullptr, !expected.empty());
        // The single-result query must give the first bullet in list order, not just one that
        // happens to touch.
        if (first) EXPECT_EQ(first->x, expected[0]->x);
        hits += int(expected.size());
    }
    // Guards against a run in which the probes hit almost nothing and the comparisons would be of
    // empty lists.
    EXPECT_GT(hits, 50);
}

// A full barrage fits the batch beside the rest of the frame; bullets whose picture cannot
// reach the view are not recorded; a sprite's blend mode gets a run of its own.
TEST(Barrage, DrawingRecordsTheBulletsInViewAndAFullBarrageFitsTheBatch) {
    NullGpu gpu;
    test::RecordingPort port;
    SpriteBatch batch{gpu, port};
    batch.setAtlas(std::make_shared<Bitmap>(Bitmap{64, 64, std::vector<uint8_t>(64 * 64 * 4)}), {0, 0, 32, 32});
    batch.init();
    Scene s;
    // A copy that differs only in its blend setting, so a second run can come from nothing else.
    // It is declared before the pool that refers to it.
    PoolSprite added = *s.sprites[0];
    added.info.m = 1;
    BarragePool pool;
    // In view, just outside (its 8 x 8 picture ends left of the view), far outside, a blended one.
    pool.join(still(400, 300, s.sprites[0].get()));
    pool.join(still(-41, 300, s.sprites[0].get()));
    pool.join(still(400, 5000, s.sprites[0].get()));
    pool.join(still(10, 10, &added));
    batch.beginFrame();
    pool.draw(batch, 0, 0, 800, 608);
    // Of the four bullets only those at x 400 and x 10 remain, recorded in list order as the next
    // two checks show.
    ASSERT_EQ(batch.instanceCount(), 2u);
    EXPECT_EQ(batch.record(0)[4], 400);
    EXPECT_EQ(batch.record(1)[4], 10);
    EXPECT_EQ(batch.runs().size(), 2u) << "the blended bullet in a run of its own";
    // Full: every bullet and 65,536 other records.
    pool.clear();
    for (uint32_t k = 0; k < BarragePool::kCapacity; ++k) pool.join(still(double(k % 800), 300, s.sprites[0].get()));
    batch.beginFrame();
    // The other records go in first, so the bullets must still find room behind 65,536 of them; a
    // batch that dropped the excess would show in the count.
    for (int k = 0; k < 65536; ++k) batch.drawSprite(0, 0, 0, 0, 0);
    pool.draw(batch, 0, 0, 800, 608);
    EXPECT_EQ(batch.instanceCount(), size_t(BarragePool::kCapacity) + 65536);
}

}  // namespace
}  // namespace ztr
