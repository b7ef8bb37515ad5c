/*
 * Moves the player through a frame in three linked steps. inputStep turns keys and touched zones
 * into speeds and lists what may carry the player, moveStep applies those speeds and settles
 * against solids and platforms, and colliStep handles room edges, deaths, warps and signs. Speeds
 * are kept in a frame where v points along gravity: h_ and v_ are the player's own, ph_ and pv_
 * what is added from outside, ah_ a push that fades. toWorld and toPlayer convert at each border
 * with world coordinates. hits_ is one scratch list shared by several methods, so its contents
 * last only until the next of them refills it.
 */
#include "objects/player.h"

#include <cmath>

#include "base/dmath.h"
#include "base/numbers.h"
#include "objects/collision.h"
#include "objects/kind_touch.h"

namespace ztr {

namespace {

using CC = CollisionClasses;

// Pose table: frames of the pose and steps per frame.
constexpr int kPoseFrames[kPoses] = {4, 4, 2, 2, 2, 2};
constexpr double kPosePeriod[kPoses] = {5, 2, 5, 5, 2, 5};

// Zero and NaN come back unchanged, so a NaN input is not turned into a direction.
double sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : v; }

// Components this small are rounding left-overs of a carry.
double flush(double v) { return std::fabs(v) < 1e-12 ? 0 : v; }

// Gives -1 for anything that is not a built-in object, which matches no kind number but does pass
// a test such as "kind != 17".
int kindOf(Collider* c) {
    GameObject* g = c->asGameObject();
    BuiltinObject* b = g ? g->asBuiltin() : nullptr;
    return b ? b->obj : -1;
}

// The collider must belong to a game object, as there is no null check here.
GameObject& objectOf(Collider* c) { return *c->asGameObject(); }

}  // namespace

Player::Player(PlayerHost& host, Collisions& col, double px, double py)
    : BuiltinObject(0, px, py, 7), host_(host), col_(col) {
    // The reserves only avoid early reallocation; more hits than this still fit.
    hits_.reserve(16);
    hits2_.reserve(16);
    meetMov.reserve(8);
}

// ---- frame and box

void Player::chooseFrame() {
    // Any direction other than 90, 0 and 180 falls into frame 0, where gravity points down the
    // screen and the player's axes equal the world's.
    frame_ = gd == 90 ? 1 : gd == 0 ? 2 : gd == 180 ? 3 : 0;
}

// Positive v is along gravity. In frame 1 gravity points up, so v = 3 becomes wy = -3 while h
// stays world x; frames 2 and 3 swap the axes.
void Player::toWorld(double h, double v, double& wx, double& wy) const {
    switch (frame_) {
        case 1: wx = h, wy = -v; break;
        case 2: wx = v, wy = -h; break;
        case 3: wx = -v, wy = h; break;
        default: wx = h, wy = v; break;
    }
}

// The exact inverse of toWorld, case by case; a change to one needs the matching change in the
// other.
void Player::toPlayer(double wx, double wy, double& h, double& v) const {
    switch (frame_) {
        case 1: h = wx, v = -wy; break;
        case 2: h = -wy, v = wx; break;
        case 3: h = wy, v = -wx; break;
        default: h = wx, v = wy; break;
    }
}

// Standing, the box reaches 12 toward the head and 9 toward the feet, so it is 11 by 21 at scale
// 1. In frames 2 and 3 the player lies sideways, hence scy scales the world width and _scx the
// height. With dk set, the box is 2 by 2 in every frame.
void Player::offsets() {
    const double sx = _scx, sy = scy;
    if (dk != 0) {
        bl_ = -sx, br_ = sx, bt_ = -sy, bb_ = sy;
    } else {
        switch (frame_) {
            case 1: bl_ = -5 * sx, br_ = 6 * sx, bt_ = -9 * sy, bb_ = 12 * sy; break;
            case 2: bl_ = -12 * sy, br_ = 9 * sy, bt_ = -6 * sx, bb_ = 5 * sx; break;
            case 3: bl_ = -9 * sy, br_ = 12 * sy, bt_ = -5 * sx, bb_ = 6 * sx; break;
            default: bl_ = -5 * sx, br_ = 6 * sx, bt_ = -12 * sy, bb_ = 9 * sy; break;
        }
    }
    setSize(br_ - bl_, bb_ - bt_);
}

// V keeps the exact corners and B the rounded edges: at x = 100.4 and scale 1 the left edge is
// 95.4 in V and 95 in B. It must run after x, y or the offsets are written directly, or later
// tests use the old place.
void Player::box() {
    const double L = x + bl_, T = y + bt_, R = x + br_, Bt = y + bb_;
    V = {L, T, R, T, L, Bt, R, Bt};
    BV = {0, 1, 6, 7};
    B = {roundHalfUp(L), roundHalfUp(T), roundHalfUp(R), roundHalfUp(Bt)};
    calc = true;
}

void Player::setX(double v) {
    BuiltinObject::setX(v);
    box();
}

void Player::setY(double v) {
    BuiltinObject::setY(v);
    box();
}

void Player::shift(double h, double v) {
    double dx, dy;
    toWorld(h, v, dx, dy);
    Bm(dx, dy);
}

// ---- life

void Player::begin(bool startOffset) {
    // The start shift comes first, so that xs and ys record the shifted position.
    if (startOffset) shiftStart(gd, x, y);
    xs = x, ys = y;
    chooseFrame();
    // The box uses the size of scx without its facing sign, and 1 when scx is zero or NaN.
    _scx = std::fabs(scx) > 0 ? std::fabs(scx) : 1;
    offsets();
    box();
    uPP();
    dj = jp;
    ng = og;
    drawn_ = {frame(), pose, x, y, scx, scy, gd};
    publish();
}

void Player::init() {
    if (dk != 0) return;
    box();
    if (!touching(CC::kSolid)) return;
    eject({roundHalfUp(x - 0.5), roundHalfUp(y - 0.5), roundHalfUp(x + 0.5), roundHalfUp(y + 0.5)});
}

// ---- input step

void Player::inputStep() {
    // What moveStep left here is dropped even when the player is frozen.
    ph_ = pv_ = 0;
    if (fz) return;
    box();
    // Zones.
    if (Collider* z = touching(CC::kHighGravity)) grav = objectOf(z).ag;
    else if (Collider* z2 = touching(CC::kLowGravity)) grav = objectOf(z2).ag;
    else grav = kGrav;
    // Slow wins over fast where zones overlap, as high gravity wins over low above. The defaults
    // come back on the first frame outside.
    if (Collider* z = touching(CC::kSlow)) mS = objectOf(z).as;
    else if (Collider* z2 = touching(CC::kFast)) mS = objectOf(z2).as;
    else mS = kMoveSpd;
    // Walk input: right wins over left.
    double s = C(pkey::R) ? 1 : C(pkey::L) ? -1 : 0;
    // With invertLR at -1 the keys are mirrored here once, so everything below works with the
    // resulting direction.
    s *= invertLR;
    const bool jumpPressed = P(pkey::J);
    // Ladder.
    if (touching(CC::kLadder)) {
        // Down wins over up. Touching a ladder is not enough to hold it: oLD is set by the first
        // up or down key and then stays set without one.
        const double c = C(pkey::D) ? 1 : C(pkey::U) ? -1 : 0;
        if (c != 0) oLD = true;
        if (oLD) {
            setPose(Pose::climb);
            dj = jp;
            if (s != 0) {
                face(s);
                host_.raise(int(3 + s));
            }
            h_ = mS * s;
            v_ = mS * c;
            // The raised numbers follow the direction: 5 for up and 7 for down here, 2 for left
            // and 4 for right above.
            if (c != 0) host_.raise(int(6 + c));
            grav = 0;
            if (!jumpPressed) {
                shootStep();
                return;
            }
            // A jump press lets go and continues into the rest of the step, where the dj refilled
            // above can allow a jump in the air.
            oLD = false;
            grav = kGrav;
            v_ = 0;
        }
    } else if (oLD) {
        // Leaving the ladder's area ends the climb and clears v_, so climbing speed is not carried
        // on. Default gravity replaces a zone's for this frame.
        oLD = false;
        grav = kGrav;
        v_ = 0;
    }
    // Rope.
    GameObject* held = host_.live(oR);
    if (Collider* rc = touching(CC::kRope)) {
        GameObject& r = objectOf(rc);
        // meetRope remembers the last rope caught, so a player who jumps off does not catch it
        // again at once; it is cleared only when no rope is touched.
        if (!held && r.handle() != meetRope) {
            const double d = std::trunc(std::sqrt((x - r.x) * (x - r.x) + (y - r.y) * (y - r.y)));
            if (d >= 0 && d <= r.h) {
                oR = meetRope = r.handle();
                held = &r;
                RL = d;
            }
        }
        if (held) {
            setPose(Pose::climb);
            dj = jp;
            if (s != 0) face(s);
            grav = 0;
            h_ = v_ = 0;
            const double c = C(pkey::D) ? 1 : C(pkey::U) ? -1 : 0;
            // Climbing changes the distance from the rope's origin. Going below 0 or past the
            // rope's length h lets go, just as a jump press does.
            RL += mS * c;
            if (c != 0) host_.raise(int(6 + c));
            if (!jumpPressed && RL >= 0 && RL <= held->h) {
                shootStep();
                return;
            }
            oR = Handle{};
            grav = kGrav;
            ph_ = pv_ = 0;
        }
    } else {
        meetRope = Handle{};
        if (held) {
            oR = Handle{};
            grav = kGrav;
            ph_ = pv_ = 0;
        }
    }
    // Ground, vine, ice.
    Collider* g = at(0, 1, CC::kSolid);
    // w is the direction away from a vine at the player's side, or 0 for none. Vines are looked
    // for only without ground below.
    double w = 0;
    if (!g) {
        Collider* t = at(-1, 0, CC::kVine);
        if (!t) t = at(1, 0, CC::kVine);
        if (t) {
            // With gravity down (gd 270), a vine at angle 0 gives q = 0 and w = -1, and one at 180
            // gives w = 1; other angles are ignored. With gd 90 the same angle 0 gives q = 180,
            // and the flip below brings w back to -1, because h is world x in both frames.
            const double q = std::fmod(t->ang - gd + 270, 360);
            w = q == 0 ? -1 : q == 180 ? 1 : 0;
            if (w != 0) {
                uCO(*t);
                if (gd == 90) w = -w;
            }
        }
    }
    Collider* ice = at(0, 1, CC::kSlippery);
    const SlipperyRecord* slip =
        ice ? static_cast<const SlipperyRecord*>(objectOf(ice).asBuiltin()->kindRec) : nullptr;
    const double fra = slip ? slip->fra : SlipperyRecord{}.fra, frd = slip ? slip->frd : SlipperyRecord{}.frd;
    // Walking.
    if (s != 0 && s != w) {
        // If s equals w neither branch runs, so h_ and the pose are left to the vine section
        // below.
        if (w == 0) face(s);
        if (ice) {
            const double T = mS * s, a = fra * mS;
            // Within one step of the target the speed snaps to it, which keeps it from swinging
            // around it: with mS 3 and fra 0.2 the step is 0.6, so 2.5 becomes 3.
            if (std::fabs(h_ - T) < a) h_ = T;
            if (h_ < T) h_ += a;
            else if (h_ > T) h_ -= a;
        } else {
            h_ = mS * s;
        }
        setPose(Pose::run);
        host_.raise(int(3 + s));
    } else if (s == 0) {
        if (ice) {
            const double a = frd * mS;
            if (std::fabs(h_) < a) h_ = 0;
            if (h_ < 0) h_ += a;
            else if (h_ > 0) h_ -= a;
        } else {
            h_ = 0;
        }
        setPose(Pose::idle);
    }
    // Nudges.
    if (ad != 0 && g) {
        // Off ice h_ is set anew every frame, so a nudge lasts one frame.
        if (P(pkey::a)) h_ -= 1;
        if (P(pkey::d)) h_ += 1;
    }
    // The cap comes before moveStep adds grav, so the speed actually moved by can be above it by
    // one frame of gravity.
    if (v_ > kMaxVspd) v_ = kMaxVspd;
    // Conveyors.
    Collider* k = at(0, 1, CC::kConveyor);
    if (!k) k = at(0, 1, CC::kConveyorBack);
    double t = 0;
    if (k) {
        const GameObject& belt = objectOf(k);
        // A mirrored belt runs the other way, and kind 20 is reversed once more.
        t = belt.csp * sign(belt.scx);
        if (t != 0 && kindOf(k) == 20) t = -t;
    }
    if (k && t != 0) {
        const GameObject& belt = objectOf(k);
        // t is not 0 here, so csp is not 0 either and the division is defined. The ratio turns the
        // belt's speed in each axis into its gain per frame.
        const double q = std::fabs(belt.csa / belt.csp);
        double e, f;
        toPlayer(t * dm::cosDeg(belt.ang), -t * dm::sinDeg(belt.ang), e, f);
        // A limit of 0 means none.
        const double le = q * e, lf = q * f;
        // csd climbs toward the belt's speed and never passes it: with csp 2 and csa 0.2 on a
        // level belt, e is 2 and csd grows by 0.2 a frame. The mirrored branch needs jsMax, as
        // both values are negative.
        if (e > 0) {
            if (csd < e) csd += le == 0 ? e - csd : jsMin(e - csd, le);
            else csd = e;
        } else if (e < 0) {
            if (csd > e) csd += le == 0 ? e - csd : jsMax(e - csd, le);
            else csd = e;
        }
        h_ += csd;
        // The part along gravity goes straight into v_, and only while v_ has not yet reached the
        // belt's speed that way.
        if (f > 0 && v_ < f) v_ += lf == 0 ? f - v_ : jsMin(f - v_, lf);
        else if (f < 0 && v_ > f) v_ += lf == 0 ? f - v_ : jsMax(f - v_, lf);
    } else if (!k) {
        // A belt with speed 0 does not come here, so csd is kept while standing on one.
        csd = 0;
    }
    // Platforms and poses in the air.
    if (oP && !at(0, 4, CC::kPlatform)) oP = false;
    // oP outlasts small gaps, since it is dropped only when no platform lies within 4 pixels
    // below; that avoids a fall pose on a moving platform.
    if (!oP && !g) setPose(v_ < 0 ? Pose::jump : Pose::fall);
    shootStep();
    // Water and jumps.
    hits_.clear();
    all(CC::kWater, hits_);
    bool groundWater = false, airWater = false, refillWater = false;
    for (Collider* c : hits_) {
        const int kind = kindOf(c);
        // Kind 16 lets a jump count as one from the ground, every kind except 17 allows air jumps
        // that need no dj, and kind 49 also refills dj.
        if (kind == 16) groundWater = true;
        if (kind != 17) airWater = true;
        if (kind == 49) refillWater = true;
    }
    if (jp != 0 && jumpPressed) {
        if (g || oP || at(0, 1, CC::kPlatform) || groundWater) {
            // With J1 off, a press on the ground does nothing; it does not turn into an air jump.
            if (J1) {
                host_.raise(0);
                v_ = kJump1;
                dj = jp;
                setPose(Pose::jump);
                host_.sound("jp");
            }
        } else if (dj > 1 || airWater || dj == -1) {
            host_.raise(1);
            v_ = kJump2;
            // With jp 2 a ground jump leaves dj at 2, one air jump takes it to 1, and the next
            // press fails. A dj of -1 is never spent, so it allows any number.
            if (dj > 1) dj -= 1;
            setPose(Pose::jump);
            host_.sound("jp", 2);
        }
    }
    if (JR && v_ < 0 && R(pkey::J)) v_ *= kRelease;
    if (!hits_.empty()) {
        // This runs after the jumps and limits only falling speed, so a jump in water keeps its
        // full rise.
        if (v_ > kWaterFall) v_ = kWaterFall;
        if (refillWater) dj = jp;
    }
    // Vine slide and wall jump.
    if (w != 0) {
        // The slide speed replaces v_ whatever the code above made of it, including an air jump.
        v_ = kVineSlide;
        setPose(Pose::slide);
        face(w);
        const double p = (P(pkey::R) ? 1 : P(pkey::L) ? -1 : 0) * invertLR;
        // Only a new press away from the vine leaves it; a held key does not. Staying returns
        // early, so the carriers must be cleared here.
        if (p != w) {
            meetMov.clear();
            return;
        }
        // Leaving with jump held is a wall jump, and without it a plain drop at walking speed.
        if (C(pkey::J)) {
            setPose(Pose::jump);
            v_ = kWallJumpV;
            h_ = kWallJumpH * w;
            host_.sound("wj");
            host_.raise(3);
        } else {
            setPose(Pose::fall);
            h_ = mS * w;
        }
        host_.raise(int(3 + w));
    }
    // Carriers: solids, then platforms, two pixels below.
    meetMov.clear();
    hits_.clear();
    allAt(0, 2, CC::kSolid, hits_);
    allAt(0, 2, CC::kPlatform, hits_);
    // Handles are stored because moveStep looks each one up again and skips those no longer live.
    for (Collider* c : hits_) meetMov.push_back(objectOf(c).handle());
}

void Player::shootStep() {
    if (shoot == 0 && (P(pkey::z) || (cs != 0 && C(pkey::z)))) {
        host_.raise(6);
        // The countdown below already runs on the frame of the shot, so a cooldown of 8 allows the
        // next shot exactly 8 frames later.
        shoot = kShotCooldown;
        host_.sound("st");
        BulletSpawn b;
        b.x = x, b.y = y;
        const double f = sign(scx);
        // Bullet speeds are in world axes. With gravity to the right or left, walking runs along
        // y, so the shot uses v instead of h.
        if (gd == 0) b.v = -kBulletSpeed * f;
        else if (gd == 180) b.v = kBulletSpeed * f;
        else b.h = kBulletSpeed * f;
        b.face = gd == 90 ? -f : f;
        b.turn = gd + 90;
        host_.shoot(b);
    }
    if (shoot > 0) shoot -= 1;
    pushBlock();
}

void Player::pushBlock() {
    if (h_ == 0) return;
    Collider* bc = at(h_, 0, CC::kPushable);
    // outO holds the classes the block collides with. Without them neither its support nor its
    // path can be tested, so it stays put.
    if (!bc || !bc->out || bc->out->outO.empty()) return;
    GameObject& b = objectOf(bc);
    const double n = std::sqrt(b.hacc * b.hacc + b.vacc * b.vacc);
    const double gx = n == 0 ? 0 : b.hacc / n, gy = n == 0 ? 0 : b.vacc / n;
    double px, py;
    toWorld(h_, 0, px, py);
    // The sign tells which side of the block's gravity the push goes to. With gravity (0, 1) and
    // px = 3, q is 3 and the unit step is (1, 0); px = -3 gives (-1, 0). A push along gravity, or
    // a block without gravity, gives 0 and no move.
    const double q = gy * px - gx * py;
    if (q == 0 || std::isnan(q)) return;
    const double ux = q < 0 ? -gy : gy, uy = q < 0 ? gx : -gx;
    const auto touchesAny = [&](double dx, double dy) {
        for (uint16_t cls : b.out->outO)
            if (b.mxy(col_, dx, dy, cls)) return true;
        return false;
    };
    bool rests = false;
    for (uint16_t cls : b.out->outO)
        if (b.mxy(col_, gx, gy, cls)) {
            rests = true;
            break;
        }
    // The block must rest on something and have its first pixel free. The second pixel is tested
    // separately, so a block one pixel from a wall still closes the gap.
    if (!rests || touchesAny(ux, uy)) return;
    uCO(b);
    const bool twice = !touchesAny(2 * ux, 2 * uy);
    host_.push(b, twice ? 2 * ux : ux, twice ? 2 * uy : uy);
}

// ---- movement step

void Player::moveStep() {
    // This countdown and the fade below run even while the player is frozen.
    if (inv > 0) {
        inv -= 1;
        markRedraw();
    }
    if (alT > 0) {
        alT -= 1;
        al += alD;
        markRedraw();
    }
    if (fz) return;
    const int pi = int(pose);
    // A pose of 4 frames at 5 steps each advances by 0.2 and starts over after 20 steps.
    ind = std::fmod(ind + 1 / kPosePeriod[pi], kPoseFrames[pi]);
    // The rope pulls toward its point at RL.
    if (GameObject* r = host_.live(oR)) {
        // At angle 0 the rope hangs straight down, so the target is RL below its origin.
        const double tx = r->x + RL * dm::sinDeg(r->ang), ty = r->y + RL * dm::cosDeg(r->ang);
        double h, v;
        toPlayer(tx - x, ty - y, h, v);
        ph_ += h, pv_ += v;
    }
    // Carried by whatever moved least along gravity (the earliest on ties).
    bool carried = false;
    double ch = 0, cv = 0;
    for (Handle hd : meetMov) {
        GameObject* o = host_.live(hd);
        if (!o) continue;
        double h, v;
        toPlayer(o->x - o->xp, o->y - o->yp, h, v);
        // Least along gravity means most against it: of carriers moving -2 and 1 the first is
        // followed, so a rising one lifts the player. The strict comparison keeps solids ahead of
        // platforms on ties.
        if (!carried || v < cv) ch = h, cv = v, carried = true;
    }
    if (carried) ph_ += ch, pv_ += cv;
    if (ah_ > 0) ah_ = jsMax(0, ah_ - fric);
    else if (ah_ < 0) ah_ = jsMin(0, ah_ + fric);
    // Called before the speeds are summed, so any change it makes to them counts in this frame's
    // move.
    host_.movePlayer(*this);
    h_ += ah_;
    v_ += grav;
    const double mh = h_ + ph_, mv = v_ + pv_;
    const double x0 = x, y0 = y;
    if (mh != 0 || mv != 0) shift(mh, mv);
    resolveSolids(mh, mv);
    landOnPlatforms();
    if (GameObject* r = host_.live(oR)) {
        const double d = std::sqrt((x - r->x) * (x - r->x) + (y - r->y) * (y - r->y));
        // Smaller differences are ignored, so rounding does not make the player creep along the
        // rope.
        if (std::fabs(d - RL) >= 0.5) RL = d;
    }
    double h, v;
    toPlayer(x - x0, y - y0, h, v);
    // What is kept is the real displacement beyond the player's own speed: moving 5 with h_ at 3
    // leaves ph_ at 2.
    ph_ = flush(h - h_);
    pv_ = flush(v - v_);
    publish();
}

void Player::resolveSolids(double mh, double mv) {
    hits_.clear();
    all(CC::kSolid, hits_);
    if (hits_.empty()) return;
    double wx, wy;
    toWorld(mh, mv, wx, wy);
    // The largest moves into solids to the right, left, down and up, in world axes and relative to
    // each solid.
    double P = 0, Q = 0, Dn = 0, U = 0;
    for (Collider* e : hits_) {
        const Box& eb = e->B;
        const Box& ep = e->Bp;
        // A solid that was fully to the right and now overlaps counts its own motion too: moving 4
        // right while it comes 1 left gives P = 5. When the boxes already overlapped on this axis,
        // the relative move itself is used.
        if (Bp[2] <= ep[0] && B[2] > eb[0]) P = jsMax(P, wx - (eb[0] - ep[0]));
        else if (Bp[0] >= ep[2] && B[0] < eb[2]) Q = jsMin(Q, wx - (eb[2] - ep[2]));
        else {
            const double z = wx - (e->x - e->xp);
            if (z < 0) Q = jsMin(Q, z);
            if (z > 0) P = jsMax(P, z);
        }
        if (Bp[3] <= ep[1] && B[3] > eb[1]) Dn = jsMax(Dn, wy - (eb[1] - ep[1]));
        else if (Bp[1] >= ep[3] && B[1] < eb[3]) U = jsMin(U, wy - (eb[3] - ep[3]));
        else {
            const double z = wy - (e->y - e->yp);
            if (z < 0) U = jsMin(U, z);
            if (z > 0) Dn = jsMax(Dn, z);
        }
        uCO(*e);
    }
    double ch, cv;
    // Right wins over left and down over up when both are set. Stepping back by the full relative
    // move comes first, as the pixel search needs a free start.
    toPlayer(P != 0 ? P : Q, Dn != 0 ? Dn : U, ch, cv);
    if (ch == 0 && cv == 0) return;
    shift(-ch, -cv);
    // Then forward again pixel by pixel, as far as the solids let it.
    if (ch != 0 && at(ch, 0, CC::kSolid)) {
        const double sg = sign(ch), n = std::fabs(ch);
        // The loop stops one pixel short of contact, or after the blocked distance rounded up, so
        // 2.5 allows at most 3 steps.
        for (double i = 0; i < n && !at(sg, 0, CC::kSolid); ++i) shift(sg, 0);
        ah_ = 0, h_ = 0, ch = 0;
    }
    if (cv != 0 && at(0, cv, CC::kSolid)) {
        const double sg = sign(cv), n = std::fabs(cv);
        for (double i = 0; i < n && !at(0, sg, CC::kSolid); ++i) shift(0, sg);
        if (cv > 0) {
            dj = jp;
            v_ = 0;
        } else {
            // A ceiling moving down keeps pushing it down; any other stops the rise.
            v_ = v_ - cv;
            // With v_ at -5 and no carry, a still ceiling gives cv = -5 and v_ = 0, while one
            // sinking by 2 gives cv = -7 and v_ = 2.
            if (v_ < 1e-12) v_ = 0;
        }
        cv = 0;
    }
    // Each axis can be free alone while the diagonal is blocked, as at a corner; then the sideways
    // part is given up and the vertical one kept.
    if ((ch != 0 || cv != 0) && at(ch, cv, CC::kSolid)) ah_ = 0, h_ = 0, ch = 0;
    if (ch != 0 || cv != 0) shift(ch, cv);
}

void Player::landOnPlatforms() {
    hits2_.clear();
    all(CC::kPlatform, hits2_);
    for (size_t i = hits2_.size(); i-- > 0;) {
        Collider* pc = hits2_[i];
        GameObject& p = objectOf(pc);
        uCO(p);
        // pfs 1 never catches the player and pfs 2 does so from any right angle; other values need
        // the platform to lie across gravity, such as angle 0 or 180 with gravity down.
        if (!p.rightAngled() || p.pfs == 1) continue;
        if (p.pfs != 2 && std::fmod(p.ang, 180) != std::fmod(gd + 90, 180)) continue;
        double edge, rel, prev, gap, carry;
        bool near;
        switch (frame_) {
            case 1:
                edge = p.B[3], rel = -v_ - p.v_, prev = roundHalfUp(y + bt_ - rel), gap = y + bt_ - edge;
                near = y - rel / 2 >= edge || prev >= edge;
                carry = p.v_ < 0 ? -p.v_ : 0;
                break;
            case 2:
                edge = p.B[0], rel = v_ - p.h_, prev = roundHalfUp(x + br_ - rel), gap = edge - (x + br_);
                near = x - rel / 2 <= edge || prev <= edge;
                carry = p.h_ > 0 ? p.h_ : 0;
                break;
            case 3:
                edge = p.B[2], rel = -v_ - p.h_, prev = roundHalfUp(x + bl_ - rel), gap = x + bl_ - edge;
                near = x - rel / 2 >= edge || prev >= edge;
                carry = p.h_ < 0 ? -p.h_ : 0;
                break;
            default:
                // All four cases follow this pattern. With y = 100, feet at 109, edge 105 and rel
                // 6, the feet were at 103 before, above the edge, so the player lands and gap is
                // -4. carry keeps a sinking platform's speed so that the player stays on it.
                edge = p.B[1], rel = v_ - p.v_, prev = roundHalfUp(y + bb_ - rel), gap = edge - (y + bb_);
                near = y - rel / 2 <= edge || prev <= edge;
                carry = p.v_ > 0 ? p.v_ : 0;
                break;
        }
        // A landing that would press the player into a solid is refused, and the next platform is
        // tried.
        if (!near || at(0, gap, CC::kSolid)) continue;
        shift(0, gap);
        v_ = carry;
        oP = true;
        dj = jp;
        return;
    }
}

// ---- collision step

void Player::outside() {
    // Limits apply to the position, not the box. A wrap adds or takes one room size: in an 800
    // wide room -3 becomes 797 and 800 becomes 0.
    const double W = room.w, H = room.h;
    const auto wrapX = [&] {
        if (x < 0) x += W;
        else if (x >= W) x -= W;
    };
    const auto wrapY = [&] {
        if (y < 0) y += H;
        else if (y >= H) y -= H;
    };
    switch (room.outside) {
        case 0: return;
        case 3: wrapX(); wrapY(); box(); return;
        case 4:
            wrapX();
            box();
            publish();
            if (y < 0 || y >= H) kill(0);
            return;
        case 5:
            wrapY();
            box();
            publish();
            if (x < 0 || x >= W) kill(0);
            return;
        default:
            if (x < 0 || y < 0 || x >= W || y >= H) kill(0);
            return;
    }
}

void Player::colliStep() {
    if (fz) return;
    outside();
    // outside may have just killed the player, and nothing below may run after that.
    if (_des) return;
    box();
    publish();
    // A player still inside a solid is crushed. Damage 0 makes this death ignore inv and eKl.
    if (touching(CC::kSolid)) {
        kill(0);
        return;
    }
    // kill is true only for a death, so a hit that is survived goes on with the rest of the step.
    if (eKl != 0 && touching(CC::kKiller) && kill()) return;
    if (eKl != 0 && touching(CC::kBarrage) && kill()) return;
    if (og != -1) {
        if (touching(CC::kAirGauge)) {
            // With og 2 the count goes 1, 0, -1, so the third frame in the zone hits. Surviving
            // it, or having eKl at 0, starts the count again.
            ng -= 1;
            if (ng < 0) {
                if (eKl != 0 && kill()) return;
                ng = og;
            }
            gaugeShown = true;
            markRedraw();
        } else {
            ng = og;
            gaugeShown = false;
        }
    }
    ss = true;
    const int mode = room.saveMode;
    if (((mode & 4) && eK && host_.pressed(pkey::z)) || ((mode & 1) && P(pkey::s)))
        if (Collider* sp = touching(CC::kSavePoint)) host_.activateSavePoint(objectOf(sp));
    if (Collider* wc = touching(CC::kWarp)) {
        GameObject& wp = objectOf(wc);
        const auto* rec = static_cast<const WarpRecord*>(wp.asBuiltin()->kindRec);
        const WarpRecord fallback;
        const WarpRecord& r = rec ? *rec : fallback;
        // Type 1 measures from the warp and type 2 from the player; other types are absolute. A wx
        // of 32 with type 1 and the warp at 100 leads to 132.
        const double tx = r.wx + (r.wxt == 1 ? wp.x : r.wxt == 2 ? x : 0);
        const double ty = r.wy + (r.wyt == 1 ? wp.y : r.wyt == 2 ? y : 0);
        host_.warp(wp, tx, ty);
    }
    if (P(pkey::U)) {
        if (Collider* bc = touching(CC::kSign)) {
            GameObject& b = objectOf(bc);
            board = b.handle();
            host_.showBoard(b);
        } else if (host_.live(board)) {
            // Pressing up away from a sign closes the board that is still open.
            host_.closeBoard();
            board = Handle{};
        } else {
            board = Handle{};
        }
    }
    if (GameObject* b = host_.live(board)) {
        if (P(pkey::D) || !meetOXY(0, 0, *b)) {
            host_.closeBoard();
            board = Handle{};
        }
    }
    const DrawState now{frame(), pose, x, y, scx, scy, gd};
    if (!(now == drawn_)) {
        drawn_ = now;
        if (layerUpd) *layerUpd = true;
    }
    uPP();
}

// ---- damage

bool Player::kill(double damage) {
    if (_des) return false;
    // A damage of 0 is an unconditional death; other amounts are refused while inv runs or when mh
    // is 0.
    if (damage != 0 && (inv > 0 || mh == 0)) return false;
    host_.sound("dth");
    host_.raise(9);
    if (damage != 0) {
        nh -= damage;
        if (nh > 0) {
            // A survived hit has already played the sound and raised 9; it returns false and
            // starts the protected time.
            inv = hpt;
            return false;
        }
    }
    host_.died();
    die();
    return true;
}

void Player::die() {
    destroy();
    if (layerUpd) *layerUpd = true;
    host_.gone();
}

// ---- ejection and the changes scripts make

void Player::eject(const Box& before) {
    hits_.clear();
    all(CC::kSolid, hits_);
    if (hits_.empty()) return;
    const double L0 = before[0], T0 = before[1], R0 = before[2], D0 = before[3];
    const auto bitsOf = [&](const Collider& e) {
        int b = 0;
        // A bit is set when a solid's near edge lies in the strip the box gained on that side.
        // With the right edge grown from 106 to 109, a solid starting at 107 sets bit 8.
        if (B[2] > R0 && R0 <= e.B[0] && e.B[0] < B[2]) b |= 8;
        if (B[0] < L0 && B[0] < e.B[2] && e.B[2] <= L0) b |= 4;
        if (B[3] > D0 && D0 <= e.B[1] && e.B[1] < B[3]) b |= 2;
        if (B[1] < T0 && B[1] < e.B[3] && e.B[3] <= T0) b |= 1;
        return b;
    };
    int all = 0, single = 0;
    for (Collider* e : hits_) {
        const int b = bitsOf(*e);
        all |= b;
        // One bit names a clear side, while two mean a corner. Clear sides then strike out their
        // opposites, and whatever only corners asked for is left in corner.
        if (b == 1 || b == 2 || b == 4 || b == 8) single |= b;
    }
    if (single & 8) all &= ~4;
    if (single & 4) all &= ~8;
    if (single & 2) all &= ~1;
    if (single & 1) all &= ~2;
    single &= all;
    const int corner = all ^ single;
    const auto shiftFor = [&](int bits, double& sx, double& sy) {
        sx = (bits & 8) ? R0 - B[2] : (bits & 4) ? L0 - B[0] : 0;
        sy = (bits & 2) ? D0 - B[3] : (bits & 1) ? T0 - B[1] : 0;
    };
    // World moves converted to the player frame and back are the same move: shift by world.
    double dx = 0, dy = 0;
    if (single != 0) {
        shiftFor(single, dx, dy);
        Bm(dx, dy);
    }
    // The clear shift often frees the corners as well, so their shift is made only if some of the
    // first hits still overlap.
    if (corner != 0 && meetObjXY(0, 0, hits_)) {
        double cx, cy;
        shiftFor(corner, cx, cy);
        Bm(cx, cy);
        dx += cx, dy += cy;
    }
    // Back toward where it started while that frees it.
    while (dx != 0 && !meetObjXY(-sign(dx), 0, hits_)) {
        Bm(-sign(dx), 0);
        dx -= sign(dx);
    }
    while (dy != 0 && !meetObjXY(0, -sign(dy), hits_)) {
        Bm(0, -sign(dy));
        dy -= sign(dy);
    }
    // This test covers all solids, not just the first hits: if the new place is inside another
    // one, the rest of the shift is undone.
    if (touching(CC::kSolid)) Bm(-dx, -dy);
    publish();
}

void Player::setGrav(double d) {
    if (d == gd) return;
    v_ = 0;
    ah_ = 0;
    const Box before = B;
    const bool reversal = std::fmod(d, 180) == std::fmod(gd, 180);
    if (reversal) {
        // The box keeps its pixels.
        if (d == 270) y += 3 * scy;
        else if (d == 90) y -= 3 * scy;
        else if (d == 0) x += 3 * scy;
        else if (d == 180) x -= 3 * scy;
        publish();
    }
    gd = d;
    chooseFrame();
    offsets();
    box();
    if (!reversal) eject(before);
}

void Player::setDk(bool on) {
    if ((dk != 0) == on) return;
    const Box before = B;
    dk = on ? 1 : 0;
    offsets();
    box();
    // Only leaving dk makes the box larger, so only then can it grow into a solid.
    if (!on) eject(before);
}

void Player::setSc(double sx, double sy) {
    if (sx == _scx && sy == scy) return;
    const Box before = B;
    const bool grew = sx > _scx || sy > scy;
    _scx = sx;
    // sx is a size without sign; the facing is kept in scx alone.
    scx = (scx < 0 ? -1 : 1) * sx;
    scy = sy;
    offsets();
    box();
    if (grew) eject(before);
}

void Player::sxy(double nx, double ny) {
    const double dx = nx - x, dy = ny - y;
    if (dx == 0 && dy == 0) return;
    // The previous position moves along, so landing tests see the same relative motion.
    x = xp + dx, y = yp + dy;
    box();
    uPP();
    x = nx, y = ny;
    box();
    m_ = true;
    publish();
}

void Player::sHd(bool hidden) {
    if (hd == hidden) return;
    hd = hidden;
    if (layerUpd) *layerUpd = true;
}

void Player::applyMove(double wx, double wy) {
    double h, v;
    toPlayer(wx, wy, h, v);
    // The sideways part goes into ah_ and fades by fric, while the part along gravity replaces v_
    // and is then subject to gravity.
    ah_ = h;
    v_ = v;
}

void Player::platMove(double dx, double dy) {
    double h, v;
    toPlayer(dx, dy, h, v);
    // Adds to the carry, so several calls in a frame sum up until inputStep clears it.
    ph_ += h, pv_ += v;
}

}  // namespace ztr
