/*
 * Carries a room change from its request to the arrival on screen. warp and warpToRoom fill in
 * w.trans, freeze the player and start an overlay effect or a fade. stepTransition then counts
 * down once per step and hands over to performTransition at 0, where w.stM decides between
 * entering, restarting, starting anew, loading and retrying. Iris and tiles live through the
 * change and open again on the far side, while a spin or fade ends in a flash back from the
 * colour. moveEffect advances the overlay separately from the countdown, so each countdown must be
 * long enough for its effect to cover the screen.
 */
#include "runtime/transitions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/dmath.h"
#include "runtime/key_gate.h"
#include "runtime/music.h"
#include "runtime/room_entry.h"
#include "runtime/saves.h"

namespace ztr {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A missing or non-numeric parameter gives `dflt`, but an explicit 0 comes back as 0, so callers
// for whom 0 means the default test for it themselves.
double transNumber(const data::PropertyList& params, size_t i, double dflt) {
    if (i < params.size() && params[i].isNumber()) return params[i].number();
    return dflt;
}

std::string transColour(const data::PropertyList& params) {
    if (params.size() > 1 && params[1].isString()) return params[1].string();
    return "#000";
}

const data::PropertyList& defaultTransition() {
    static const data::PropertyList params{0.0, "#000"};
    return params;
}

// A growing, turning rectangle around the screen centre. f runs 0, 1, 2.1, 3.31 and so on; after
// the 35 moves of its countdown it is about 271, a rectangle of roughly 2168 by 1626 that covers
// the screen at any angle. move() never reports an end: performTransition drops the effect.
struct SpinFx : Effect {
    SpinFx(std::string c, double spin) : Effect(std::move(c)), speed(spin) {}
    bool move() override {
        f = 1.1 * f + 1;
        a -= speed * kPi / 180;
        return false;
    }
    void draw(World& w) override { w.port.overlayRect(colour, 400, 304, a, -4 * f, -3 * f, 8 * f, 6 * f); }
    double f = 0, a = 0, speed;
};

// A round hole in a filled overlay. While closing, move() returns false even at radius 0, so the
// effect stays as a solid cover until open() reverses it; from radius 512 the first step takes 10
// + 16 and leaves 486.
struct IrisFx : Effect {
    explicit IrisFx(std::string c) : Effect(std::move(c)) {}
    bool move() override {
        if (!opening) {
            if (radius > 0) radius = std::max(0.0, radius - (10 + radius / 32));
            return false;
        }
        radius += 10 + radius / 32;
        return radius >= 800;
    }
    void draw(World& w) override {
        PagePort& p = w.port;
        p.overlayFill(colour, 1);
        if (radius <= 0) return;
        if (!centred || !w.view) {
            p.overlayHole(400, 304, radius);
            return;
        }
        // The centre as the camera sees it: offset from the camera, turned by the view angle
        // and scaled by the view's scale.
        const View& v = *w.view;
        // Dividing by v.s turns room distance into screen distance: with a scale of 2, a point 100
        // away from the camera lies 50 from the screen centre.
        const double dx = (cx - v.cameraX) / v.s, dy = (cy - v.cameraY) / v.s;
        double sn, cs;
        dm::sinCosDeg(v.a, sn, cs);
        p.overlayHole(400 + dx * cs - dy * sn, 304 + dx * sn + dy * cs, radius);
    }
    void open(World& w) override {
        opening = true;
        // The closing centre belonged to the old room, so the hole opens around the player of the
        // new one. Without a live player the earlier centre stays.
        if (w.$p) {
            centred = true;
            cx = w.$p->x;
            cy = w.$p->y;
        }
    }
    double radius = 512;
    bool opening = false;
    bool centred = false;  // has a centre in room coordinates
    double cx = 0, cy = 0;
};

// A 25 by 19 grid of squares that grow from the centre outwards, then shrink in the same order.
// Closing stops at 54 after 36 moves of 1.5, enough for the corners, 21 tiles away, to reach the
// full side of 32.
struct TilesFx : Effect {
    explicit TilesFx(std::string c) : Effect(std::move(c)) {}
    bool move() override {
        if (!opening) {
            if (value < 53) value += 1.5;
            return false;
        }
        if (value > 0) value -= 1.5;
        return value <= 0;
    }
    void draw(World& w) override {
        PagePort& p = w.port;
        p.overlayClear();
        std::string sides;
        sides.reserve(25 * 19 * 3);
        for (int row = 0; row < 19; ++row)
            for (int c = 0; c < 25; ++c) {
                const double d = std::abs(c - 12) + std::abs(row - 9);
                // While opening, the distance counts the other way: at value 21 the centre tile is
                // down to 0 but a corner still has side 21, and at value 0 every tile is gone.
                const double side = opening ? value + d - 21 : value - d;
                char b[40];
                std::snprintf(b, sizeof b, "%s%.17g", sides.empty() ? "" : ",", std::clamp(side, 0.0, 32.0));
                sides += b;
            }
        p.overlayTiles(colour, sides);
    }
    void open(World&) override { opening = true; }
    double value = 0;
    bool opening = false;
};

// Performs the room change once the countdown has run out, then starts the arriving half of the
// transition.
void performTransition(World& w) {
    // These are copies, so the arriving effect below follows the transition that was asked for,
    // whatever room entry does to w.trans.
    const data::PropertyList params = w.trans.params.empty() ? defaultTransition() : w.trans.params;
    const int target = w.trans.target;
    switch (w.stM) {
    case 3:  // restart (F2): the save keeps the play's counters
        save(w, false);
        // $p points into the player that w.player owns, so both are cleared together; otherwise it
        // would dangle.
        w.player.reset();
        w.$p = nullptr;
        w.port.clearSounds();
        w.stM = 0;
        [[fallthrough]];
    case 0:
        roomTo(w, target, w.trans.x, w.trans.y);
        break;
    case 1:  // new game: the variables stay
        w.stM = 0;
        w.inGame = true;
        w.time = 0;
        w.dth = 0;
        w.saveState.reset();
        if (w.recording) w.recording->clear();
        // A new game enters the room after the current one and ignores the transition's target.
        roomTo(w, w.room + 1);
        break;
    default: {  // 2 load the game, 4 retry
        const bool loading = w.stM == 2;
        w.stM = 0;
        // Should there be nothing to go back to, the target is entered: never a frozen player.
        if (!(loading ? load(w) : retry(w))) roomTo(w, target, w.trans.x, w.trans.y);
        break;
    }
    }
    if (w.$p) save(w, w.trans.save);
    // The F2 restart fills in w.trans without touching `save`, so a request left standing here
    // would leak into it.
    w.trans.save = false;
    const int type = int(transNumber(params, 0, 0));
    // Types 1 and 5 put nothing on the overlay, so there is nothing to open or fade.
    if (type == 1 || type == 5) return;
    if ((type == 3 || type == 4) && w.effect) {
        w.effect->open(w);
        return;
    }
    w.effect.reset();
    w.overlayClear = true;
    flash(w, transColour(params), 1, 0, w.trans.fadeIn);
    // A warp's own fade-in length holds for one arrival only.
    w.trans.fadeIn = 25;
}

}  // namespace

// Targets 0 and 1 are relative, so a room with either id can't be reached by it. An unmatched id
// leaves index at -1, and target 1 in the last room gives an index past the end; warpToRoom
// ignores both.
void warp(World& w, double target, const data::PropertyList& paramsIn, double x, double y, bool save) {
    if (w.trans.countdown >= 0) return;
    int index = -1;
    if (target == 1) index = w.room + 1;
    else if (target == 0) index = w.room;
    else
        for (size_t i = 0; i < w.doc.R.size(); ++i)
            if (w.doc.R[i].id == target) {
                index = int(i);
                break;
            }
    warpToRoom(w, index, paramsIn, x, y, save);
}

void warpToRoom(World& w, int index, const data::PropertyList& paramsIn, double x, double y, bool save) {
    if (w.trans.countdown >= 0) return;
    // A room id that names no room is ignored (the player is not frozen by it).
    if (index < 0 || size_t(index) >= w.doc.R.size()) return;
    if (w.$p) w.$p->fz = true;
    const data::PropertyList& params = paramsIn.empty() ? defaultTransition() : paramsIn;
    Transition& t = w.trans;
    t.target = index;
    t.params = params;
    t.x = x, t.y = y;
    t.save = save;
    const int type = int(transNumber(params, 0, 0));
    const std::string colour = transColour(params);
    switch (type) {
    case 1:
        t.countdown = 0;
        break;
    case 2:
        w.effect = std::make_unique<SpinFx>(colour, transNumber(params, 2, 0));
        t.countdown = 35;
        break;
    case 3: {
        auto iris = std::make_unique<IrisFx>(colour);
        if (w.$p) {
            const View& v = *w.view;
            iris->centred = true;
            iris->cx = w.$p->x, iris->cy = w.$p->y;
            const double dx = (w.$p->x - v.cameraX) / v.s, dy = (w.$p->y - v.cameraY) / v.s;
            // Takes the player's largest distance to an edge, with 400 as the half size on both
            // axes, times a little over the square root of 2 so that the circle reaches the
            // corners. A player at the screen centre gives 1.42 * 400 = 568.
            iris->radius = std::floor(1.42 * std::max({400 + dx, 400 + dy, 400 - dx, 400 - dy}));
        }
        int steps = 0;
        // Runs the shrinking rule of IrisFx::move ahead of time to count the steps until the hole
        // closes; the two formulas must change together. The 8 added steps hold the full cover.
        for (double r = iris->radius; r > 0; ++steps) r = std::max(0.0, r - (10 + r / 32));
        t.countdown = steps + 8;
        w.effect = std::move(iris);
        break;
    }
    case 4:
        w.effect = std::make_unique<TilesFx>(colour);
        t.countdown = 40;
        break;
    // A plain wait with no overlay: here parameter 1 is the number of steps, not a colour, and 0
    // or a missing value means 25.
    case 5: {
        const double n = transNumber(params, 1, 0);
        t.countdown = n == 0 ? 25 : int(n);
        break;
    }
    default: {
        const double out = transNumber(params, 2, 0);
        // The fade itself takes 5 steps less than the countdown: by default it ends after 25 of 30
        // steps.
        t.countdown = int(out == 0 ? 25 : out) + 5;
        if (params.size() > 3 && params[3].isNumber() && params[3].number() != 0) t.fadeIn = int(params[3].number());
        flash(w, colour, 0, 1, t.countdown - 5);
    }
    }
    musicFadeCheck(w, index);
}

void stepTransition(World& w) {
    Transition& t = w.trans;
    // Keys are read only when no countdown runs and no effect is left, so a restart can't cut into
    // an iris that is still opening.
    if (t.countdown < 0 && !w.effect) {
        // Type 0 also stands for having no room record, which keeps the w._r->cR test below from
        // reading through null.
        const int type = w._r ? w._r->type : 0;
        if (CO(w) && w.keys.CP("r")) {
            if (w.coop.server) lR(w, true);
        } else if (type != 0 && w.keys.P("f2")) {
            if (w.$p) w.$p->fz = true;
            flash(w, "#000", 0, 1, 40);
            // The flash takes 40 steps, so ten more pass before stM 3 makes performTransition save
            // and restart in room index 0.
            t.countdown = 50;
            t.target = 0;
            t.x = t.y = 0;
            t.params = defaultTransition();
            w.stM = 3;
            musicFadeCheck(w, 0);
        } else if (type != 0 && w._r->cR && keyP(w, kRetryAction)) {
            retry(w);
        }
    }
    // A countdown set to 0 is performed on the next call, while one of n takes n calls to reach 0
    // and is performed on the call after that.
    if (t.countdown == 0) performTransition(w);
    else if (t.countdown > 0) {
        --t.countdown;
        // The volume follows the countdown just lowered: with musicFade 50 and 25 steps left it is
        // half the set volume, and it reaches 0 together with the countdown.
        if (t.musicFade) w.port.musicVolume(t.countdown / double(t.musicFade) * musicVolume(w));
    }
}

void moveEffect(World& w) {
    if (w.effect && w.effect->move()) {
        w.effect.reset();
        w.overlayClear = true;
    }
}

}  // namespace ztr
