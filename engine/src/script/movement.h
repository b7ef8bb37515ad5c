// Movement: the functions an object's movement slots hold, the default behaviours that follow
// them, and the entry points through which actions start movements. This header is the
// contract the movement actions build on.
//
// Contract:
// - An object's slots (GameObject::MOV) hold one function number each; runMovement calls the
//   filled ones from slot 9 down to slot 0, reading each slot as it reaches it (a lower slot
//   filled meanwhile runs in this frame), clears those whose function reports done, runs the
//   default behaviours (GameObject::DEF) in order, then ends the routine (grid update, or
//   destruction outside the room).
// - Filling a slot or adding a default behaviour gives the object the move phase bit; nothing
//   ever takes it off (an empty routine costs a test).
// - What the functions keep between frames is one Motion block per object, made by motion()
//   at the object's first movement action and reused by later ones. After that, starting or
//   running a movement allocates nothing (a path's step list keeps its capacity) and looks up
//   no name.
// - Every drawn field a function or Tween writes goes through the object's setters or marks
//   its layer for redraw; seeded draws follow the documented order (jitter: h, then v, none at
//   amplitude 0); trigonometry goes through dm.
// - A follow target that is an instance is held by handle: once swept it yields the place where
//   it was last seen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "objects/handle.h"
#include "script/tween.h"

namespace ztr {
class GameObject;
class BuiltinObject;
class GroupPoint;
struct World;
}  // namespace ztr

namespace ztr::script {

// Slots by use.
enum MovementSlot : uint8_t {
    kSlotVelocity = 0,
    kSlotAcceleration = 1,
    kSlotAngle = 2,
    kSlotWave = 3,     // oscillation or jitter
    kSlotSpecial = 4,  // chase, move-to, sync-list registration, path
    kSlotTweens = 5,
    kSlotColour = 9,
};

// MovementFunction numbers (`Lib.mov`). 9 and 11 are set-up functions (startMoveTo,
// startTween), 12, 13 and 15 do nothing.
enum MovementFunction : uint8_t {
    kMoveVelocity = 0,
    kMoveAcceleration = 1,
    kMoveAngleToDirection = 2,
    kMoveAngleToPlayer = 3,
    kMoveRotation = 4,
    kMoveAngleOscillation = 5,
    kMoveOscillation = 6,
    kMoveTweens = 7,
    kMoveChase = 8,
    kMoveToStart = 9,
    kMoveToStep = 10,
    kMoveTweenStart = 11,
    kMoveSyncList = 14,
    kMovePath = 16,
    kMoveJitter = 17,
    kMoveColour = 18,
    kMoveFunctions = 19,
};

// DefaultBehaviour numbers (`Lib.def`) and their flags (behaviour flags of program.h).
enum DefaultBehaviour : uint8_t {
    kDefLoopAnimation = 0,
    kDefAnimationToZero = 1,
    kDefValueBar = 2,
    kDefLaserCut = 3,
    kDefFalling = 4,
    kDefPlayerLook = 5,
    kDefSyncList = 6,
    kDefaultBehaviours = 7,
};
// The flags default behaviour `index` ORs into its object's behaviour flags (0 for an index
// outside the table).
uint8_t defaultBehaviourFlags(int index);

// The fields a Tween can drive, in the order of the Tween table's array (not the write order).
enum class TweenField : uint8_t { scx, scy, ang, al, len, h_, v_, spd, dir, rot };
inline constexpr size_t kTweenFields = 10;

// The Tween table (`tC`): one Tween per field, run in the order they were started (the write
// order); restarting a running field keeps its place, a finished one leaves the order. The
// Tweens are kept in that order, so a table with one or two running reads one or two lines.
struct TweenTable {
    std::array<TweenField, kTweenFields> field{};  // field of the k-th Tween
    uint8_t n = 0;
    std::array<Tween, kTweenFields> t{};  // the running ones first, in the write order

    bool running(TweenField f) const;
    // Starts f anew; a field not running joins the end of the order.
    Tween& start(TweenField f);
    void cancel(TweenField f);
    // Drops the k-th Tween; the later ones move up.
    void remove(uint8_t k);
};

// A move-to (`pT`): a progress Tween from 0 to 1 and the displacement it covers.
struct MoveTo {
    Tween p;
    double tx = 0, ty = 0;  // target
    double dx = 0, dy = 0;  // displacement
    double done = 0;        // progress so far
};

// A path (`pth`): relative steps (dx, dy pairs); the current step's unit vector and end point,
// and the progress point, relative to the path's start. What a frame reads lies in the first
// line (the step count kept beside it); the steps themselves are read at corners only.
struct Path {
    double ux = 0, uy = 0;
    double ex = 0, ey = 0;
    double px = 0, py = 0;
    uint32_t at = 0;  // current step
    uint32_t n = 0;   // steps: steps.size() / 2
    bool loop = false;
    std::vector<double> steps;
};

// What a chase or a sync follows (`yO`). The follow subsystem adds its delayed record.
// One coordinate of action 2.27's target: the player's x or y read through a queue `delay`
// reads long. The queue's room is made when the action runs, so a read allocates nothing.
struct DelayQueue {
    bool on = false;     // this coordinate follows a source
    bool fromY = false;  // the source is the player's y (else its x)
    std::vector<double> ring;
    size_t head = 0, size = 0;
    explicit DelayQueue(bool on = false, bool fromY = false, uint32_t delay = 0);
    // Appends v; once more than `delay` values came in, yields (and drops) the oldest; while
    // it fills, yields the oldest so far.
    double read(double v);
};
struct DelayedCoordinates {
    DelayQueue x, y;
};

struct FollowTarget {
    enum class Kind : uint8_t { none, player, view, instance, delayed };
    Kind kind = Kind::none;
    Handle h;               // Kind::instance
    double x = 0, y = 0;    // where it was last seen
    // Kind::delayed: the player's coordinates through their queues (each read advances them;
    // while there is no player the last values stay).
    std::shared_ptr<DelayedCoordinates> delayed;
};

// An object's movement state (cold; GameObject::motion). What the functions read every frame
// comes first and the Tween table's running entries right after it, so a moving object touches
// the start of its block only; the follow target and sync offsets come last.
struct Motion {
    double hSin = 0, hSinA = 0, hSinSpd = 0;
    double vSin = 0, vSinA = 0, vSinSpd = 0;
    double addX = 0, addY = 0;  // current oscillation or jitter offsets
    double addH = 0, addV = 0;  // the parts of the velocity that made them
    double aAD = 0;  // automatic angle offset
    double rot = 0;  // rotation per frame
    double angSin = 0, angSinO = 0, angSinA = 0, angSinSpd = 0;
    MoveTo pT;
    alignas(64) Path pth;
    // From a line's start: the order and the first Tween share it.
    alignas(64) TweenTable tC;
    FollowTarget yO;
    double syncX = 0, syncY = 0, syncXS = 1, syncYS = 1;
    bool syncXSet = false, syncYSet = false;
    // Player-look sync (default behaviour 5): what it copies and how many frames late, and the
    // player's looks of the frames still to come (a ring of syncST + 1, made when installed).
    bool syncS = false, syncSS = false, syncSA = false;
    double syncST = 0;
    struct Look {
        bool empty = true;  // no player that frame
        uint8_t pose = 0;
        double frame = 0, g = 0, facing = 1;
    };
    std::vector<Look> looks;
    size_t lookHead = 0, lookCount = 0;
    double csd = 0;  // conveyor drift
};

// o's movement state, made on first use.
Motion& motion(GameObject& o);

// Slots: fill one with a function (the object gets its move phase bit); clear one (`Md`).
void setSlot(GameObject& o, int slot, uint8_t fn);
void clearSlot(GameObject& o, int slot);
bool slotFilled(const GameObject& o, int slot);
// Adds a default behaviour at the end of `DEF` (with the move phase bit), or, with `first`,
// replaces its first entry (the player-look sync). A full list keeps what it has.
void addDefault(GameObject& o, uint8_t index, bool first = false);

// Timed change of a field: the field's Tween starts anew from `from` by `delta` over `frames`
// and slot 5 runs the table. An infinite count holds `from` for ever; a count of 0, below 0 or
// NaN writes from + delta in the next run.
void startTween(GameObject& o, TweenField f, double frames, double from, double delta, Easing e);
void cancelTween(GameObject& o, TweenField f);
// The speed Tweens (`h_`, `v_`, `spd`, `dir`), cancelled by every mover that sets the velocity.
void cancelSpeedTweens(GameObject& o);

// Move-to by (dx, dy) over `frames` with easing e (function 9): slot 0 and slot 4 (function
// 10) run it. A zero displacement, or an infinite count, stops the object instead (speed 0,
// slots 0 and 4 cleared). Both ways cancel the speed Tweens and clear slots 1 and 3.
void startMoveTo(GameObject& o, double dx, double dy, double frames, Easing e);

// Path of relative steps (x0, y0, x1, y1, ...; a trailing odd number is ignored) at `speed`:
// steps of no length (or not finite) are dropped; nothing left, or a speed not above 0, stops
// the object and clears slot 4. Otherwise the velocity points along the first step and slots 0
// and 4 (function 16) follow it, looping when `loop`. Both ways cancel the speed Tweens and
// clear slots 1 and 3.
void startPath(GameObject& o, const double* points, size_t count, double speed, bool loop);

// Position oscillation on one axis (function 6): amplitude, period in frames (below 4 counts
// as 4) and phase in degrees. The offset restarts at amplitude × sin(phase); the velocity part
// of a previous oscillation on the axis is taken off. Slots 0 and 3 filled, slot 4 cleared,
// the axis's speed Tween and those of `spd` and `dir` cancelled.
enum class Axis : uint8_t { h, v };
void startOscillation(GameObject& o, Axis axis, double amplitude, double period, double phaseDeg);

// Jitter (function 17) with the two amplitudes: offsets restart at 0 unless jitter already
// runs; the velocity parts of previous offsets are taken off. Slots 0 and 3 filled, slot 4
// cleared; Tweens of `h_` (h amplitude not 0), `v_` (v amplitude not 0), `spd` and `dir`
// cancelled.
void startJitter(GameObject& o, double hAmplitude, double vAmplitude);

// Angle oscillation (function 5) about `centre`: amplitude, period in frames (below 4 counts
// as 4), phase in degrees. Slot 2 filled; the angle Tween cancelled.
void startAngleOscillation(GameObject& o, double centre, double amplitude, double period, double phaseDeg);

// Chase (function 8) of `target` at `speed` (negative: flee): slot 0 and slot 4 filled, slots
// 1 and 3 cleared, speed Tweens cancelled; the chase runs once at once.
void startChase(World& w, GameObject& o, FollowTarget target, double speed);

// The movement routine of an instance's move step (slots, default behaviours, then a group
// member's point slots); the caller ends it (script::move: grid update or out of the room).
void runMovement(World& w, GameObject& o);

// A group member's point (objects/group.h) moves by the same functions as far as they move a
// bare point: velocity, acceleration, oscillation, jitter, the Tweens of the velocity, move-to
// and paths. Its slots run in its member's move step, after the member's own (runPointMovement).
Motion& motion(GroupPoint& p);
void setSlot(GroupPoint& p, int slot, uint8_t fn);
void clearSlot(GroupPoint& p, int slot);
bool slotFilled(const GroupPoint& p, int slot);
void startTween(GroupPoint& p, TweenField f, double frames, double from, double delta, Easing e);
void cancelTween(GroupPoint& p, TweenField f);
void cancelSpeedTweens(GroupPoint& p);
void startMoveTo(GroupPoint& p, double dx, double dy, double frames, Easing e);
void startPath(GroupPoint& p, const double* points, size_t count, double speed, bool loop);
void startOscillation(GroupPoint& p, Axis axis, double amplitude, double period, double phaseDeg);
void startJitter(GroupPoint& p, double hAmplitude, double vAmplitude);
void runPointMovement(World& w, GroupPoint& p);

// Single steps, for the routine and for tests.
// Runs movement function `fn` on o; true when it is done.
bool runFunction(World& w, GameObject& o, uint8_t fn);
// Runs default behaviour `index` on o.
void runDefault(World& w, GameObject& o, uint8_t index);
// The player-look sync applied at once, the frame the player's own (2.26 without a delay).
void takePlayerLook(World& w, GameObject& o);
// Where a follow target is now (a swept instance: where it was last seen).
void targetPosition(World& w, FollowTarget& t, double& x, double& y);

// Installs default behaviour `index` from a record's `def` when an instance is set up.
void installDefault(World& w, BuiltinObject& o, int index);

}  // namespace ztr::script
