// Family 1: the instance's appearance and geometry.
#include <cmath>

#include "script/args.h"

namespace ztr::script::handlers {

namespace {

// 1.11 [mode, a, b]: the frame index set (0), moved (1) or drawn between a and b + 1 (2).
struct FrameIndexArgs {
    int mode;
    double a, b;
};

// 1.18 [xRef, xExpr, yRef, yExpr]: a place per axis.
struct PlaceArgs {
    double xRef;
    Expr x;
    double yRef;
    Expr y;
};

// A place reference: 1 this instance's coordinate + v, 2 the player's last known one + v, any
// other the value itself.
double place(double ref, double v, double self, double player) {
    return ref == 1 ? self + v : ref == 2 ? player + v : v;
}

// 1.23 [op, Expression]: the frame index by an assignment operator.
struct FrameByArgs {
    AssignOp op;
    Expr value;
};

// Sets the frame index, redrawing when the whole frame changes.
void setFrame(Context& ctx, GameObject& o, double ind) {
    if (std::trunc(ind) != std::trunc(o.ind)) ctx.redraw(o);
    o.ind = ind;
}

}  // namespace

ActionHandler FrameIndex() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        if (e.size() < 2 || !e[1].isList()) {
            error = "needs [mode, a, b]";
            return false;
        }
        const data::PropertyList& form = e[1].list();
        double mode = 0, a = 0, b = 0;
        if (!numberAt(form, 0, mode, error) || !numberAt(form, 1, a, error)) {
            if (error.empty()) error = "needs [mode, a, b]";
            return false;
        }
        if (!numberAt(form, 2, b, error) && !error.empty()) return false;
        args = p.arena.add(FrameIndexArgs{int(mode), a, b});
        return true;
    };
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const FrameIndexArgs*>(p);
        double ind = a.mode == 0 ? a.a : a.mode == 1 ? o.ind + a.a : std::trunc(ctx.rng().rand(a.a, a.b + 1));
        const double count = o.spr ? double(o.spr->frames.size()) : 0;
        if (count > 0) {
            if (ind >= count) ind = std::fmod(ind, count);
            while (ind < 0) ind += count;
        }
        setFrame(ctx, o, ind);
    };
    return h;
}

// Moves to a place per axis, both values evaluated before either moves. Members of groups are
// placed through their group point, which comes with groups; until then they move themselves.
ActionHandler MoveToPlace() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        const PlaceArgs r{a.number(1), a.expr(2), a.number(3), a.expr(4)};
        args = p.arena.add(r);
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const PlaceArgs*>(p);
        const double x = place(a.xRef, numberOf(ctx, o, a.x), o.x, ctx.plyX());
        const double y = place(a.yRef, numberOf(ctx, o, a.y), o.y, ctx.plyY());
        if (x == o.x && y == o.y) return;
        o.setX(x);
        o.setY(y);
        ctx.refreshBox(o);
        ctx.redraw(o);
    };
    return h;
}

// The frame index by op, brought into 0 <= index < frame count by a floating remainder, so a
// fraction stays (the animation's sub-frame position).
ActionHandler FrameIndexBy() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        const FrameByArgs r{assignOpOf(a.number(1)), a.expr(2)};
        args = p.arena.add(r);
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const FrameByArgs*>(p);
        double ind = assign(a.op, Value::number(o.ind), valueOf(ctx, o, a.value)).n;
        const double count = o.spr ? double(o.spr->frames.size()) : 0;
        if (count > 0) {
            ind = std::fmod(ind, count);
            if (ind < 0) ind += count;
        }
        setFrame(ctx, o, ind);
    };
    return h;
}

}  // namespace ztr::script::handlers
