// Family 7: conditions on the instance and the game's state (those on the player are in
// family7_player.cpp). A condition entry is [code, orFlag, argument 1, ...]; comparisons use the
// operator numbers of `comp`. A selector outside its table either compares 0 (where the
// catalogue says so) or makes the condition false without evaluating anything.
#include <cmath>

#include "base/numbers.h"
#include "objects/kind_text_box.h"
#include "script/args.h"

namespace ztr::script::handlers {

namespace {

struct CompareArgs {
    Expr a;
    double op;
    Expr b;
};

struct VariableArgs {
    NameId name;
    double op;
    Expr value;
};

// 7.01 [indexExpr, state]
struct SwitchIsArgs {
    Expr index;
    double state;
};

// 7.38, 7.39 [ConditionList]: the nested list as a block without branches.
struct NestedArgs {
    Block list;
};

bool prepareCompare(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    const CompareArgs r{a.expr(1), a.number(2), a.expr(3)};
    args = p.arena.add(r);
    return a.ok();
}

bool prepareVariable(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    const VariableArgs r{a.name(1), a.number(2), a.expr(3)};
    args = p.arena.add(r);
    return a.ok();
}

bool prepareNested(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    const data::PropertyList& list = a.list(1);
    if (!a.ok()) return false;
    args = p.arena.add(NestedArgs{prepareNestedConditions(p, list)});
    return true;
}

// Whether a switch in `state` is in the asked state: 0 turned on this frame, 1 turned off this
// frame, 2 on (either on state), 3 off (never set, off or turned off); any other is false.
bool switchIs(uint8_t state, double asked) {
    if (asked == 0) return state == 1;
    if (asked == 1) return state == 3;
    if (asked == 2) return state == 1 || state == 2;
    if (asked == 3) return state == 0 || state == 3;
    return false;
}

// A variable of the room or the game that must exist: the value is not evaluated when it does
// not (nothing to compare it with).
template <bool (Context::*Read)(NameId, Value&) const>
ConditionHandler existingVariableIs() {
    ConditionHandler h;
    h.prepare = prepareVariable;
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const VariableArgs*>(p);
        Value v;
        return (ctx.*Read)(a.name, v) && comp(v, a.op, valueOf(ctx, o, a.value));
    };
    return h;
}

// The nested list evaluated with a block's rules (groups in order, stopping once known).
template <bool Want>
ConditionHandler nestedIs() {
    ConditionHandler h;
    h.prepare = prepareNested;
    h.test = [](Context& ctx, GameObject&, const void* p) {
        return testConditions(*ctx.exec(), static_cast<const NestedArgs*>(p)->list) == Want;
    };
    return h;
}

}  // namespace

ConditionHandler RoomSwitchIs() {
    ConditionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::condition);
        const SwitchIsArgs r{a.expr(1), a.number(2)};
        args = p.arena.add(r);
        return a.ok();
    };
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const SwitchIsArgs*>(p);
        return switchIs(ctx.roomSwitch(slotOf(numberOf(ctx, o, a.index))), a.state);
    };
    return h;
}

ConditionHandler SaveVariableIs() { return existingVariableIs<&Context::saveVariable>(); }

// 7.10 [name, cmp, Expression]: the instance's variable (0 when unset) cmp the value.
ConditionHandler InstanceVariableIs() {
    ConditionHandler h;
    h.prepare = prepareVariable;
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const VariableArgs*>(p);
        const Value* v = ctx.exec()->st.VAR.find(a.name);
        return comp(v ? *v : Value::number(0), a.op, valueOf(ctx, o, a.value));
    };
    return h;
}

// 7.14 [indexExpr, cmp, Expression]: Counter index (truncated, clamped to 0..9999) cmp the value.
ConditionHandler CounterIs() {
    ConditionHandler h;
    h.prepare = prepareCompare;
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const CompareArgs*>(p);
        const size_t index = slotOf(numberOf(ctx, o, a.a));
        return comp(Value::number(ctx.counter(index)), a.op, valueOf(ctx, o, a.b));
    };
    return h;
}

ConditionHandler RoomVariableIs() { return existingVariableIs<&Context::roomVariable>(); }

// 7.37 [A, cmp, B]: A cmp B, A evaluated first.
ConditionHandler ValuesCompare() {
    ConditionHandler h;
    h.prepare = prepareCompare;
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const CompareArgs*>(p);
        const Value first = valueOf(ctx, o, a.a);
        return comp(first, a.op, valueOf(ctx, o, a.b));
    };
    return h;
}

ConditionHandler NestedListTrue() { return nestedIs<true>(); }
ConditionHandler NestedListFalse() { return nestedIs<false>(); }

namespace {

// ---- one value of the instance compared ----

// [cmp, Expression]: a field cmp the value.
Comparison prepComparison(EntryArgs& a) { return comparison(a, 1); }
template <double (*Field)(const GameObject&)>
bool fieldHolds(Context& ctx, GameObject& o, const Comparison& c) {
    return holds(ctx, o, Field(o), c);
}

// [selector, cmp, Expression]: the value the selector picks cmp the value.
template <double (*Pick)(Context&, const GameObject&, double)>
bool pickedHolds(Context& ctx, GameObject& o, const Selected& a) {
    return holds(ctx, o, Pick(ctx, o, a.which), a.c);
}

// The normalised difference a − b in (−180, 180].
double angleDifference(double a, double b) {
    const double d = std::fmod(a - b + 360, 360.0);
    return d > 180 ? d - 360 : d;
}
double towardPlayer(Context& ctx, const GameObject& o) { return dir(ctx.plyX() - o.x, ctx.plyY() - o.y); }

// 7.02 axis 0 x, any other y.
double position(Context&, const GameObject& o, double axis) { return axis == 0 ? o.x : o.y; }
// 7.04 axis 0 the horizontal scale, any other the vertical.
double scale(Context&, const GameObject& o, double axis) { return axis == 0 ? o.scx : o.scy; }
// 7.11 0 h_, 1 v_, 2 spd; another compares 0.
double speed(Context&, const GameObject& o, double which) {
    return which == 0 ? o.h_ : which == 1 ? o.v_ : which == 2 ? o.spd : 0;
}
// 7.12 0 the angle; 1 angle − direction; 2 angle − direction to the player's last known place;
// another compares 0.
double angle(Context& ctx, const GameObject& o, double which) {
    return which == 0 ? double(o.ang)
           : which == 1 ? angleDifference(o.ang, o.dir)
           : which == 2 ? angleDifference(o.ang, towardPlayer(ctx, o))
                        : 0;
}
// 7.15 0 the direction; 1 direction − direction to the player's last known place; another 0.
double direction(Context& ctx, const GameObject& o, double which) {
    return which == 0 ? o.dir : which == 1 ? angleDifference(o.dir, towardPlayer(ctx, o)) : 0;
}

double alpha(const GameObject& o) { return o.al; }
double gravityZone(const GameObject& o) { return o.ag; }
double speedZone(const GameObject& o) { return o.as; }
// A beam that stops at solids is as long as its cut-off (the height before scaling, which the
// cut-off behaviour keeps in `_h`) while on; every other object has its `len`.
double length(const GameObject& o) {
    if (o.lso && !o.lst)
        for (uint8_t k = 0; k < o.DEF.n; ++k)
            if (o.DEF.i[k] == kDefLaserCut) return o._h;
    return o.len;
}

// ---- 7.16 frame index ----
struct FrameArgs {
    Comparison c;
    bool exact;
};
FrameArgs prepFrame(EntryArgs& a) { return {comparison(a, 1), a.number(3) != 0}; }
bool frameHolds(Context& ctx, GameObject& o, const FrameArgs& a) {
    return holds(ctx, o, a.exact ? o.ind : std::trunc(o.ind), a.c);
}

// ---- 7.21 position relative to a reference ----
struct RelativeArgs {
    double axis, relTo;
    Comparison c;
};
RelativeArgs prepRelative(EntryArgs& a) { return {a.number(1), a.number(2), comparison(a, 3)}; }
bool relativeHolds(Context& ctx, GameObject& o, const RelativeArgs& a) {
    const bool x = a.axis == 0;
    double ref;
    if (a.relTo == 0) {
        ref = x ? o.xs : o.ys;
    } else if (a.relTo == 1) {
        ref = x ? ctx.plyX() : ctx.plyY();
    } else if (a.relTo == 2) {
        FollowTarget view;
        view.kind = FollowTarget::Kind::view;
        double vx, vy;
        ctx.targetAt(view, vx, vy);
        ref = x ? vx : vy;
    } else if (a.relTo == 3) {
        // Its group controller's place; false outside a group.
        const GameObject* c = ctx.groupController(o);
        if (!c) return false;
        ref = x ? c->x : c->y;
    } else {
        return false;  // no such reference
    }
    return holds(ctx, o, (x ? o.x : o.y) - ref, a.c);
}

// ---- 7.03, 7.23, 7.34, 7.35 settings equal to a plain number ----
bool hiddenIs(Context&, GameObject& o, const Plain& a) { return double(o.hd) == a.v; }
bool collisionModeIs(Context&, GameObject& o, const Plain& a) {
    const BuiltinObject* b = o.asBuiltin();
    return b && double(b->cm) == a.v;
}

// ---- 7.40, 7.41 a text box's transition and page ----
// The text box state of o, or null for anything else.
const TextBoxState* textBox(GameObject& o) {
    const BuiltinObject* b = o.asBuiltin();
    return b && b->obj == 63 && b->ks ? &b->state<TextBoxState>() : nullptr;
}
// [v]: v 0 nothing is being typed or faded, otherwise something is.
bool textAnimatingIs(Context&, GameObject& o, const Plain& a) {
    const TextBoxState* t = textBox(o);
    return t && (a.v == 0 ? t->txT == 0 : t->txT != 0);
}
bool textPageHolds(Context& ctx, GameObject& o, const Comparison& c) {
    const TextBoxState* t = textBox(o);
    return t && holds(ctx, o, t->txi, c);
}
// 7.08 [v]: a save state exists and v is not 0, or none does and v is 0.
bool saveExistsIs(Context& ctx, GameObject&, const Plain& a) { return ctx.saveExists() == (a.v != 0); }
bool platformLandingIs(Context&, GameObject& o, const Plain& a) { return double(o.pfs) == a.v; }
bool beamOnIs(Context&, GameObject& o, const Plain& a) { return double(o.lso) == a.v; }

// ---- 7.24 distance ----
// [[mode, x, y], cmp, Expression]: mode 0 to the player's last known place, 1 to (x, y).
struct DistanceArgs {
    double mode, x, y;
    Comparison c;
};
DistanceArgs prepDistance(EntryArgs& a) {
    DistanceArgs d{0, 0, 0, comparison(a, 2)};
    const data::PropertyList& l = a.list(1);
    std::string error;
    if (a.ok() && (!numberAt(l, 0, d.mode, error) || (!numberAt(l, 1, d.x, error) && !error.empty()) ||
                   (!numberAt(l, 2, d.y, error) && !error.empty())))
        a.fail(1, "is not a place [mode, x, y]");
    return d;
}
bool distanceHolds(Context& ctx, GameObject& o, const DistanceArgs& a) {
    double tx, ty;
    if (a.mode == 0) tx = ctx.plyX(), ty = ctx.plyY();
    else if (a.mode == 1) tx = a.x, ty = a.y;
    else return false;
    return holds(ctx, o, dis(tx - o.x, ty - o.y), a.c);
}

// ---- 7.25 to 7.27 every marked instance ----
// [selection, which, cmp, Expression]: the value is evaluated once, then the selection visits
// the MarkedList (dropping destroyed entries, drawing for mode 3); true when it visited some
// and every one compared true.
struct MarkedArgs {
    double selection, which;
    Comparison c;
};
MarkedArgs prepMarked(EntryArgs& a) { return {a.number(1), a.number(2), comparison(a, 3)}; }
template <double (*Read)(const GameObject& self, const GameObject& m, double which), bool (*Known)(double which)>
bool everyMarkedHolds(Context& ctx, GameObject& o, const MarkedArgs& a) {
    if (!Known(a.which)) return false;
    const Value ref = valueOf(ctx, o, a.c.value);
    size_t visited = 0, held = 0;
    ctx.exec()->st.mK.select(a.selection, ctx.handles(), ctx.rng(), [&](GameObject& m) {
        ++visited;
        if (comp(Value::number(Read(o, m, a.which)), a.c.op, ref)) ++held;
    });
    return visited != 0 && held == visited;
}
bool anyAxis(double) { return true; }
bool speedSelector(double which) { return which == 0 || which == 1 || which == 2; }
double markedPosition(const GameObject&, const GameObject& m, double axis) { return axis == 0 ? m.x : m.y; }
double markedOffset(const GameObject& self, const GameObject& m, double axis) {
    return axis == 0 ? m.x - self.x : m.y - self.y;
}
double markedSpeed(const GameObject&, const GameObject& m, double which) {
    return which == 0 ? m.h_ : which == 1 ? m.v_ : m.spd;
}

// ---- 7.28 sprite ----
// [negate, spriteName]: the name has a slot (namedSprite), resolved per room.
struct SpriteIsArgs {
    uint32_t slot;
    bool negate;
};
SpriteIsArgs prepSpriteIs(EntryArgs& a) {
    const double negate = a.number(1);
    const data::PropertyValue* v = a.at(2);
    if (!v || !v->isString()) {
        a.fail(2, "is not a sprite name");
        return {kNoSprite, false};
    }
    return {namedSprite(a.ctx(), v->string()), negate != 0};
}
bool spriteIs(Context& ctx, GameObject& o, const SpriteIsArgs& a) {
    const PoolSprite* s = ctx.namedSprite(a.slot);
    const bool is = s && o.spr == &s->info;
    return is != a.negate;
}

}  // namespace

ConditionHandler PositionIs() { return condition<selected, pickedHolds<position>>(); }
ConditionHandler HiddenIs() { return condition<plain, hiddenIs>(); }
ConditionHandler SaveExistsIs() { return condition<plain, saveExistsIs>(); }
ConditionHandler ScaleIs() { return condition<selected, pickedHolds<scale>>(); }
ConditionHandler SpeedIs() { return condition<selected, pickedHolds<speed>>(); }
ConditionHandler AngleIs() { return condition<selected, pickedHolds<angle>>(); }
ConditionHandler AlphaIs() { return condition<prepComparison, fieldHolds<alpha>>(); }
ConditionHandler DirectionIs() { return condition<selected, pickedHolds<direction>>(); }
ConditionHandler FrameIs() { return condition<prepFrame, frameHolds>(); }
ConditionHandler RelativePositionIs() { return condition<prepRelative, relativeHolds>(); }
ConditionHandler CollisionModeIs() { return condition<plain, collisionModeIs>(); }
ConditionHandler DistanceIs() { return condition<prepDistance, distanceHolds>(); }
ConditionHandler MarkedPositionsAre() { return condition<prepMarked, everyMarkedHolds<markedPosition, anyAxis>>(); }
ConditionHandler MarkedOffsetsAre() { return condition<prepMarked, everyMarkedHolds<markedOffset, anyAxis>>(); }
ConditionHandler MarkedSpeedsAre() { return condition<prepMarked, everyMarkedHolds<markedSpeed, speedSelector>>(); }
ConditionHandler SpriteIs() { return condition<prepSpriteIs, spriteIs>(); }
ConditionHandler GravityZoneIs() { return condition<prepComparison, fieldHolds<gravityZone>>(); }
ConditionHandler SpeedZoneIs() { return condition<prepComparison, fieldHolds<speedZone>>(); }
ConditionHandler PlatformLandingIs() { return condition<plain, platformLandingIs>(); }
ConditionHandler BeamOnIs() { return condition<plain, beamOnIs>(); }
ConditionHandler LengthIs() { return condition<prepComparison, fieldHolds<length>>(); }
ConditionHandler TextAnimatingIs() { return condition<plain, textAnimatingIs>(); }
ConditionHandler TextPageIs() { return condition<prepComparison, textPageHolds>(); }

}  // namespace ztr::script::handlers
