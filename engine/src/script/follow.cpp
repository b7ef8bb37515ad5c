#include "script/follow.h"

#include "objects/kind_number.h"
#include "objects/player.h"
#include "script/context.h"
#include "script/movement.h"
#include "script/program.h"
#include "script/run.h"
#include "script/world_scope.h"

namespace ztr::script {

void clearFollowers(World& w) { w.sL.clear(); }

void registerFollower(World& w, GameObject& o) {
    if (!o.handle().empty()) w.sL.push_back(o.handle());
}

namespace {

// Re-places o from its follow target, when it has one.
void follow(World& w, GameObject& o) {
    if (!o.motion) return;
    Motion& m = *o.motion;
    if (m.yO.kind == FollowTarget::Kind::none) return;
    double tx = 0, ty = 0;
    targetPosition(w, m.yO, tx, ty);
    const double x = m.syncXSet ? tx * m.syncXS + m.syncX : o.x;
    const double y = m.syncYSet ? ty * m.syncYS + m.syncY : o.y;
    if (x == o.x && y == o.y) return;
    o.setX(x);
    o.setY(y);
    // Its box (and place in the grid) follow at once: collisions later this step see it.
    if (!o.cmL.empty() && w.Col._.registered(o)) w.Col._.upd(o);
    else o.cB();
}

const Value kZero = Value::number(0);

// A stored variable's value; a missing one is 0.
Value stored(const data::PropertyValue* v) { return v ? storedValue(*v) : kZero; }

// What a number display shows now (its source), 0 when it is missing.
Value numberValue(World& w, BuiltinObject& o, const NumberRecord& r) {
    using Source = NumberRecord::Source;
    switch (r.source) {
    case Source::none: return kZero;
    case Source::counter: return r.index < w.counter.size() ? Value::number(w.counter[r.index]) : kZero;
    case Source::save: return stored(w.VAR.find(r.name, w.prep.scripts->exprs()));
    case Source::room: return stored(w.RV.find(r.name, w.prep.scripts->exprs()));
    case Source::instance: {
        const Value* v = o.scripts ? o.scripts->VAR.find(r.name) : nullptr;
        return v ? *v : kZero;
    }
    case Source::player: {
        const Player* p = w.$p;
        if (!p) return kZero;
        return Value::number(r.index == 0 ? p->x : r.index == 1 ? p->y : p->nh);
    }
    case Source::expression: {
        // A failing expression (a player's property without a player) shows 0 rather than
        // stopping the game.
        WorldScope scope(w, o);
        const Value v = w.prep.scripts->exprs().eval(r.expr, scope);
        return scope.failed() ? kZero : v;
    }
    }
    return kZero;
}

}  // namespace

void runFollowers(World& w) {
    for (const Handle h : w.sL) {
        GameObject* o = w.handles.live(h);
        if (!o) continue;
        follow(w, *o);
        // Number displays show their value as it is after the view and the followers moved.
        if (auto* b = o->asBuiltin(); b && b->draw == KindDraw::number && b->ks)
            showNumber(*b, numberValue(w, *b, *b->state<NumberState>().rec));
    }
}

}  // namespace ztr::script
