// Actions of family 1: the instance's look (collision mode, visibility, opacity, frame, tint,
// animation, blend), its geometry (own scale and angle, origin, beam length, place) and the
// settings of built-in kinds. Timed changes go through the instance's Tween table; colour
// transitions through slot 9.
#include <cmath>
#include <limits>

#include "base/numbers.h"
#include "script/args.h"
#include "script/colour_transition.h"
#include "script/movement.h"

namespace ztr::script::handlers {

namespace {

// The older pair [op, v]: op 0 sets v, any other op adds it (1.02 adds multiplying by op 2).
struct Pair {
    double op = 0, v = 0;
    double apply(double current) const { return op == 0 ? v : current + v; }
};
Pair pairOf(EntryArgs& a, size_t k) {
    Pair p;
    a.pair(k, p.op, p.v);
    return p;
}


// Sets the frame index, redrawing when the whole frame changes.
void setFrame(Context& ctx, GameObject& o, double ind) {
    if (std::trunc(ind) != std::trunc(o.ind)) ctx.redraw(o);
    o.ind = ind;
}

double frameCount(const GameObject& o) { return o.spr ? double(o.spr->frames.size()) : 0; }

// ---- 1.01 collision mode ----
struct ModeArgs {
    int mode;
};
ModeArgs prepCollisionMode(EntryArgs& a) {
    const int mode = a.mode(1, 0, std::numeric_limits<int>::max());
    // The mode's class must exist when the instance joins it.
    if (mode >= 2 && a.ctx().classes) a.ctx().classes->intern(mode);
    return {mode};
}
void runCollisionMode(Context& ctx, GameObject& o, const ModeArgs& a) { ctx.setCollisionMode(o, a.mode); }

// ---- 1.02 own scale by pairs ----
struct ScalePairArgs {
    Pair x, y;
    Timing t;
};
ScalePairArgs prepScalePair(EntryArgs& a) { return {pairOf(a, 1), pairOf(a, 2), a.legacyTiming(3)}; }

// The own scale of one axis to `target`, at once (box refreshed) or timed.
void ownScaleTo(Context& ctx, GameObject& o, bool yAxis, const Timing& t, double target) {
    const TweenField f = yAxis ? TweenField::scy : TweenField::scx;
    const double current = yAxis ? o._scy : o._scx;
    if (tweened(ctx, o, f, t, current, target)) return;
    yAxis ? o.scyTo(target) : o.scxTo(target);
    ctx.refreshBox(o);
}
void runScalePair(Context& ctx, GameObject& o, const ScalePairArgs& a) {
    const Pair* axes[2] = {&a.x, &a.y};
    for (int k = 0; k < 2; ++k) {
        const Pair& p = *axes[k];
        if (p.op != 0 && p.v == 0) continue;  // adding or multiplying by 0 leaves the axis alone
        const double current = k ? o._scy : o._scx;
        const double target = p.op == 0 ? p.v : p.op == 2 ? current * p.v : current + p.v;
        ownScaleTo(ctx, o, k == 1, a.t, target);
    }
}

// ---- 1.03 own angle by a pair, 1.20 by op ----
// The own angle (the angle less the group's) to `target`; a timed turn stops the automatic
// angle, which would fight it.
void ownAngleTo(Context& ctx, GameObject& o, const Timing& t, double target) {
    if (tweened(ctx, o, TweenField::ang, t, o.ang, o.gag + target)) {
        clearSlot(o, kSlotAngle);
        return;
    }
    o.angTo(o.gag + target);
    ctx.refreshBox(o);
}
struct AnglePairArgs {
    Pair p;
    Timing t;
};
AnglePairArgs prepAnglePair(EntryArgs& a) { return {pairOf(a, 1), a.legacyTiming(2)}; }
void runAnglePair(Context& ctx, GameObject& o, const AnglePairArgs& a) {
    ownAngleTo(ctx, o, a.t, a.p.apply(o.ang - o.gag));
}

ByArgs prepBy(EntryArgs& a) { return byArgs(a, 1); }
void runAngleBy(Context& ctx, GameObject& o, const ByArgs& a) {
    ownAngleTo(ctx, o, a.t, byValue(ctx, o, a, std::fmod(o.ang - o.gag + 360, 360.0)));
}

// ---- 1.04 hidden ----
struct FlagArgs {
    double v;
};
FlagArgs prepFlag(EntryArgs& a) { return {a.number(1)}; }
// A flag's new value: 2 toggles, any other value sets it when not 0.
bool flagTo(double v, bool current) { return v == 2 ? !current : v != 0; }
void runHidden(Context& ctx, GameObject& o, const FlagArgs& a) { ctx.setHidden(o, flagTo(a.v, o.hd)); }

// ---- 1.05 alpha by a pair, 1.21 by op ----
void alphaTo(Context& ctx, GameObject& o, const Timing& t, double target) {
    target = mM(target, 0, 1);
    if (target == o.al) {
        cancelTween(o, TweenField::al);
        return;
    }
    if (tweened(ctx, o, TweenField::al, t, o.al, target)) return;
    o.al = target;
    ctx.redraw(o);
}
struct PairFramesArgs {
    Pair p;
    Timing t;
};
PairFramesArgs prepPairFrames(EntryArgs& a) { return {pairOf(a, 1), a.plainFrames(2)}; }
void runAlphaPair(Context& ctx, GameObject& o, const PairFramesArgs& a) { alphaTo(ctx, o, a.t, a.p.apply(o.al)); }
void runAlphaBy(Context& ctx, GameObject& o, const ByArgs& a) { alphaTo(ctx, o, a.t, byValue(ctx, o, a, o.al)); }

// ---- 1.06 anchor ----
struct AnchorArgs {
    int anchor;
};
AnchorArgs prepAnchor(EntryArgs& a) { return {a.mode(1, 0, 16)}; }
void runAnchor(Context& ctx, GameObject& o, const AnchorArgs& a) {
    if (!o.spr) return;
    double nx, ny;
    if (a.anchor == 0) {
        if (!o.pool) return;
        nx = o.pool->x;
        ny = o.pool->y;
    } else {
        const int k = a.anchor - 1;
        nx = (k & 1) ? std::floor(o.spr->w / 2) : (k & 2) ? o.spr->w : 0;
        ny = (k & 4) ? std::floor(o.spr->h / 2) : (k & 8) ? o.spr->h : 0;
    }
    const double x0 = o.x, y0 = o.y;
    moveOxy(o, nx, ny);
    // The previous position moves along, so collision resolution sees no motion.
    o.xp += o.x - x0;
    o.yp += o.y - y0;
    o.resetBox();
    ctx.refreshBox(o);
    ctx.redraw(o);
}

// ---- 1.07 length by a pair, 1.22 by op ----
void lengthTo(Context& ctx, GameObject& o, const Timing& t, double target) {
    target = mM(target, 32, 800);
    if (target == o.len) {
        cancelTween(o, TweenField::len);
        return;
    }
    if (tweened(ctx, o, TweenField::len, t, o.len, target)) return;
    o.len = target;
    // An off beam keeps no height: it touches nothing until it is turned on.
    o.beamToLength();
    ctx.refreshBox(o);
    ctx.redraw(o);
}
void runLengthPair(Context& ctx, GameObject& o, const PairFramesArgs& a) { lengthTo(ctx, o, a.t, a.p.apply(o.len)); }
void runLengthBy(Context& ctx, GameObject& o, const ByArgs& a) { lengthTo(ctx, o, a.t, byValue(ctx, o, a, o.len)); }

// ---- 1.08 beam on, 1.09 beam through solids ----
void runBeamOn(Context& ctx, GameObject& o, const FlagArgs& a) {
    const bool on = flagTo(a.v, o.lso);
    if (on == o.lso) return;
    o.lso = on;
    if (o.beamToLength()) ctx.refreshBox(o);
}
void runBeamThrough(Context& ctx, GameObject& o, const FlagArgs& a) {
    const bool through = flagTo(a.v, o.lst);
    if (through == o.lst) return;
    o.lst = through;
    // Back to the full length: the cut-off behaviour measures it again.
    if (o.beamToLength()) ctx.refreshBox(o);
}

// ---- 1.10 place by offset references ----
struct OffsetPlaceArgs {
    OffsetRef x, y;
};
OffsetPlaceArgs prepOffsetPlace(EntryArgs& a) { return {a.offsetRef(1), a.offsetRef(2)}; }
// What 1.10 and 1.18 place: a group member's point (its group then places the member), else
// the instance.
Mover& placed(GameObject& o) { return o.gpi ? static_cast<Mover&>(*o.gpi) : o; }
void runOffsetPlace(Context& ctx, GameObject& o, const OffsetPlaceArgs& a) {
    Mover& t = placed(o);
    double px, py;
    playerSeen(ctx, o, t, px, py);
    const double x = offsetAt(a.x, t.x, px), y = offsetAt(a.y, t.y, py);
    t.setX(x);
    t.setY(y);
    if (o.gpi) ctx.placeByGroup(o);
    ctx.refreshBox(o);
}

// ---- 1.11 frame index [mode, a, b] ----
struct FrameIndexArgs {
    int mode;
    double a, b;
};
FrameIndexArgs prepFrameIndex(EntryArgs& a) {
    FrameIndexArgs r{0, 0, 0};
    const data::PropertyValue* v = a.at(1);
    std::string error;
    double mode = 0;
    if (!v || !v->isList()) {
        a.failWith("needs [mode, a, b]");
        return r;
    }
    const data::PropertyList& form = v->list();
    if (!numberAt(form, 0, mode, error) || !numberAt(form, 1, r.a, error) || (!numberAt(form, 2, r.b, error) && !error.empty()))
        a.failWith(error.empty() ? "needs [mode, a, b]" : error);
    r.mode = int(mode);
    return r;
}
void runFrameIndex(Context& ctx, GameObject& o, const FrameIndexArgs& a) {
    double ind = a.mode == 0 ? a.a : a.mode == 1 ? o.ind + a.a : std::trunc(ctx.rng().rand(a.a, a.b + 1));
    const double count = frameCount(o);
    if (count > 0) {
        if (ind >= count) ind = std::fmod(ind, count);
        while (ind < 0) ind += count;
    }
    setFrame(ctx, o, ind);
}

// ---- 1.12 tint [way, frames], 1.24 tint by way and frames ----
// Way 0 through RGB, 1 and 2 around the hue; frames below 1 set the colour at once.
void tintTo(GameObject& o, const color::Triple& c, ColourWay way, double frames) {
    if (startColourTransition(o, c, way, frames)) setSlot(o, kSlotColour, kMoveColour);
    else clearSlot(o, kSlotColour);
    o.markRedraw();
}
struct TintPairArgs {
    color::Triple c;
    int way;
    double frames;
};
TintPairArgs prepTintPair(EntryArgs& a) {
    TintPairArgs r{a.colour(1), 0, 0};
    const data::PropertyList& l = a.list(2);
    std::string error;
    if (!a.ok()) return r;
    double way = 0;
    if (!numberAt(l, 0, way, error) || !numberAt(l, 1, r.frames, error)) a.fail(2, "is not [way, frames]");
    else if (!(way == 0 || way == 1 || way == 2 || way == 3)) a.fail(2, "has way " + valueText(Value::number(way)) + ", not one of 0 to 3");
    else r.way = int(way);
    return r;
}
void runTintPair(Context&, GameObject& o, const TintPairArgs& a) {
    // Way 0 is at once; the others are the transition ways shifted by one.
    tintTo(o, a.c, ColourWay(a.way == 0 ? 0 : a.way - 1), a.way == 0 ? 0 : a.frames);
}
struct TintArgs {
    color::Triple c;
    int way;
    Expr frames;
};
TintArgs prepTint(EntryArgs& a) { return {a.colour(1), a.mode(2, 0, 2), a.expr(3)}; }
void runTint(Context& ctx, GameObject& o, const TintArgs& a) { tintTo(o, a.c, ColourWay(a.way), numberOf(ctx, o, a.frames)); }

// The looping animation, once, unless the first default behaviour animates its own way.
void animate(GameObject& o) {
    const DefaultList& d = o.DEF;
    if (d.n > 0 && (d.i[0] == kDefAnimationToZero || d.i[0] == kDefPlayerLook)) return;
    for (uint8_t k = 0; k < d.n; ++k)
        if (d.i[k] == kDefLoopAnimation) return;
    addDefault(o, kDefLoopAnimation);
}

// ---- 1.13 animation speed ----
struct ExprArgs {
    Expr v;
};
ExprArgs prepExpr(EntryArgs& a) { return {a.expr(1)}; }
void runAnimationSpeed(Context& ctx, GameObject& o, const ExprArgs& a) {
    o.ims = numberOf(ctx, o, a.v);
    animate(o);
}

// ---- 1.14 sprite by name ----
struct SpriteArgs {
    uint32_t slot;
    bool resetFrame;
};
SpriteArgs prepSprite(EntryArgs& a) {
    const data::PropertyValue* v = a.at(1);
    if (!v || !v->isString()) {
        a.fail(1, "is not a sprite name");
        return {kNoSprite, false};
    }
    const double reset = a.numberOr(2, 0);
    return {namedSprite(a.ctx(), v->string()), reset != 0};
}
// The room's sprite of the name, when it has one and it is not the current one; an animated
// sprite brings the looping animation. Tile frames come with the tiled kinds.
void runSprite(Context& ctx, GameObject& o, const SpriteArgs& a) {
    if (!o.changeSprite(ctx.namedSprite(a.slot))) return;
    ctx.refreshBox(o);
    if (o.pool->ims != 0) animate(o);
    if (BuiltinObject* b = o.asBuiltin()) b->setTile();
    if (a.resetFrame) o.ind = 0;
}

// ---- 1.15 player pose: the sprite named like its own with the pose's suffix ----
struct PoseArgs {
    Pose pose;
};
PoseArgs prepPose(EntryArgs& a) { return {Pose(a.mode(1, 0, 5))}; }
void runPose(Context& ctx, GameObject& o, const PoseArgs& a) {
    const PoolSprite* s = ctx.posedSprite(o, a.pose);
    if (!s) return;
    if (o.changeSprite(s)) ctx.refreshBox(o);
    const double n = double(s->info.frames.size());
    if (n > 0) o.ind = std::fmod(o.ind, n);
    ctx.redraw(o);
}

// ---- call site: 1.17 restyle ----
// Its arguments are checked; the work comes with style records.
// 1.16 [[mode, Expression]]: 0 next page, 1 previous, 2 the page the value names.
struct PageArgs {
    double mode = 0;
    Expr page;
};
PageArgs prepTextPage(EntryArgs& a) {
    const data::PropertyList& l = a.list(1);
    PageArgs r;
    std::string error;
    if (a.ok() && (!numberAt(l, 0, r.mode, error) || l.size() < 2)) a.fail(1, "is not [mode, Expression]");
    if (a.ok()) {
        PrepareCtx& p = a.ctx();
        r.page = p.exprs.compile(l[1], p.where + " argument 1", p.problems);
    }
    return r;
}
void runTextPage(Context& ctx, GameObject& o, const PageArgs& a) {
    // The value is evaluated only when it names the page.
    ctx.textPage(o, a.mode, a.mode == 2 ? numberOf(ctx, o, a.page) : 0);
}
NoArgs prepStyle(EntryArgs& a) {
    a.list(1);
    return {};
}
void runCallSite(Context&, GameObject&, const NoArgs&) {}

// ---- 1.18 place by place references ----
struct PlaceArgs {
    double xRef;
    Expr x;
    double yRef;
    Expr y;
};
PlaceArgs prepPlace(EntryArgs& a) { return {a.number(1), a.expr(2), a.number(3), a.expr(4)}; }
// Both values are evaluated before either moves.
void runPlace(Context& ctx, GameObject& o, const PlaceArgs& a) {
    Mover& t = placed(o);
    double px, py;
    playerSeen(ctx, o, t, px, py);
    const double x = placeAt(a.xRef, numberOf(ctx, o, a.x), t.x, px);
    const double y = placeAt(a.yRef, numberOf(ctx, o, a.y), t.y, py);
    if (x == t.x && y == t.y) return;
    t.setX(x);
    t.setY(y);
    if (o.gpi) ctx.placeByGroup(o);
    ctx.refreshBox(o);
    ctx.redraw(o);
}

// ---- 1.19 own scale by op ----
struct ScaleByArgs {
    int axes;
    ByArgs by;
};
ScaleByArgs prepScaleBy(EntryArgs& a) {
    const int axes = a.mode(1, 0, 2);
    return {axes, {assignOpOf(a.number(2)), a.expr(3), a.easedFrames(4, 5)}};
}
void runScaleBy(Context& ctx, GameObject& o, const ScaleByArgs& a) {
    const Value v = valueOf(ctx, o, a.by.value);
    const Timing& t = a.by.t;
    for (int k = 0; k < 2; ++k) {
        if (a.axes != 2 && a.axes != k) continue;
        const double current = k ? o._scy : o._scx;
        ownScaleTo(ctx, o, k == 1, t, mM(assign(a.by.op, Value::number(current), v).n, -256, 256));
    }
}

// ---- 1.23 frame index by op: a floating remainder keeps the sub-frame position ----
struct FrameByArgs {
    AssignOp op;
    Expr value;
};
FrameByArgs prepFrameBy(EntryArgs& a) { return {assignOpOf(a.number(1)), a.expr(2)}; }
void runFrameBy(Context& ctx, GameObject& o, const FrameByArgs& a) {
    double ind = assign(a.op, Value::number(o.ind), valueOf(ctx, o, a.value)).n;
    const double count = frameCount(o);
    if (count > 0) {
        ind = std::fmod(ind, count);
        if (ind < 0) ind += count;
    }
    setFrame(ctx, o, ind);
}

// ---- 1.25 to 1.28 kind settings ----
struct TwoExprArgs {
    Expr a, b;
};
TwoExprArgs prepTwoExpr(EntryArgs& a) { return {a.expr(1), a.expr(2)}; }
void runConveyor(Context& ctx, GameObject& o, const TwoExprArgs& a) {
    o.csp = mM(numberOf(ctx, o, a.a), 0, 32);
    o.csa = mM(numberOf(ctx, o, a.b), 0, 32);
}
void runGravityZone(Context& ctx, GameObject& o, const ExprArgs& a) { o.ag = mM(numberOf(ctx, o, a.v), 0, 1); }
void runSpeedZone(Context& ctx, GameObject& o, const ExprArgs& a) { o.as = mM(numberOf(ctx, o, a.v), 0, 16); }
ModeArgs prepLanding(EntryArgs& a) { return {a.mode(1, 0, 2)}; }
void runLanding(Context&, GameObject& o, const ModeArgs& a) { o.pfs = a.mode; }

// ---- 1.29 blend mode, 1.30 tint mode ----
ModeArgs prepBlend(EntryArgs& a) { return {a.mode(1, 0, std::numeric_limits<int>::max())}; }
void runBlend(Context& ctx, GameObject& o, const ModeArgs& a) {
    // 1 to 9 are the built-in modes 0 to 8; from 10 the document's own numbers.
    if (a.mode == 0) o.bm.reset();
    else o.bm = a.mode < 10 ? a.mode - 1 : a.mode;
    ctx.redraw(o);
}
void runTintMode(Context& ctx, GameObject& o, const ModeArgs& a) {
    if (a.mode == o.cbm) return;
    o.cbm = a.mode;
    ctx.redraw(o);
}

}  // namespace

ActionHandler CollisionMode() { return action<prepCollisionMode, runCollisionMode>(); }
ActionHandler OwnScalePair() { return action<prepScalePair, runScalePair>(); }
ActionHandler OwnAnglePair() { return action<prepAnglePair, runAnglePair>(); }
ActionHandler Hidden() { return action<prepFlag, runHidden>(); }
ActionHandler AlphaPair() { return action<prepPairFrames, runAlphaPair>(); }
ActionHandler Anchor() { return action<prepAnchor, runAnchor>(); }
ActionHandler LengthPair() { return action<prepPairFrames, runLengthPair>(); }
ActionHandler BeamOn() { return action<prepFlag, runBeamOn>(); }
ActionHandler BeamThroughSolids() { return action<prepFlag, runBeamThrough>(); }
ActionHandler MoveToOffset() { return action<prepOffsetPlace, runOffsetPlace>(); }
ActionHandler FrameIndex() { return action<prepFrameIndex, runFrameIndex>(); }
ActionHandler TintPair() { return action<prepTintPair, runTintPair>(); }
ActionHandler AnimationSpeed() { return action<prepExpr, runAnimationSpeed>(); }
ActionHandler SpriteByName() { return action<prepSprite, runSprite>(); }
ActionHandler PlayerPose() { return action<prepPose, runPose>(); }
ActionHandler TextPage() { return action<prepTextPage, runTextPage>(); }
ActionHandler Restyle() { return action<prepStyle, runCallSite>(); }
ActionHandler MoveToPlace() { return action<prepPlace, runPlace>(); }
ActionHandler OwnScaleBy() { return action<prepScaleBy, runScaleBy>(); }
ActionHandler OwnAngleBy() { return action<prepBy, runAngleBy>(); }
ActionHandler AlphaBy() { return action<prepBy, runAlphaBy>(); }
ActionHandler LengthBy() { return action<prepBy, runLengthBy>(); }
ActionHandler FrameIndexBy() { return action<prepFrameBy, runFrameBy>(); }
ActionHandler Tint() { return action<prepTint, runTint>(); }
ActionHandler Conveyor() { return action<prepTwoExpr, runConveyor>(); }
ActionHandler GravityZone() { return action<prepExpr, runGravityZone>(); }
ActionHandler SpeedZone() { return action<prepExpr, runSpeedZone>(); }
ActionHandler PlatformLanding() { return action<prepLanding, runLanding>(); }
ActionHandler BlendMode() { return action<prepBlend, runBlend>(); }
ActionHandler TintMode() { return action<prepBlend, runTintMode>(); }

}  // namespace ztr::script::handlers
