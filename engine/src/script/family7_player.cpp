// Family 7, the conditions on the player: its place, jumps, gravity, speed, facing, flags,
// health and oxygen, and what it did this frame (PlayerEventFlags). Without a player they are
// false and evaluate nothing, except 7.18, which reads the flags a dying player left.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/numbers.h"
#include "script/args.h"

namespace ztr::script::handlers {

namespace {

// [selector, cmp, Expression] on the player: the value the selector picks cmp the value; a
// selector the pick does not know (false) makes the condition false.
template <bool (*Pick)(const Player&, double which, double& v)>
bool playerHolds(Context& ctx, GameObject& o, const Selected& a) {
    const Player* p = ctx.player();
    double v;
    return p && Pick(*p, a.which, v) && holds(ctx, o, v, a.c);
}

// 7.05 axis 0 x, any other y.
bool place(const Player& p, double axis, double& v) {
    v = axis == 0 ? p.x : p.y;
    return true;
}
// 7.19 0 h_ + ph_, 1 v_ + pv_ (with what moving platforms carried); another is false.
bool speed(const Player& p, double which, double& v) {
    if (which == 0) v = p.h_ + p.ph_;
    else if (which == 1) v = p.v_ + p.pv_;
    else return false;
    return true;
}
// 7.29 0 the jump count; 1 the air jumps left (−1 unlimited, else one less than the jumps
// left, not below 0); another compares 0.
bool jumps(const Player& p, double which, double& v) {
    const double jp = p.jp;
    v = which == 0 ? jp : which == 1 ? (jp == -1 ? -1 : jsMax(p.dj - 1, 0)) : 0;
    return true;
}
// 7.30 0 maximum health, 1 health, 2 gauge capacity, 3 air left; another compares 0.
bool health(const Player& p, double which, double& v) {
    v = which == 0 ? p.mh : which == 1 ? p.nh : which == 2 ? p.og : which == 3 ? p.ng : 0;
    return true;
}

// ---- 7.06, 7.09 [cmp, plain value] ----
struct PlainComparison {
    double op, v;
};
PlainComparison prepPlainComparison(EntryArgs& a) { return {a.number(1), a.number(2)}; }
template <double (*Field)(const Player&)>
bool plainHolds(Context& ctx, GameObject&, const PlainComparison& a) {
    const Player* p = ctx.player();
    return p && ztr::comp(Field(*p), a.op, a.v);
}
double jumpCount(const Player& p) { return p.jp; }
double gravity(const Player& p) { return p.gd; }

// ---- 7.17, 7.18 PlayerEventFlags ----
// The flags an entry asks about, as a mask (bit i: flag i), made at preparation; 0 for a value
// outside the table (never true).
struct EventArgs {
    uint16_t mask;
};
// 7.17's actions: 0.1 any jump, 0.2 ground, 0.3 air, 0.4 wall; 1.1 any move, 1.2 left or
// right, 1.3 up or down a climb, 1.4 left, 1.5 right, 1.6 up, 1.7 down; 2 a shot.
EventArgs prepDid(EntryArgs& a) {
    struct Row {
        double action;
        uint16_t mask;
    };
    static constexpr Row kRows[] = {
        {0.1, 0b1011}, {0.2, 0b1},  {0.3, 0b10},  {0.4, 0b1000}, {1.1, 0b10110100}, {1.2, 0b10100},
        {1.3, 0b10100000}, {1.4, 0b100}, {1.5, 0b10000}, {1.6, 0b100000}, {1.7, 0b10000000}, {2, 0b1000000},
    };
    const double action = a.number(1);
    for (const Row& r : kRows)
        if (r.action == action) return {r.mask};
    return {0};
}
bool did(Context& ctx, GameObject&, const EventArgs& a) { return ctx.player() && ctx.playerRaised(a.mask); }
// 7.18's which: 0 died (flag 8), 1 hurt (flag 9, also raised on death).
EventArgs prepHarmed(EntryArgs& a) {
    const double which = a.number(1);
    return {uint16_t(which == 0 ? 1u << 8 : which == 1 ? 1u << 9 : 0)};
}
bool harmed(Context& ctx, GameObject&, const EventArgs& a) { return ctx.playerRaised(a.mask); }

// ---- 7.20 facing: v 1 right (horizontal scale above 0), v 0 left ----
bool facing(Context& ctx, GameObject&, const Plain& a) {
    const Player* p = ctx.player();
    return p && (p->scx > 0 ? a.v == 1 : a.v == 0);
}

// ---- 7.22 [value, which]: a flag equals value: 0 dot mode, 1 continuous shooting, 2 fine
// stepping, 3 killable ----
struct FlagArgs {
    double value, which;
};
FlagArgs prepFlag(EntryArgs& a) { return {a.number(1), a.number(2)}; }
bool flagIs(Context& ctx, GameObject&, const FlagArgs& a) {
    const Player* p = ctx.player();
    if (!p) return false;
    const double flag = a.which == 0   ? p->dk
                        : a.which == 1 ? p->cs
                        : a.which == 2 ? p->ad
                        : a.which == 3 ? p->eKl
                                       : std::numeric_limits<double>::quiet_NaN();
    return flag == a.value;
}

}  // namespace

ConditionHandler PlayerPlaceIs() { return condition<selected, playerHolds<place>>(); }
ConditionHandler PlayerJumpCountIs() { return condition<prepPlainComparison, plainHolds<jumpCount>>(); }
ConditionHandler PlayerGravityIs() { return condition<prepPlainComparison, plainHolds<gravity>>(); }
ConditionHandler PlayerDid() { return condition<prepDid, did>(); }
ConditionHandler PlayerHarmed() { return condition<prepHarmed, harmed>(); }
ConditionHandler PlayerSpeedIs() { return condition<selected, playerHolds<speed>>(); }
ConditionHandler PlayerFacing() { return condition<plain, facing>(); }
ConditionHandler PlayerFlagIs() { return condition<prepFlag, flagIs>(); }
ConditionHandler PlayerJumpsIs() { return condition<selected, playerHolds<jumps>>(); }
ConditionHandler PlayerHealthIs() { return condition<selected, playerHolds<health>>(); }

}  // namespace ztr::script::handlers
