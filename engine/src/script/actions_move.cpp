// Actions of family 2: speeds, directions and accelerations, rotation and automatic angles,
// oscillation and jitter, move-to, paths, chasing and following, push-out and bounce. They set
// fields and fill movement slots; the per-frame work is the movement functions'.
//
// Actions that set a velocity or a movement act on a group member's point instead (its group
// then places the member), seeing the player and the angles in the group's frame; those that
// attach the instance to something else do nothing for a member (`gpi`).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/dmath.h"
#include "base/numbers.h"
#include "objects/pushout.h"
#include "script/args.h"
#include "script/movement.h"

namespace ztr::script::handlers {

namespace {

// Needed only where dm::sin is called directly, since that takes radians. The other direction
// maths goes through cosDeg and sinDeg, which take degrees.
constexpr double kRadPerDeg = std::numbers::pi / 180;

bool inGroup(const GameObject& o) { return o.gpi != nullptr; }

// fn on what a movement action moves: a group member's point, else the instance. The member's
// move step runs its point's slots.
template <class Fn>
void onMoved(GameObject& o, Fn&& fn) {
    // The callable is instantiated for both GroupPoint and GameObject, so the lambdas take `auto&`
    // and may use only what both types offer. It is called exactly once per action, and some
    // lambdas rely on that because they add to a captured direction.
    if (GroupPoint* p = o.gpi) {
        fn(*p);
        o.addPhases(kPhaseMove);
    } else {
        fn(o);
    }
}

// The angle directions refer to: a group point's is its member's own angle (less the group's).
double angleSeen(const GameObject& o, const Mover& t) { return &t != &o ? o.ang - o.gag : double(o.ang); }

// The direction of modes 0 to 4 as `t` sees it (modes 0 and 1 involve no place).
double directionFrom(Context& ctx, GameObject& o, const Mover& t, const DirectionMode& d) {
    // Only a group point with modes 2 to 4 is worked out here; the instance itself, and modes
    // without a place, go to directionOf. Mode 4 reverses the vector of mode 3: with the player at
    // (100, 0) and the point at (0, 0), mode 3 takes dir(100, 0) and mode 4 dir(-100, 0).
    if (&t == &o || d.mode < 2 || d.mode > 4) return directionOf(ctx, o, d);
    if (d.mode == 2) return angleSeen(o, t) + d.a;
    double px, py;
    playerSeen(ctx, o, t, px, py);
    return d.mode == 3 ? dir(px - t.x, py - t.y) : dir(t.x - px, t.y - py);
}

// Speed and direction by a direction mode: 0 to 2 through speed-and-direction, 3 and 4 along
// the vector toward the player's last known position (or its negation).
void speedAndDirection(Context& ctx, GameObject& o, Mover& t, double speed, const DirectionMode& d) {
    if (d.mode == 3 || d.mode == 4) {
        // A factor of -1 flips both components, so one call covers moving toward and away from the
        // player at the same speed.
        const double k = d.mode == 3 ? 1 : -1;
        double px, py;
        playerSeen(ctx, o, t, px, py);
        t.setDspd(k * (px - t.x), k * (py - t.y), speed);
    } else {
        t.setSd(speed, directionFrom(ctx, o, t, d));
    }
}

// A move-to by (dx, dy) lasting `frames`, or at a peak speed: distance ÷ speed × the easing's
// peak slope.
template <class T>
void moveBy(Context& ctx, T& t, double dx, double dy, double easing, bool byTime, double amount) {
    // Given a speed, the duration is stretched so that the fastest moment of the easing reaches
    // that speed. 300 pixels at speed 5 take 60 frames with a peak slope of 1, and 120 frames with
    // a peak slope of 2. With `byTime` the amount is already the frame count.
    const double frames = byTime ? amount : dis(dx, dy) / amount * peakSlope(easing);
    startMoveTo(t, dx, dy, frames, ctx.easing(easing));
}

// Drops a follow target and the velocity parts of oscillation or jitter.
template <class T>
void dropSpecial(T& t) {
    // Without a motion record there is nothing to drop, and none is created just to be reset.
    if (!t.motion) return;
    t.motion->addH = t.motion->addV = 0;
    t.motion->yO = FollowTarget{};
}

// The timed-change rule (args.h) for a field of `t`; the timing's Expression is o's.
bool tweenedOn(Context& ctx, GameObject& o, GameObject& t, TweenField f, const Timing& tm, double current,
               double target) {
    (void)t;
    // For an instance `t` is `o` itself, so the shared rule already acts on the right object. The
    // parameter exists so that a generic lambda can call either overload by the type of its mover.
    return tweened(ctx, o, f, tm, current, target);
}
bool tweenedOn(Context& ctx, GameObject& o, GroupPoint& t, TweenField f, const Timing& tm, double current,
               double target) {
    // A point's version of the rule. False means the change is not timed: the earlier tween of the
    // field is cancelled, and the caller must set the value itself.
    double frames;
    if (!tm.timed(ctx, o, frames)) {
        cancelTween(t, f);
        return false;
    }
    // startTween takes the starting value and the change, not the target: from 2 to 5 it is given
    // 2 and 3.
    startTween(t, f, frames, current, target - current, ctx.easing(tm.easing));
    return true;
}

// What attachments share: no own velocity, acceleration or wave; the sync list places it.
void attach(GameObject& o) {
    clearSlot(o, kSlotVelocity);
    clearSlot(o, kSlotAcceleration);
    clearSlot(o, kSlotWave);
    // The angle slot is not touched, so a rotation or an automatic angle carries on while the
    // instance is attached.
    setSlot(o, kSlotSpecial, kMoveSyncList);
}

// ---- 2.01 stop, 2.28 stop special movement ----
void runStop(Context&, GameObject& o, const NoArgs&) {
    // The instance's own slots are cleared directly because for a group member onMoved reaches
    // only the point. This pass is what ends a member's rotation, which lives in the instance's
    // angle slot. For an instance outside a group the second pass merely repeats the clearing.
    for (int s = 0; s < MovementSlots::kSlots; ++s) clearSlot(o, s);
    // A member's point stops with every slot too: a slot left running would carry it on.
    onMoved(o, [](auto& t) {
        for (int s = 0; s < MovementSlots::kSlots; ++s) clearSlot(t, s);
        // The three fields are written directly instead of through the setters, which leaves `dir`
        // as it was.
        t.spd = t.h_ = t.v_ = 0;
        dropSpecial(t);
        cancelSpeedTweens(t);
    });
}
void runStopSpecial(Context&, GameObject& o, const NoArgs&) {
    // The velocity and angle slots stay, along with the current speed, so the mover goes on with
    // its plain velocity. Only what was altering or replacing that velocity is taken away,
    // including speed changes still in progress.
    onMoved(o, [](auto& t) {
        cancelSpeedTweens(t);
        clearSlot(t, kSlotAcceleration);
        clearSlot(t, kSlotWave);
        clearSlot(t, kSlotSpecial);
        dropSpecial(t);
    });
}

// ---- 2.02 to 2.04 speed and components by ValueSpec ----
struct ValueArgs {
    ValueForm f;
};
ValueArgs prepValue(EntryArgs& a) { return {a.valueForm(1)}; }
void runSpeed(Context& ctx, GameObject& o, const ValueArgs& a) {
    onMoved(o, [&](auto& t) {
        // The current speed is handed in because the form may build on it. The result is read back
        // from `t.spd` below, after the setter has run.
        t.setSpd(valueForm(a.f, t.spd, ctx.rng()));
        setSlot(t, kSlotVelocity, kMoveVelocity);
        // A positive speed leaves the movement in the special slot running; a zero or negative one
        // ends it. The two component actions that follow clear the slot whatever the value.
        if (t.spd <= 0) clearSlot(t, kSlotSpecial);
    });
}
void runHSpeed(Context& ctx, GameObject& o, const ValueArgs& a) {
    onMoved(o, [&](auto& t) {
        t.setH(valueForm(a.f, t.h_, ctx.rng()));
        setSlot(t, kSlotVelocity, kMoveVelocity);
        clearSlot(t, kSlotSpecial);
    });
}
void runVSpeed(Context& ctx, GameObject& o, const ValueArgs& a) {
    onMoved(o, [&](auto& t) {
        t.setV(valueForm(a.f, t.v_, ctx.rng()));
        setSlot(t, kSlotVelocity, kMoveVelocity);
        clearSlot(t, kSlotSpecial);
    });
}

// ---- 2.05 direction [mode, a, b] ----
struct DirectionArgs {
    DirectionMode d;
};
DirectionArgs prepDirection(EntryArgs& a) { return {a.direction(1, 6)}; }
void runDirection(Context& ctx, GameObject& o, const DirectionArgs& a) {
    onMoved(o, [&](auto& t) {
        const DirectionMode& d = a.d;
        // Modes 5 and 6 turn relative to the current direction, by a fixed amount or by a random
        // one between `a` and `b`. From direction 90, mode 5 with 30 gives 120. The remaining
        // modes give a direction that replaces the current one.
        if (d.mode == 5) t.setDir(t.dir + d.a);
        else if (d.mode == 6) t.setDir(t.dir + ctx.rng().rand(d.a, d.b));
        else t.setDir(directionFrom(ctx, o, t, d));
        clearSlot(t, kSlotSpecial);
    });
}

// ---- 2.06 rotation by a pair, 2.13 by RangeSpec, 2.32 by op ----
void rotate(GameObject& o, double rot) {
    motion(o).rot = rot;
    // A timed change of the angle still in progress would write the same angle that the rotation
    // advances, so it ends here. This works on the instance even for a group member, because the
    // angle belongs to the instance and not to its point.
    cancelTween(o, TweenField::ang);
}
struct PairArgs {
    double op, v;
};
PairArgs prepPair(EntryArgs& a) {
    PairArgs p;
    a.pair(1, p.op, p.v);
    return p;
}
void runRotationPair(Context&, GameObject& o, const PairArgs& a) {
    const double rot = o.motion ? o.motion->rot : 0;
    // Op 1 multiplies and any other op adds: a rate of 4 with value 0.5 becomes 2 or 4.5. An
    // instance without a motion record counts as rate 0, so multiplying leaves it at 0.
    rotate(o, a.op == 1 ? rot * a.v : rot + a.v);
    // rotate() has gone through motion(o), so the record exists by now. A resulting rate of 0
    // empties the angle slot, which also ends an automatic angle or an angle oscillation held
    // there.
    if (o.motion->rot != 0) setSlot(o, kSlotAngle, kMoveRotation);
    else clearSlot(o, kSlotAngle);
}
struct RangeArgs {
    RangeForm f;
};
RangeArgs prepRange(EntryArgs& a) { return {a.rangeForm(1)}; }
void runRotation(Context& ctx, GameObject& o, const RangeArgs& a) {
    rotate(o, rangeForm(a.f, ctx.rng()));
    // Unlike the pair form, this fills the slot even for a rate of 0. An automatic angle is
    // replaced either way, since both use the same slot.
    setSlot(o, kSlotAngle, kMoveRotation);
}

ByArgs prepBy(EntryArgs& a) { return byArgs(a, 1); }
void runRotationBy(Context& ctx, GameObject& o, const ByArgs& a) {
    Motion& m = motion(o);
    const double target = byValue(ctx, o, a, m.rot);
    // If the change is timed, the tween moves the rate toward the target from here on; otherwise
    // the rate jumps to it now. The rotation slot is filled in both cases, because the rate has no
    // effect on the angle without it.
    if (!tweened(ctx, o, TweenField::rot, a.t, m.rot, target)) m.rot = target;
    setSlot(o, kSlotAngle, kMoveRotation);
    cancelTween(o, TweenField::ang);
}

// ---- 2.07 move-to by offset references at a peak speed ----
struct MoveToArgs {
    OffsetRef x, y;
    RangeForm speed;
    double easing;
};
MoveToArgs prepMoveTo(EntryArgs& a) { return {a.offsetRef(1), a.offsetRef(2), a.rangeForm(3), a.numberOr(4, 0)}; }
void runMoveTo(Context& ctx, GameObject& o, const MoveToArgs& a) {
    onMoved(o, [&](auto& t) {
        double px, py;
        playerSeen(ctx, o, t, px, py);
        // offsetAt gives a place, while a move-to wants a displacement, so the mover's own
        // coordinate is subtracted on each axis.
        const double dx = offsetAt(a.x, t.x, px) - t.x, dy = offsetAt(a.y, t.y, py) - t.y;
        moveBy(ctx, t, dx, dy, a.easing, false, rangeForm(a.speed, ctx.rng()));
    });
}

// ---- 2.08 move a distance along a direction mode at a peak speed ----
struct MoveDistanceArgs {
    double distance;
    DirectionMode d;
    RangeForm speed;
    double easing;
};
MoveDistanceArgs prepMoveDistance(EntryArgs& a) {
    return {a.number(1), a.direction(2, 4), a.rangeForm(3), a.numberOr(4, 0)};
}
void runMoveDistance(Context& ctx, GameObject& o, const MoveDistanceArgs& a) {
    onMoved(o, [&](auto& t) {
        // The direction draws before the speed, in argument order.
        const DirectionMode& d = a.d;
        // Modes 3 and 4 get a placeholder 0 here, as their direction comes from the player's
        // position in speedAndDirection and draws no random number.
        const double direction = d.mode <= 2 ? directionFrom(ctx, o, t, d) : 0;
        const double speed = rangeForm(a.speed, ctx.rng());
        if (d.mode <= 2) t.setSd(speed, direction);
        else speedAndDirection(ctx, o, t, speed, d);
        // The velocity must be set first, because `t.dir` is read back here as the direction of
        // the move. The sine is negated since upward means a smaller y: direction 90 with distance
        // 100 gives dx 0 and dy -100.
        const double dx = dm::cosDeg(t.dir) * a.distance, dy = -dm::sinDeg(t.dir) * a.distance;
        // The same duration rule as moveBy, using the given distance directly: 120 pixels at speed
        // 4 take 30 frames times the easing's peak slope.
        startMoveTo(t, dx, dy, a.distance / speed * peakSlope(a.easing), ctx.easing(a.easing));
    });
}

// ---- 2.09 both components, 2.10 speed and direction ----
struct HVArgs {
    RangeForm h, v;
};
HVArgs prepHV(EntryArgs& a) { return {a.rangeForm(1), a.rangeForm(2)}; }
void runHV(Context& ctx, GameObject& o, const HVArgs& a) {
    onMoved(o, [&](auto& t) {
        // Drawn into a local first: C++ does not fix the order in which function arguments are
        // evaluated, so two draws inside one call could swap their random numbers between
        // compilers.
        const double h = rangeForm(a.h, ctx.rng());
        t.setHV(h, rangeForm(a.v, ctx.rng()));
        setSlot(t, kSlotVelocity, kMoveVelocity);
        clearSlot(t, kSlotSpecial);
    });
}
struct SpeedDirectionArgs {
    RangeForm speed;
    DirectionMode d;
};
SpeedDirectionArgs prepSpeedDirection(EntryArgs& a) { return {a.rangeForm(1), a.direction(2, 4)}; }
void runSpeedDirection(Context& ctx, GameObject& o, const SpeedDirectionArgs& a) {
    onMoved(o, [&](auto& t) {
        // The speed is an argument of the call, so it is drawn before the direction is looked at.
        // This is the reverse of the order in runMoveDistance, and swapping it would change the
        // random sequence.
        speedAndDirection(ctx, o, t, rangeForm(a.speed, ctx.rng()), a.d);
        setSlot(t, kSlotVelocity, kMoveVelocity);
        clearSlot(t, kSlotSpecial);
    });
}

// ---- 2.11 acceleration vector, 2.21 deceleration ----
struct AccelerationArgs {
    Expr magnitude, direction;
    double ref;
};
AccelerationArgs prepAcceleration(EntryArgs& a) { return {a.expr(1), a.expr(2), a.numberOr(3, 0)}; }
void runAcceleration(Context& ctx, GameObject& o, const AccelerationArgs& a) {
    const double m = numberOf(ctx, o, a.magnitude);
    double d = numberOf(ctx, o, a.direction);
    onMoved(o, [&](auto& t) {
        // Reference 1 adds the mover's own angle and 2 the direction to the player; with any other
        // value the direction stays absolute. With an own angle of 30, an argument of 60
        // accelerates along 90.
        if (a.ref == 1) {
            d += angleSeen(o, t);
        } else if (a.ref == 2) {
            double px, py;
            playerSeen(ctx, o, t, px, py);
            d += dir(px - t.x, py - t.y);
        }
        // Rounding leaves a residue on the axis a right angle should zero.
        const double h = m * dm::cosDeg(d), v = -m * dm::sinDeg(d);
        // With magnitude 2 and direction 90, h would be a tiny non-zero number and becomes exactly
        // 0, while v is -2. Without this the mover would slowly drift sideways.
        t.hacc = std::fabs(h) < 1e-12 ? 0 : h;
        t.vacc = std::fabs(v) < 1e-12 ? 0 : v;
        // The velocity slot is filled as well, so that a mover at rest starts to move once the
        // acceleration has given it speed.
        setSlot(t, kSlotVelocity, kMoveVelocity);
        setSlot(t, kSlotAcceleration, kMoveAcceleration);
        clearSlot(t, kSlotSpecial);
    });
}
struct ExprArgs {
    Expr v;
};
ExprArgs prepExpr(EntryArgs& a) { return {a.expr(1)}; }
void runDeceleration(Context& ctx, GameObject& o, const ExprArgs& a) {
    // The argument is the strength of the braking, so 0.3 is stored as -0.3. A negative argument
    // counts as 0 and can't turn the action into a speed-up.
    const double acc = -jsMax(0, numberOf(ctx, o, a.v));
    onMoved(o, [&](auto& t) {
        t.acc = acc;
        setSlot(t, kSlotVelocity, kMoveVelocity);
        setSlot(t, kSlotAcceleration, kMoveAcceleration);
        clearSlot(t, kSlotWave);
        clearSlot(t, kSlotSpecial);
    });
}

// ---- 2.12 automatic angle [mode, offset], 2.35 by Expression ----
void autoAngle(GameObject& o, int mode, double offset) {
    motion(o).aAD = offset;
    // The mode is added to the first function id, so the ids of the automatic-angle functions must
    // stay consecutive and in mode order. Inserting one between them would silently select another
    // function.
    setSlot(o, kSlotAngle, uint8_t(kMoveAngleToDirection + mode));
    cancelTween(o, TweenField::ang);
}
struct AutoAngleArgs {
    int mode;
    double offset;
};
AutoAngleArgs prepAutoAngle(EntryArgs& a) {
    const DirectionMode d = a.direction(1, 3);  // the same [mode, offset] shape
    return {d.mode, d.a};
}
void runAutoAngle(Context&, GameObject& o, const AutoAngleArgs& a) { autoAngle(o, a.mode, a.offset); }
struct AutoAngleByArgs {
    int mode;
    Expr offset;
};
AutoAngleByArgs prepAutoAngleBy(EntryArgs& a) { return {a.mode(1, 0, 3), a.expr(2)}; }
void runAutoAngleBy(Context& ctx, GameObject& o, const AutoAngleByArgs& a) {
    autoAngle(o, a.mode, numberOf(ctx, o, a.offset));
}

// ---- 2.14 angle oscillation of plain numbers, 2.29 from the current angle ----
struct AngleWaveArgs {
    double centre, amplitude, period;
};
AngleWaveArgs prepAngleWave(EntryArgs& a) { return {a.number(1), a.number(2), a.number(3)}; }
void runAngleWave(Context&, GameObject& o, const AngleWaveArgs& a) {
    // The numbers are used as given, with phase 0 and without the lower limit on the period that
    // the Expression form below applies.
    startAngleOscillation(o, a.centre, a.amplitude, a.period, 0);
}
struct WaveArgs {
    Expr amplitude, period, phase;
};
WaveArgs prepWave(EntryArgs& a) { return {a.expr(1), a.expr(2), a.expr(3)}; }
void runAngleWaveFrom(Context& ctx, GameObject& o, const WaveArgs& a) {
    const double amplitude = numberOf(ctx, o, a.amplitude);
    const double period = numberOf(ctx, o, a.period);
    const double phase = numberOf(ctx, o, a.phase);
    // The same sine the oscillation takes first, so it starts at the current angle.
    const double centre = o.ang - amplitude * dm::sin(phase * kRadPerDeg);
    startAngleOscillation(o, centre, amplitude, jsMax(4, period), phase);
}

// ---- 2.15, 2.16 oscillation, 2.22 jitter ----
template <Axis axis>
void runWave(Context& ctx, GameObject& o, const WaveArgs& a) {
    // The Expressions are evaluated on the instance and once, before the mover is chosen, so a
    // group member's point gets numbers computed from its member.
    const double amplitude = numberOf(ctx, o, a.amplitude);
    const double period = numberOf(ctx, o, a.period);
    const double phase = numberOf(ctx, o, a.phase);
    onMoved(o, [&](auto& t) { startOscillation(t, axis, amplitude, period, phase); });
}
struct JitterArgs {
    Expr h, v;
};
JitterArgs prepJitter(EntryArgs& a) { return {a.expr(1), a.expr(2)}; }
void runJitter(Context& ctx, GameObject& o, const JitterArgs& a) {
    const double h = numberOf(ctx, o, a.h);
    const double v = numberOf(ctx, o, a.v);
    onMoved(o, [&](auto& t) { startJitter(t, h, v); });
}

// ---- 2.17 path ----
struct PathArgs {
    // Counts the doubles stored behind this record in the arena, not pairs of them.
    uint32_t count;
    Expr speed;
    bool loop;
};
uint32_t prepPath(EntryArgs& a, std::vector<double>& points) {
    // The first entry that isn't a number records the error and ends the reading. The numbers
    // collected before it are still returned, and the preparation as a whole reports failure
    // through `a.ok()`.
    for (const data::PropertyValue& v : a.list(1)) {
        if (!v.isNumber()) {
            a.fail(1, "must list numbers");
            break;
        }
        points.push_back(v.number());
    }
    return uint32_t(points.size());
}
void runPath(Context& ctx, GameObject& o, const PathArgs& a) {
    // With fewer than two numbers the action does nothing at all, so the current movement goes on.
    if (a.count < 2) return;
    const double speed = jsMax(0, numberOf(ctx, o, a.speed));
    // The numbers are found from the address of the record itself. `a` must therefore be the
    // reference into the arena; a copy of the record would have no list behind it.
    onMoved(o, [&](auto& t) { startPath(t, ArgArena::tail<double>(&a), a.count, speed, a.loop); });
}

// ---- 2.18 chase the player ----
void runChase(Context& ctx, GameObject& o, const ExprArgs& a) {
    // These checks come before the Expression, which is not evaluated for a group member or
    // without a player.
    if (inGroup(o) || !ctx.player()) return;
    ctx.chasePlayer(o, numberOf(ctx, o, a.v));
}

// ---- 2.19 stick to the player, 2.25 to a marked instance ----
struct StickArgs {
    double xFlag;
    Expr x;
    double yFlag;
    Expr y;
};
// Offsets as flagged from the target at (tx, ty), placed at once; factors 1.
void stickTo(Context& ctx, GameObject& o, const FollowTarget& t, double tx, double ty, bool xSet, double xOff,
             bool ySet, double yOff) {
    Motion& m = motion(o);
    m.yO = t;
    m.syncXSet = xSet;
    m.syncYSet = ySet;
    // An axis that is not followed gets offset 0, and its coordinate is left alone below.
    m.syncX = xSet ? xOff : 0;
    m.syncY = ySet ? yOff : 0;
    m.syncXS = m.syncYS = 1;
    // The old place is kept so that the box is refreshed only when the instance really moved. With
    // the target at x 100 and an offset of 20 the instance stands at 120 at once, and its box has
    // to match.
    const double x0 = o.x, y0 = o.y;
    if (xSet) o.setX(tx + xOff);
    if (ySet) o.setY(ty + yOff);
    if (o.x != x0 || o.y != y0) ctx.refreshBox(o);
    attach(o);
}
StickArgs prepStick(EntryArgs& a) { return {a.number(1), a.expr(2), a.number(3), a.expr(4)}; }
void runStickToPlayer(Context& ctx, GameObject& o, const StickArgs& a) {
    Player* p = ctx.player();
    if (inGroup(o) || !p) return;
    const bool xSet = a.xFlag != 0, ySet = a.yFlag != 0;
    // The Expression of an axis whose flag is 0 is not evaluated.
    const double xOff = xSet ? numberOf(ctx, o, a.x) : 0;
    const double yOff = ySet ? numberOf(ctx, o, a.y) : 0;
    FollowTarget t;
    t.kind = FollowTarget::Kind::player;
    t.x = p->x;
    t.y = p->y;
    cancelSpeedTweens(o);
    stickTo(ctx, o, t, p->x, p->y, xSet, xOff, ySet, yOff);
}
struct StickMarkedArgs {
    double selection;
    StickArgs s;
};
StickMarkedArgs prepStickMarked(EntryArgs& a) {
    return {a.number(1), {a.number(2), a.expr(3), a.number(4), a.expr(5)}};
}
void runStickToMarked(Context& ctx, GameObject& o, const StickMarkedArgs& a) {
    if (inGroup(o) || !ctx.exec()) return;
    GameObject* found = nullptr;
    // The argument counts from one lower than select() does, so 0 asks for selection 1. If the
    // callback runs more than once, the last instance it is given wins.
    ctx.exec()->st.mK.select(a.selection + 1, ctx.handles(), ctx.rng(), [&found](GameObject& m) { found = &m; });
    if (!found) return;
    const bool xSet = a.s.xFlag != 0, ySet = a.s.yFlag != 0;
    const double xOff = xSet ? numberOf(ctx, o, a.s.x) : 0;
    const double yOff = ySet ? numberOf(ctx, o, a.s.y) : 0;
    FollowTarget t;
    t.kind = FollowTarget::Kind::instance;
    // The target keeps a handle to the marked instance. The pointer `found` is used only during
    // this call and is not stored.
    t.h = found->handle();
    t.x = found->x;
    t.y = found->y;
    stickTo(ctx, o, t, t.x, t.y, xSet, xOff, ySet, yOff);
}

// ---- 2.24 follow the view ----
struct FollowViewArgs {
    double xFlag;
    OffsetRef xMode;
    double xFactor, yFlag;
    OffsetRef yMode;
    double yFactor;
};
FollowViewArgs prepFollowView(EntryArgs& a) {
    return {a.number(1), a.offsetRef(2), a.number(3), a.number(4), a.offsetRef(5), a.number(6)};
}
void runFollowView(Context& ctx, GameObject& o, const FollowViewArgs& a) {
    if (inGroup(o)) return;
    FollowTarget t;
    t.kind = FollowTarget::Kind::view;
    double vx, vy;
    // Fills in where the view is now, which mode 0 needs below to work out its offset.
    ctx.targetAt(t, vx, vy);
    Motion& m = motion(o);
    m.yO = t;
    // Mode 0 keeps the current place, mode 1 takes the offset as given.
    m.syncXSet = a.xFlag != 0;
    m.syncYSet = a.yFlag != 0;
    // With x at 200, the view at 100 and a factor of 0.5, mode 0 stores 200 - 50 = 150, and 100 ×
    // 0.5 + 150 is 200 again, so the instance does not jump. Any other mode stores the given
    // offset.
    m.syncX = m.syncXSet ? (a.xMode.ref == 0 ? o.x - vx * a.xFactor : a.xMode.v) : 0;
    m.syncY = m.syncYSet ? (a.yMode.ref == 0 ? o.y - vy * a.yFactor : a.yMode.v) : 0;
    m.syncXS = a.xFactor;
    m.syncYS = a.yFactor;
    attach(o);
}

// ---- 2.20 push-out, 2.23 bounce: collision keys become classes at preparation ----
struct ClassListArgs {
    uint32_t count;
    double bounce;
};
uint32_t prepClasses(EntryArgs& a, std::vector<uint16_t>& classes) {
    for (const data::PropertyValue& v : a.list(1)) {
        // Only whole numbers are accepted: 1.5 fails, and so does NaN, which never equals itself.
        if (!v.isNumber() || v.number() != std::trunc(v.number())) {
            a.fail(1, "must list collision keys");
            break;
        }
        // Without a class table, or when no class is given for the key, the key is skipped without
        // an error. The stored count can therefore be lower than the length of the script's list.
        const int c = a.ctx().classes ? a.ctx().classes->intern(int(v.number())) : -1;
        if (c >= 0) classes.push_back(uint16_t(c));
    }
    return uint32_t(classes.size());
}
// Push-out and bounce run in the collision step, and compare with the previous box, which
// the end step records.
void reactsToContacts(GameObject& o) {
    // The steps are requested only if there is something to react to, so an empty bounce list on
    // an instance without push-out costs no collision work.
    if (o.out || !o.bcO.empty()) o.addPhases(kPhaseColli | kPhaseStep2);
}
void runPushOut(Context&, GameObject& o, const ClassListArgs& a) {
    if (inGroup(o)) return;
    const uint16_t* c = ArgArena::tail<uint16_t>(&a);
    // The classes are copied out of the arena, so the instance owns its list and the shared record
    // is left unchanged for the next run.
    setStayOut(o, std::vector<uint16_t>(c, c + a.count), a.bounce);
    reactsToContacts(o);
}
void runBounce(Context&, GameObject& o, const ClassListArgs& a) {
    if (inGroup(o)) return;
    const uint16_t* c = ArgArena::tail<uint16_t>(&a);
    // Replaces the earlier list instead of adding to it; an empty list ends the bouncing.
    o.bcO.assign(c, c + a.count);
    reactsToContacts(o);
}

// ---- 2.26 mimic the player's look, 2.27 follow player coordinates ----
struct MimicArgs {
    double sprite, scale, angle, delay;
};
MimicArgs prepMimic(EntryArgs& a) { return {a.number(1), a.numberOr(2, 1), a.numberOr(3, 1), a.numberOr(4, 0)}; }
void runMimic(Context& ctx, GameObject& o, const MimicArgs& a) {
    // Group members are not excluded here, unlike in the attaching actions, because this copies
    // the look and fills no movement slot.
    if (!ctx.player()) return;
    Motion& m = motion(o);
    m.syncS = a.sprite != 0;
    m.syncSS = a.scale != 0;
    m.syncSA = a.angle != 0;
    m.syncST = a.delay;
    // One entry more than the delay: a delay of 10 needs the present look and the ten before it,
    // so 11. A delay of 0 or less, or of a million and more, keeps no history. Head and count
    // restart with it, so old looks are not replayed.
    m.looks.assign(a.delay > 0 && a.delay < 1e6 ? size_t(a.delay) + 1 : 0, Motion::Look{});
    m.lookHead = m.lookCount = 0;
    addDefault(o, kDefPlayerLook, true);
    // Without a delay the look is the player's at once.
    if (a.delay <= 0) ctx.takePlayerLook(o);
}
// [xSource, xFactor, xOffset, xDelay, ySource, yFactor, yOffset, yDelay]: source 0 the
// player's own coordinate, 2 the other one, anything else none.
struct FollowCoordinatesArgs {
    double source[2], factor[2], offset[2], delay[2];
};
FollowCoordinatesArgs prepFollowCoordinates(EntryArgs& a) {
    FollowCoordinatesArgs r;
    // Index 0 is the x axis and reads arguments 1 to 4; index 1 is the y axis and reads 5 to 8.
    for (size_t i = 0; i < 2; ++i) {
        r.source[i] = a.number(1 + 4 * i);
        r.factor[i] = a.number(2 + 4 * i);
        r.offset[i] = a.number(3 + 4 * i);
        r.delay[i] = a.number(4 + 4 * i);
    }
    return r;
}
// A delay beyond any sensible play would only reserve memory nobody reads.
constexpr double kMaxDelay = 1 << 20;
void runFollowCoordinates(Context& ctx, GameObject& o, const FollowCoordinatesArgs& a) {
    const bool on[2] = {a.source[0] == 0 || a.source[0] == 2, a.source[1] == 0 || a.source[1] == 2};
    Player* p = ctx.player();
    // The player is required only if at least one axis follows it. With both axes off the action
    // still goes through and attaches the instance, which clears its velocity, acceleration and
    // wave.
    if (inGroup(o) || ((on[0] || on[1]) && !p)) return;
    // x: 0 the player's x, 2 its y; y: 0 its y, 2 its x.
    const bool fromY[2] = {a.source[0] == 2, a.source[1] == 0};
    // Turns a script number into a whole count of frames: 2.9 becomes 2, -5 becomes 0 and 2000000
    // becomes 1048576. NaN has to be replaced before the clamp, which would let it through, and
    // converting it to an integer is undefined.
    const auto delay = [](double d) { return uint32_t(std::clamp(std::isnan(d) ? 0.0 : std::trunc(d), 0.0, kMaxDelay)); };
    auto d = std::make_shared<DelayedCoordinates>();
    d->x = DelayQueue(on[0], fromY[0], delay(a.delay[0]));
    d->y = DelayQueue(on[1], fromY[1], delay(a.delay[1]));
    Motion& m = motion(o);
    FollowTarget t;
    t.kind = FollowTarget::Kind::delayed;
    // The target holds the queues through a shared pointer, so a copy of the target would use the
    // same queues.
    t.delayed = std::move(d);
    t.x = o.x, t.y = o.y;
    m.yO = std::move(t);
    m.syncXSet = on[0], m.syncYSet = on[1];
    m.syncX = on[0] ? a.offset[0] : 0;
    m.syncY = on[1] ? a.offset[1] : 0;
    m.syncXS = a.factor[0];
    m.syncYS = a.factor[1];
    const double x0 = o.x, y0 = o.y;
    // The first placement uses the player's present coordinate whatever the delay: with the player
    // at 100, factor -1 and offset 400 the instance goes to 300. `p` can't be null here, as an
    // axis that is on has passed the check above.
    if (on[0]) o.setX((fromY[0] ? p->y : p->x) * a.factor[0] + a.offset[0]);
    if (on[1]) o.setY((fromY[1] ? p->y : p->x) * a.factor[1] + a.offset[1]);
    if (o.x != x0 || o.y != y0) ctx.refreshBox(o);
    attach(o);
}

// ---- 2.30 speed by op, 2.31 direction by reference ----
struct SpeedByArgs {
    double which;
    ByArgs by;
};
SpeedByArgs prepSpeedBy(EntryArgs& a) { return {a.number(1), byArgs(a, 2)}; }
void runSpeedBy(Context& ctx, GameObject& o, const SpeedByArgs& a) {
    onMoved(o, [&](auto& t) {
        // 1 selects the horizontal component, 2 the vertical one, and any other number the speed
        // as a whole. The field to tween, the current value and the setter all follow this one
        // choice and must stay in step.
        const bool h = a.which == 1, v = a.which == 2;
        const TweenField f = h ? TweenField::h_ : v ? TweenField::v_ : TweenField::spd;
        const double current = h ? t.h_ : v ? t.v_ : t.spd;
        const double target = byValue(ctx, o, a.by, current);
        if (!tweenedOn(ctx, o, t, f, a.by.t, current, target))
            h ? t.setH(target) : v ? t.setV(target) : t.setSpd(target);
        // The other form of the velocity would fight the change.
        if (h || v) {
            cancelTween(t, TweenField::spd);
            cancelTween(t, TweenField::dir);
        } else {
            cancelTween(t, TweenField::h_);
            cancelTween(t, TweenField::v_);
        }
        setSlot(t, kSlotVelocity, kMoveVelocity);
        // Only a path or a chase survives, and only when the speed as a whole changes. Setting a
        // single component ends them, as does any other movement found in the special slot.
        const bool keeps = !h && !v && slotFilled(t, kSlotSpecial) &&
                           (t.MOV.fn[kSlotSpecial] == kMovePath || t.MOV.fn[kSlotSpecial] == kMoveChase);
        if (!keeps) clearSlot(t, kSlotSpecial);
    });
}
struct DirectionByArgs {
    double ref;
    Expr value;
    Timing t;
};
DirectionByArgs prepDirectionBy(EntryArgs& a) { return {a.number(1), a.expr(2), a.easedFrames(3, 4)}; }
void runDirectionBy(Context& ctx, GameObject& o, const DirectionByArgs& a) {
    double d = numberOf(ctx, o, a.value);
    onMoved(o, [&](auto& t) {
        // Reference 1 turns from the current direction, 2 from the mover's own angle and 3 from
        // the direction to the player; any other value is absolute.
        if (a.ref == 1) {
            d += t.dir;
        } else if (a.ref == 2) {
            d += angleSeen(o, t);
        } else if (a.ref == 3) {
            double px, py;
            playerSeen(ctx, o, t, px, py);
            d += dir(px - t.x, py - t.y);
        }
        // The sum is not wrapped to a circle. From direction 350, reference 1 with value 20 gives
        // 370, so a timed change of a point turns 20 degrees onward instead of 340 back.
        if (tweenedOn(ctx, o, t, TweenField::dir, a.t, t.dir, d)) {
            // A component still being tweened would rewrite the velocity each time and undo the
            // turn.
            cancelTween(t, TweenField::h_);
            cancelTween(t, TweenField::v_);
        } else {
            t.setDir(d);
        }
        clearSlot(t, kSlotSpecial);
    });
}

// ---- 2.33 move-to a point, 2.34 by a displacement ----
struct MoveToPointArgs {
    double xRef;
    Expr x;
    double yRef;
    Expr y;
    double easing, byTime;
    Expr amount;
};
MoveToPointArgs prepMoveToPoint(EntryArgs& a) {
    return {a.number(1), a.expr(2), a.number(3), a.expr(4), a.number(5), a.number(6), a.expr(7)};
}
void runMoveToPoint(Context& ctx, GameObject& o, const MoveToPointArgs& a) {
    const double x = numberOf(ctx, o, a.x);
    const double y = numberOf(ctx, o, a.y);
    // At least 1, whether it means frames or speed, so moveBy neither divides by zero nor gets a
    // duration of zero when going by time. For a displacement of (30, 40) at speed 5 the duration
    // is 50 / 5 = 10 frames times the peak slope.
    const double amount = jsMax(1, numberOf(ctx, o, a.amount));
    onMoved(o, [&](auto& t) {
        double px, py;
        playerSeen(ctx, o, t, px, py);
        const double tx = offsetAt(a.xRef, x, t.x, px), ty = offsetAt(a.yRef, y, t.y, py);
        moveBy(ctx, t, tx - t.x, ty - t.y, a.easing, a.byTime != 0, amount);
    });
}
struct MoveByArgs {
    Expr distance;
    double ref;
    Expr direction;
    double easing, byTime;
    Expr amount;
};
MoveByArgs prepMoveBy(EntryArgs& a) {
    return {a.expr(1), a.number(2), a.expr(3), a.number(4), a.number(5), a.expr(6)};
}
void runMoveBy(Context& ctx, GameObject& o, const MoveByArgs& a) {
    const double distance = numberOf(ctx, o, a.distance);
    double d = numberOf(ctx, o, a.direction);
    // The direction to the player is taken from where the instance (or its point) stands.
    double px = 0, py = 0;
    // The same choice that onMoved makes, taken early because the direction has to be settled
    // before the amount's Expression is evaluated.
    const Mover& t = o.gpi ? static_cast<const Mover&>(*o.gpi) : o;
    if (a.ref == 2) playerSeen(ctx, o, t, px, py);
    // fmod keeps the sign of its first operand, so 360 is added beforehand: an angle of 10 in a
    // group turned by 30 gives 340 instead of -20.
    if (a.ref == 1) d += std::fmod(o.ang - o.gag + 360, 360.0);
    else if (a.ref == 2) d += dir(px - t.x, py - t.y);
    const double amount = jsMax(1, numberOf(ctx, o, a.amount));
    onMoved(o, [&](auto& m) {
        moveBy(ctx, m, dm::cosDeg(d) * distance, -dm::sinDeg(d) * distance, a.easing, a.byTime != 0, amount);
    });
}

// A handler whose record carries a list behind it.
template <class Args, class Item, auto Prep, auto Run>
ActionHandler listAction() {
    ActionHandler h;
    // Prepare and run capture nothing; the functions they call are template parameters, so each
    // instantiation is its own pair of plain functions.
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        std::vector<Item> items;
        const Args r = Prep(a, items);
        // The list is stored directly behind its record, which is where ArgArena::tail looks for
        // it. This happens even if reading failed; the returned flag tells the caller whether the
        // entry is usable.
        args = p.arena.add(r, items.data(), items.size());
        return a.ok();
    };
    // The cast is right only because prepare stored the same Args type. The record is passed on by
    // reference, which keeps its address valid for finding the list.
    h.run = [](Context& ctx, GameObject& o, const void* p) { Run(ctx, o, *static_cast<const Args*>(p)); };
    return h;
}
PathArgs prepPathArgs(EntryArgs& a, std::vector<double>& points) {
    const uint32_t n = prepPath(a, points);
    // The path loops only if the third argument is exactly 1; left out, it counts as 0.
    return {n, a.expr(2), a.numberOr(3, 0) == 1};
}
ClassListArgs prepPushOut(EntryArgs& a, std::vector<uint16_t>& classes) {
    const uint32_t n = prepClasses(a, classes);
    return {n, a.numberOr(2, 0)};
}
// The bounce field is filled with 0 just to complete the shared record; runBounce does not read
// it.
ClassListArgs prepBounce(EntryArgs& a, std::vector<uint16_t>& classes) { return {prepClasses(a, classes), 0}; }

}  // namespace

// Each factory joins a prepare function to the run function that reads its record. Some prepares
// are shared, such as prepValue, prepWave and prepExpr, so changing the arguments of one changes
// every action that uses it.
ActionHandler Stop() { return action<noArgs, runStop>(); }
ActionHandler Speed() { return action<prepValue, runSpeed>(); }
ActionHandler HSpeed() { return action<prepValue, runHSpeed>(); }
ActionHandler VSpeed() { return action<prepValue, runVSpeed>(); }
ActionHandler Direction() { return action<prepDirection, runDirection>(); }
ActionHandler RotationPair() { return action<prepPair, runRotationPair>(); }
ActionHandler MoveToAtSpeed() { return action<prepMoveTo, runMoveTo>(); }
ActionHandler MoveDistance() { return action<prepMoveDistance, runMoveDistance>(); }
ActionHandler Velocity() { return action<prepHV, runHV>(); }
ActionHandler SpeedDirection() { return action<prepSpeedDirection, runSpeedDirection>(); }
ActionHandler Acceleration() { return action<prepAcceleration, runAcceleration>(); }
ActionHandler AutoAngle() { return action<prepAutoAngle, runAutoAngle>(); }
ActionHandler Rotation() { return action<prepRange, runRotation>(); }
ActionHandler AngleOscillation() { return action<prepAngleWave, runAngleWave>(); }
// The two oscillations differ only in the axis, fixed at compile time by the template argument.
ActionHandler HOscillation() { return action<prepWave, runWave<Axis::h>>(); }
ActionHandler VOscillation() { return action<prepWave, runWave<Axis::v>>(); }
ActionHandler FollowPath() { return listAction<PathArgs, double, prepPathArgs, runPath>(); }
ActionHandler ChasePlayer() { return action<prepExpr, runChase>(); }
ActionHandler StickToPlayer() { return action<prepStick, runStickToPlayer>(); }
ActionHandler PushOut() { return listAction<ClassListArgs, uint16_t, prepPushOut, runPushOut>(); }
ActionHandler Deceleration() { return action<prepExpr, runDeceleration>(); }
ActionHandler Jitter() { return action<prepJitter, runJitter>(); }
ActionHandler Bounce() { return listAction<ClassListArgs, uint16_t, prepBounce, runBounce>(); }
ActionHandler FollowView() { return action<prepFollowView, runFollowView>(); }
ActionHandler StickToMarked() { return action<prepStickMarked, runStickToMarked>(); }
ActionHandler MimicPlayer() { return action<prepMimic, runMimic>(); }
ActionHandler FollowPlayerCoordinates() { return action<prepFollowCoordinates, runFollowCoordinates>(); }
ActionHandler StopSpecial() { return action<noArgs, runStopSpecial>(); }
ActionHandler AngleOscillationFrom() { return action<prepWave, runAngleWaveFrom>(); }
ActionHandler SpeedBy() { return action<prepSpeedBy, runSpeedBy>(); }
ActionHandler DirectionBy() { return action<prepDirectionBy, runDirectionBy>(); }
ActionHandler RotationBy() { return action<prepBy, runRotationBy>(); }
ActionHandler MoveToPoint() { return action<prepMoveToPoint, runMoveToPoint>(); }
ActionHandler MoveBy() { return action<prepMoveBy, runMoveBy>(); }
ActionHandler AutoAngleBy() { return action<prepAutoAngleBy, runAutoAngleBy>(); }

}  // namespace ztr::script::handlers
