#include "script/movement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/dmath.h"
#include "base/numbers.h"
#include "runtime/world.h"
#include "script/follow.h"

namespace ztr::script {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kRadPerDeg = std::numbers::pi / 180;

uint16_t bit(int slot) { return uint16_t(1u << unsigned(slot)); }

void stop(Mover& o) { o.spd = o.h_ = o.v_ = 0; }

// Moves o by (dx, dy) through its setters.
void shift(Mover& o, double dx, double dy) {
    o.setX(o.x + dx);
    o.setY(o.y + dy);
}

// Hands a Tween's value to its field.
void write(GameObject& o, Motion& m, TweenField f, double v) {
    switch (f) {
    case TweenField::scx: o.scxTo(v); break;
    case TweenField::scy: o.scyTo(v); break;
    case TweenField::ang: o.angTo(v); break;
    case TweenField::al:
        v = mM(v, 0, 1);  // an overshooting curve stays a valid opacity
        if (v != o.al) o.al = v, o.markRedraw();
        break;
    case TweenField::len:
        v = mM(v, 32, 800);
        if (v != o.len) o.len = v, o.beamToLength(), o.markRedraw();
        break;
    case TweenField::h_: o.setH(v); break;
    case TweenField::v_: o.setV(v); break;
    case TweenField::spd: o.setSpd(v); break;
    case TweenField::dir: o.setDir(v); break;
    case TweenField::rot: m.rot = v; break;
    }
}

// A group point has a velocity and the rotation field only: Tweens of the look never start on it.
void write(GroupPoint& o, Motion& m, TweenField f, double v) {
    switch (f) {
    case TweenField::h_: o.setH(v); break;
    case TweenField::v_: o.setV(v); break;
    case TweenField::spd: o.setSpd(v); break;
    case TweenField::dir: o.setDir(v); break;
    case TweenField::rot: m.rot = v; break;
    default: break;
    }
}

// 7: every Tween in the write order; done once none wrote a value on its way.
template <class T>
bool runTweens(T& o, Motion& m) {
    TweenTable& tc = m.tC;
    bool running = false;
    for (uint8_t k = 0; k < tc.n;) {
        Tween& t = tc.t[k];
        if (t.advance()) {
            write(o, m, tc.field[k], t.F());
            running = true;
            ++k;
        } else {
            write(o, m, tc.field[k], t.end());
            tc.remove(k);
        }
    }
    return !running;
}

// One axis: its phase advances and the velocity component `speed` trades last frame's change
// of the offset for this frame's.
double oscillateAxis(double speed, double& phase, double phaseStep, double amplitude, double& offset, double& change) {
    phase += phaseStep;
    const double t = amplitude * dm::sin(phase);
    const double d = t - offset;
    const double next = speed + d - change;
    change = d;
    offset = t;
    return next;
}

// 6: each axis with a phase step carries this frame's change of its sine offset in the
// velocity, and takes the previous frame's off again. Both axes go in one velocity write, so
// the direction is worked out once (setV never reads what setH changes).
bool oscillate(Mover& o, Motion& m) {
    const bool h = m.hSinSpd != 0, v = m.vSinSpd != 0;
    const double nh = h ? oscillateAxis(o.h_, m.hSin, m.hSinSpd, m.hSinA, m.addX, m.addH) : 0;
    const double nv = v ? oscillateAxis(o.v_, m.vSin, m.vSinSpd, m.vSinA, m.addY, m.addV) : 0;
    if (h && v) o.setHThenV(nh, nv);
    else if (h) o.setH(nh);
    else if (v) o.setV(nv);
    return false;
}

// 17: new random offsets around the moving base, h drawn before v.
bool jitter(World& w, Mover& o, Motion& m) {
    const double t = w.rng.rand(-m.hSinA, m.hSinA);
    const double u = w.rng.rand(-m.vSinA, m.vSinA);
    const double r = t - m.addX, s = u - m.addY;
    o.setHV(o.h_ + r - m.addH, o.v_ + s - m.addV);
    m.addX = t;
    m.addY = u;
    m.addH = r;
    m.addV = s;
    return false;
}

// 8: the chase speed lives in `spd`; a negative one flees, facing the target.
bool chase(World& w, GameObject& o, Motion& m) {
    if (m.yO.kind == FollowTarget::Kind::none) return false;
    double tx, ty;
    targetPosition(w, m.yO, tx, ty);
    const double dx = tx - o.x, dy = ty - o.y;
    const double L = dis(dx, dy);
    if (L == 0) {
        // Slot 0 lands it on the target with the velocity it has.
        o.setX(tx - o.h_);
        o.setY(ty - o.v_);
        return false;
    }
    const double s = o.spd;
    if (s > L) {
        o.setX(tx - s * dx / L);
        o.setY(ty - s * dy / L);
    }
    o.setDspd(dx, dy, s);
    if (s < 0) {
        o.dir.of(dx, dy);
        o.spd = s;  // read again next frame: it keeps fleeing
    }
    return false;
}

// 10: the velocity covers this frame's share of the eased progress; the last frame lands.
bool moveToStep(Mover& o, Motion& m) {
    MoveTo& p = m.pT;
    if (!p.p.advance()) {
        o.setX(p.tx);
        o.setY(p.ty);
        stop(o);
        return true;
    }
    const double q = p.p.F();
    const double d = q - p.done;
    p.done = q;
    o.setHV(p.dx * d, p.dy * d);
    return false;
}

// Step k of a path as its unit vector.
void unitOf(Path& p, uint32_t k) {
    const double dx = p.steps[2 * k], dy = p.steps[2 * k + 1];
    const double len = dis(dx, dy);
    p.ux = dx / len;
    p.uy = dy / len;
}

// A frame may pass many corners. Whole laps beyond this many in one frame are skipped in one
// go, so an enormous speed on a short loop costs a bounded walk.
constexpr uint32_t kLapsWalked = 16;

// 16: corners are turned inside the frame; slot 0 then adds the last partial step's velocity.
bool pathStep(Mover& o, Motion& m) {
    Path& p = m.pth;
    const double sp = o.spd;
    const uint32_t n = p.n;
    if (!(sp > 0) || n == 0) {  // also NaN: no progress could ever be made
        stop(o);
        return true;
    }
    double Px = p.px, Py = p.py, s = 1;
    double lapStart = s;
    uint32_t corners = 0;
    for (;;) {
        const double ax = p.ux * sp, ay = p.uy * sp;
        double ox = (p.ex - Px) / ax, oy = (p.ey - Py) / ay;
        if (ox != ox) ox = 0;
        if (oy != oy) oy = 0;
        const double t = std::max(ox, oy);
        if (t > s) {
            shift(o, Px - p.px + (s - 1) * ax, Py - p.py + (s - 1) * ay);
            o.setHV(ax, ay);
            p.px = Px + s * ax;
            p.py = Py + s * ay;
            return false;
        }
        if (++p.at >= n) {
            if (!p.loop) {
                stop(o);
                shift(o, p.ex - p.px, p.ey - p.py);
                p.px = p.ex;
                p.py = p.ey;
                return true;
            }
            p.at = 0;
        }
        Px = p.ex;
        Py = p.ey;
        s -= t;
        unitOf(p, p.at);
        p.ex += p.steps[2 * p.at];
        p.ey += p.steps[2 * p.at + 1];
        if (++corners % n != 0) continue;
        // A whole lap is behind: it must have used some of the frame (an infinite speed, or
        // one so large that a lap is below the frame's rounding, never would).
        const double lap = lapStart - s;
        if (!(lap > 0)) {
            stop(o);
            return true;
        }
        if (corners / n >= kLapsWalked) {
            const double laps = std::floor(s / lap);
            double lx = 0, ly = 0;
            for (uint32_t k = 0; k < n; ++k) lx += p.steps[2 * k], ly += p.steps[2 * k + 1];
            s -= laps * lap;
            Px += laps * lx, Py += laps * ly;
            p.ex += laps * lx, p.ey += laps * ly;
        }
        lapStart = s;
    }
}

// 18: the colour transition, one step a frame until no frames remain.
bool colourStep(GameObject& o) {
    if (!(o.hslT > 0) && !(o.rgbT > 0)) return true;
    o.markRedraw();
    o.colourStep();
    return false;
}

}  // namespace

bool TweenTable::running(TweenField f) const {
    return std::find(field.begin(), field.begin() + n, f) != field.begin() + n;
}

Tween& TweenTable::start(TweenField f) {
    const uint8_t k = uint8_t(std::find(field.begin(), field.begin() + n, f) - field.begin());
    if (k == n) field[n++] = f;
    return t[k];
}

void TweenTable::cancel(TweenField f) {
    const uint8_t k = uint8_t(std::find(field.begin(), field.begin() + n, f) - field.begin());
    if (k < n) remove(k);
}

void TweenTable::remove(uint8_t k) {
    std::copy(field.begin() + k + 1, field.begin() + n, field.begin() + k);
    std::copy(t.begin() + k + 1, t.begin() + n, t.begin() + k);
    --n;
}

Motion& motion(GameObject& o) {
    if (!o.motion) o.motion = std::make_unique<Motion>();
    return *o.motion;
}

Motion& motion(GroupPoint& p) {
    if (!p.motion) p.motion = std::make_unique<Motion>();
    return *p.motion;
}

void setSlot(GameObject& o, int slot, uint8_t fn) {
    o.MOV.fn[size_t(slot)] = fn;
    o.MOV.filled |= bit(slot);
    o.addPhases(kPhaseMove);
}

void clearSlot(GameObject& o, int slot) { o.MOV.filled &= uint16_t(~bit(slot)); }

bool slotFilled(const GameObject& o, int slot) { return o.MOV.filled & bit(slot); }

// A point's slots run in its member's move step (the member's routine asks for them).
void setSlot(GroupPoint& p, int slot, uint8_t fn) {
    p.MOV.fn[size_t(slot)] = fn;
    p.MOV.filled |= bit(slot);
}

void clearSlot(GroupPoint& p, int slot) { p.MOV.filled &= uint16_t(~bit(slot)); }

bool slotFilled(const GroupPoint& p, int slot) { return p.MOV.filled & bit(slot); }

void addDefault(GameObject& o, uint8_t index, bool first) {
    DefaultList& d = o.DEF;
    if (first && d.n > 0) d.i[0] = index;
    else if (d.n < DefaultList::kMax) d.i[d.n++] = index;
    o.addPhases(kPhaseMove);
}

namespace {

// The starters, for an object and for a group point alike.
template <class T>
void startTweenOn(T& o, TweenField f, double frames, double from, double delta, Easing e) {
    motion(o).tC.start(f).init(frames, from, delta, e);
    setSlot(o, kSlotTweens, kMoveTweens);
}

template <class T>
void cancelTweenOn(T& o, TweenField f) {
    if (o.motion) o.motion->tC.cancel(f);
}

template <class T>
void cancelSpeedTweensOn(T& o) {
    for (TweenField f : {TweenField::h_, TweenField::v_, TweenField::spd, TweenField::dir}) cancelTween(o, f);
}

template <class T>
void startMoveToOn(T& o, double dx, double dy, double frames, Easing e) {
    Motion& m = motion(o);
    cancelSpeedTweens(o);
    clearSlot(o, kSlotAcceleration);
    clearSlot(o, kSlotWave);
    // An endless move would never land (its progress would read NaN): it stops instead.
    if ((dx == 0 && dy == 0) || frames == std::numeric_limits<double>::infinity()) {
        stop(o);
        clearSlot(o, kSlotVelocity);
        clearSlot(o, kSlotSpecial);
        return;
    }
    MoveTo& p = m.pT;
    p.tx = o.x + dx;
    p.ty = o.y + dy;
    p.dx = dx;
    p.dy = dy;
    p.done = 0;
    p.p.init(frames, 0, 1, e);
    setSlot(o, kSlotVelocity, kMoveVelocity);
    setSlot(o, kSlotSpecial, kMoveToStep);
}

template <class T>
void startPathOn(T& o, const double* points, size_t count, double speed, bool loop) {
    Motion& m = motion(o);
    cancelSpeedTweens(o);
    clearSlot(o, kSlotAcceleration);
    clearSlot(o, kSlotWave);
    Path& p = m.pth;
    p.steps.clear();
    for (size_t k = 0; k + 1 < count; k += 2) {
        // A step of no length has no direction; one that is not finite has no end.
        const double len = dis(points[k], points[k + 1]);
        if (len > 0 && std::isfinite(len)) p.steps.insert(p.steps.end(), {points[k], points[k + 1]});
    }
    p.n = uint32_t(p.steps.size() / 2);
    if (!(speed > 0) || p.steps.empty()) {
        o.setSpd(0);
        clearSlot(o, kSlotSpecial);
        return;
    }
    p.at = 0;
    p.loop = loop;
    unitOf(p, 0);
    p.ex = p.steps[0];
    p.ey = p.steps[1];
    p.px = p.py = 0;
    o.setHV(p.ux * speed, p.uy * speed);
    setSlot(o, kSlotVelocity, kMoveVelocity);
    setSlot(o, kSlotSpecial, kMovePath);
}

template <class T>
void startOscillationOn(T& o, Axis axis, double amplitude, double period, double phaseDeg) {
    Motion& m = motion(o);
    const double step = kTwoPi / jsMax(4, period);
    const double phase = phaseDeg * kRadPerDeg;
    if (axis == Axis::h) {
        m.hSinA = amplitude;
        m.hSinSpd = step;
        m.hSin = phase;
        m.addX = amplitude * dm::sin(phase);
        o.setH(o.h_ - m.addH);
        m.addH = 0;
        cancelTween(o, TweenField::h_);
    } else {
        m.vSinA = amplitude;
        m.vSinSpd = step;
        m.vSin = phase;
        m.addY = amplitude * dm::sin(phase);
        o.setV(o.v_ - m.addV);
        m.addV = 0;
        cancelTween(o, TweenField::v_);
    }
    cancelTween(o, TweenField::spd);
    cancelTween(o, TweenField::dir);
    setSlot(o, kSlotVelocity, kMoveVelocity);
    setSlot(o, kSlotWave, kMoveOscillation);
    clearSlot(o, kSlotSpecial);
}

template <class T>
void startJitterOn(T& o, double hAmplitude, double vAmplitude) {
    Motion& m = motion(o);
    m.hSinA = hAmplitude;
    m.vSinA = vAmplitude;
    if (!(slotFilled(o, kSlotWave) && o.MOV.fn[kSlotWave] == kMoveJitter)) m.addX = m.addY = 0;
    o.setHV(o.h_ - m.addH, o.v_ - m.addV);
    m.addH = m.addV = 0;
    if (hAmplitude != 0) cancelTween(o, TweenField::h_);
    if (vAmplitude != 0) cancelTween(o, TweenField::v_);
    cancelTween(o, TweenField::spd);
    cancelTween(o, TweenField::dir);
    setSlot(o, kSlotVelocity, kMoveVelocity);
    setSlot(o, kSlotWave, kMoveJitter);
    clearSlot(o, kSlotSpecial);
}

}  // namespace
void startTween(GameObject& o, TweenField f, double frames, double from, double delta, Easing e) {
    startTweenOn(o, f, frames, from, delta, e);
}
void startTween(GroupPoint& o, TweenField f, double frames, double from, double delta, Easing e) {
    startTweenOn(o, f, frames, from, delta, e);
}

void cancelTween(GameObject& o, TweenField f) { cancelTweenOn(o, f); }
void cancelTween(GroupPoint& o, TweenField f) { cancelTweenOn(o, f); }

void cancelSpeedTweens(GameObject& o) { cancelSpeedTweensOn(o); }
void cancelSpeedTweens(GroupPoint& o) { cancelSpeedTweensOn(o); }

void startMoveTo(GameObject& o, double dx, double dy, double frames, Easing e) { startMoveToOn(o, dx, dy, frames, e); }
void startMoveTo(GroupPoint& o, double dx, double dy, double frames, Easing e) { startMoveToOn(o, dx, dy, frames, e); }

void startPath(GameObject& o, const double* points, size_t count, double speed, bool loop) {
    startPathOn(o, points, count, speed, loop);
}
void startPath(GroupPoint& o, const double* points, size_t count, double speed, bool loop) {
    startPathOn(o, points, count, speed, loop);
}

void startOscillation(GameObject& o, Axis axis, double amplitude, double period, double phaseDeg) {
    startOscillationOn(o, axis, amplitude, period, phaseDeg);
}
void startOscillation(GroupPoint& o, Axis axis, double amplitude, double period, double phaseDeg) {
    startOscillationOn(o, axis, amplitude, period, phaseDeg);
}

void startJitter(GameObject& o, double hAmplitude, double vAmplitude) { startJitterOn(o, hAmplitude, vAmplitude); }
void startJitter(GroupPoint& o, double hAmplitude, double vAmplitude) { startJitterOn(o, hAmplitude, vAmplitude); }

void startAngleOscillation(GameObject& o, double centre, double amplitude, double period, double phaseDeg) {
    Motion& m = motion(o);
    m.angSin = phaseDeg * kRadPerDeg;
    m.angSinO = centre;
    m.angSinA = amplitude;
    m.angSinSpd = kTwoPi / period;
    cancelTween(o, TweenField::ang);
    setSlot(o, kSlotAngle, kMoveAngleOscillation);
}

void startChase(World& w, GameObject& o, FollowTarget target, double speed) {
    Motion& m = motion(o);
    m.yO = target;
    o.spd = speed;
    cancelSpeedTweens(o);
    clearSlot(o, kSlotAcceleration);
    clearSlot(o, kSlotWave);
    setSlot(o, kSlotVelocity, kMoveVelocity);
    setSlot(o, kSlotSpecial, kMoveChase);
    chase(w, o, m);
}

DelayQueue::DelayQueue(bool on, bool fromY, uint32_t delay) : on(on), fromY(fromY) {
    if (on) ring.assign(size_t(delay) + 1, 0);
}

double DelayQueue::read(double v) {
    const size_t n = ring.size();
    ring[(head + size) % n] = v;
    ++size;
    if (size < n) return ring[head];
    const double oldest = ring[head];
    head = (head + 1) % n;
    --size;
    return oldest;
}

void targetPosition(World& w, FollowTarget& t, double& x, double& y) {
    switch (t.kind) {
    case FollowTarget::Kind::delayed:
        if (w.$p && !w.$p->_des && t.delayed) {
            DelayedCoordinates& d = *t.delayed;
            const Player& p = *w.$p;
            if (d.x.on) t.x = d.x.read(d.x.fromY ? p.y : p.x);
            if (d.y.on) t.y = d.y.read(d.y.fromY ? p.y : p.x);
        }
        break;
    case FollowTarget::Kind::player:
        if (w.$p && !w.$p->_des) t.x = w.$p->x, t.y = w.$p->y;
        break;
    case FollowTarget::Kind::view:
        if (w.view) t.x = w.view->x, t.y = w.view->y;
        break;
    case FollowTarget::Kind::instance:
        if (const GameObject* i = w.handles.resolve(t.h); i && !i->_des) t.x = i->x, t.y = i->y;
        break;
    case FollowTarget::Kind::none: break;
    }
    x = t.x;
    y = t.y;
}

bool runFunction(World& w, GameObject& o, uint8_t fn) {
    switch (fn) {
    case kMoveVelocity:
        o.setX(o.x + o.h_);
        o.setY(o.y + o.v_);
        return false;
    case kMoveAcceleration: o.applyAcc(); return false;
    case kMoveAngleToDirection: o.angTo(o.dir + motion(o).aAD); return false;
    case kMoveAngleToPlayer: o.angTo(ztr::dir(w.plyX - o.x, w.plyY - o.y) + motion(o).aAD); return false;
    case kMoveRotation: o.angTo(o.ang + motion(o).rot); return false;
    case kMoveAngleOscillation: {
        Motion& m = motion(o);
        o.angTo(o.gag + m.angSinO + m.angSinA * dm::sin(m.angSin));
        m.angSin += m.angSinSpd;
        if (m.angSin > kTwoPi) m.angSin -= kTwoPi;
        return false;
    }
    case kMoveOscillation: return oscillate(o, motion(o));
    case kMoveTweens: return runTweens(o, motion(o));
    case kMoveChase: return chase(w, o, motion(o));
    case kMoveToStep: return moveToStep(o, motion(o));
    case kMoveSyncList:
        registerFollower(w, o);  // every frame: never done
        return false;
    case kMovePath: return pathStep(o, motion(o));
    case kMoveJitter: return jitter(w, o, motion(o));
    case kMoveColour: return colourStep(o);
    default: return false;  // 9 and 11 set up, 12, 13 and 15 do nothing
    }
}

namespace {

// What a point's slots can hold: the functions that move a bare point.
bool runPointFunction(World& w, GroupPoint& p, uint8_t fn) {
    switch (fn) {
    case kMoveVelocity: shift(p, p.h_, p.v_); return false;
    case kMoveAcceleration: p.applyAcc(); return false;
    case kMoveOscillation: return oscillate(p, motion(p));
    case kMoveTweens: return runTweens(p, motion(p));
    case kMoveToStep: return moveToStep(p, motion(p));
    case kMovePath: return pathStep(p, motion(p));
    case kMoveJitter: return jitter(w, p, motion(p));
    default: return false;
    }
}

}  // namespace

void runPointMovement(World& w, GroupPoint& p) {
    for (int s = MovementSlots::kSlots - 1; s >= 0; --s) {
        if (!(p.MOV.filled & bit(s))) continue;
        if (runPointFunction(w, p, p.MOV.fn[size_t(s)])) clearSlot(p, s);
    }
}

void runMovement(World& w, GameObject& o) {
    // Each slot is read when reached: one filled below by a function above runs this frame.
    for (int s = MovementSlots::kSlots - 1; s >= 0; --s) {
        if (!(o.MOV.filled & bit(s))) continue;
        if (runFunction(w, o, o.MOV.fn[size_t(s)])) clearSlot(o, s);
    }
    for (uint8_t k = 0; k < o.DEF.n; ++k) runDefault(w, o, o.DEF.i[k]);
    // A group member's point moves after it; its group places it from there.
    if (o.gpi && o.gpi->MOV.filled) runPointMovement(w, *o.gpi);
}

}  // namespace ztr::script
