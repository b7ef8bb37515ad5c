// Default behaviours: the per-frame functions an object runs after its movement slots, chosen
// by its record's `def` or added by actions (movement.h has the numbers).
#include <cmath>

#include "base/colour.h"
#include "base/dmath.h"
#include "base/numbers.h"
#include "data/builtin_settings.h"
#include "objects/kind_bar.h"
#include "runtime/player_look.h"
#include "runtime/world.h"
#include "script/follow.h"
#include "script/movement.h"
#include "script/run.h"

namespace ztr::script {

namespace {

// The frame index of an animation wrapped into the sprite's frames; a sprite without frames
// leaves it (no count to wrap by).
void wrapFrame(GameObject& o) {
    const double count = o.spr ? double(o.spr->frames.size()) : 0;
    if (count <= 0) return;
    o.ind = std::fmod(o.ind, count);
    if (o.ind < 0) o.ind += count;
}

void advanceFrame(GameObject& o, double by) {
    const int before = o.frame();
    o.ind += by;
    wrapFrame(o);
    if (o.frame() != before) o.markRedraw();
}

// 0: a looping animation at its own speed, else its sprite's.
void loopAnimation(GameObject& o) {
    const double n = o.ims.value_or(o.sprIms);
    if (n != 0) advanceFrame(o, 1 / n);
}

// 1: an animation that stops when it comes round to frame 0 (only at its own speed).
void animationToZero(GameObject& o) {
    if (!o.ims || *o.ims == 0) return;
    const int before = o.frame();
    o.ind += 1 / *o.ims;
    const double count = o.spr ? double(o.spr->frames.size()) : 0;
    if (count > 0) {
        if (o.ind >= count) o.ind -= count;
        else if (o.ind < 0) o.ind += count;
    }
    if (o.frame() != before) o.markRedraw();
    if (o.ind < 1) {
        o.ind = 0;
        o.ims = 0;
    }
}

// A bar's value from its source; a missing one counts 0.
double barValue(World& w, const GameObject& o, const BarRecord::Source& s) {
    using Kind = BarRecord::Source::Kind;
    const data::PropertyValue* v = nullptr;
    switch (s.kind) {
    case Kind::none: return 0;
    case Kind::number: return s.number;
    case Kind::counter: {
        const double i = s.number;
        return i >= 0 && i < double(w.counter.size()) ? w.counter[size_t(i)] : 0;
    }
    case Kind::instance: {
        const Value* x = o.scripts ? o.scripts->VAR.find(s.name) : nullptr;
        return x ? x->n : 0;
    }
    case Kind::save: v = w.VAR.find(s.name, w.prep.scripts->exprs()); break;
    case Kind::room: v = w.RV.find(s.name, w.prep.scripts->exprs()); break;
    }
    return v && v->isNumber() ? v->number() : 0;
}

// 2: a value bar (kind 55) follows its value: target, shown fraction and tint (kind_bar.h).
void valueBar(World& w, GameObject& o) {
    auto* b = o.asBuiltin();
    if (!b || b->draw != KindDraw::bar || !b->ks) return;
    BarState& s = b->state<BarState>();
    if (s.follow(barValue(w, o, s.rec->cur), barValue(w, o, s.rec->max))) o.markRedraw();
}

// Moves v toward t by at most l * |t| (all the way when that is 0).
double approach(double v, double t, double l) {
    const double step = std::fabs(l * t);
    if (step == 0) return t;
    const double gap = t - v;
    return std::fabs(gap) <= step ? t : v + (gap > 0 ? step : -step);
}

// A conveyor (classes of keys 56, then 25) that `find` reports, or null.
template <class Find>
GameObject* conveyor(World& w, Find&& find) {
    for (const int key : {56, 25})
        if (Collider* c = find(w.cm.find(key)))
            if (GameObject* g = c->asGameObject()) return g;
    return nullptr;
}

// A conveyor's belt: its speed (`csp` signed by its horizontal scale, against its drawn
// direction for kind 20) along its angle, and its grip |csa / csp|.
struct Belt {
    double speed = 0, x = 0, y = 0, grip = 0;
};
Belt beltOf(GameObject& c) {
    Belt b;
    const double sign = c.scx > 0 ? 1 : c.scx < 0 ? -1 : 0;
    const BuiltinObject* k = c.asBuiltin();
    b.speed = c.csp * sign * (k && k->obj == 20 ? -1 : 1);
    if (b.speed == 0) return b;
    b.x = b.speed * dm::cosDeg(c.ang);
    b.y = -b.speed * dm::sinDeg(c.ang);
    b.grip = std::fabs(c.csa / c.csp);
    return b;
}

// 4: falling along the acceleration keeps only the speed along it, and a conveyor one pixel
// further along it carries the object (up to the belt's speed along it, and sideways by a drift
// that builds up by the grip); without an acceleration, a conveyor it overlaps pulls each
// component toward the belt's.
void falling(World& w, GameObject& o) {
    if (o.hacc == 0 && o.vacc == 0) {
        GameObject* c = conveyor(w, [&](int cls) { return cls >= 0 ? o.mp(w.Col, cls) : nullptr; });
        if (!c) return;
        const Belt b = beltOf(*c);
        if (b.speed == 0) return;
        o.setHV(approach(o.h_, b.x, b.grip), approach(o.v_, b.y, b.grip));
    } else {
        const double len = dis(o.hacc, o.vacc);
        const double ux = o.hacc / len, uy = o.vacc / len;
        double s = o.h_ * ux + o.v_ * uy;
        double vx = s * ux, vy = s * uy;
        GameObject* c = conveyor(w, [&](int cls) { return cls >= 0 ? o.mxy(w.Col, ux, uy, cls) : nullptr; });
        const Belt b = c ? beltOf(*c) : Belt{};
        if (b.speed != 0) {
            const double along = b.x * ux + b.y * uy;
            const double across = uy * b.x - ux * b.y;
            if ((along > 0 && s < along) || (along < 0 && s > along)) {
                s = approach(s, along, b.grip);
                vx = s * ux, vy = s * uy;
            }
            if (across != 0) {
                const bool near = o.csd * across >= 0 && std::fabs(o.csd) < std::fabs(across);
                o.csd = near ? approach(o.csd, across, b.grip) : across;
            }
            if (o.csd != 0) vx += o.csd * uy, vy += o.csd * -ux;
        }
        o.setHV(vx, vy);
    }
    setSlot(o, kSlotVelocity, kMoveVelocity);
    clearSlot(o, kSlotSpecial);
}

// The beam stops at the first solid on its way up (along angle - 90 degrees): the height is
// the rounded distance to it, the full length when nothing is in the way; the solid learns of
// the contact. A beam that is off or passes solids keeps its height.
void laserCut(World& w, GameObject& o) {
    if (!o.lso || o.lst) return;
    const double full = o.scy * o.len;
    const CollisionGrid::RayHit hit = w.Col._.fL(&o, w.cm.find(2), o.x, o.y, full, o.ang - 90);
    const double height = roundHalfUp(hit.dist);
    if (hit.obj) {
        if (GameObject* g = hit.obj->asGameObject()) notifyContact(o, *g);
    }
    o._h = o.scy != 0 ? height / o.scy : 0;
    o.calc = false;
    if (height == o.h) return;
    o.setSize(o.w, height);
    o.markRedraw();
    o.m_ = true;
}

// 5: the player's look (pose sprite, frame, gravity angle, facing), now or some frames late.
Motion::Look lookOf(const World& w, const GameObject& o) {
    Motion::Look l;
    const Player* p = w.$p;
    if (!p) return l;
    const double speed = o.ims.value_or(o.sprIms);
    l.empty = false;
    l.pose = uint8_t(p->pose);
    l.frame = p->ind + (speed != 0 ? 1 / speed : 0);
    l.g = std::fmod(p->gd + 90, 360);
    l.facing = p->scx > 0 ? 1 : p->scx < 0 ? -1 : 0;
    return l;
}

void applyLook(World& w, GameObject& o, const Motion& m, const Motion::Look& l) {
    if (m.syncS) {
        const Pose pose = Pose(l.pose);
        const PoolSprite* s = posedSprite(w, o.pool, pose);
        if (s == (w.player ? w.player->poses[0] : nullptr) && w.player && w.player->poses[l.pose])
            s = w.player->poses[l.pose];  // none of its own: the player's
        if (s && o.changeSprite(s)) o.calc = false;
        const double n = o.spr ? double(o.spr->frames.size()) : 0;
        if (n > 0) {
            const double f = std::fmod(l.frame, n);
            if (int(f) != o.frame()) o.markRedraw();
            o.ind = f;
        }
    }
    if (m.syncSA) o.angTo(l.g == 180 ? 0 : l.g);
    if (m.syncSS) {
        o.scxTo(std::fabs(o._scx) * l.facing);
        o.scyTo(l.g == 180 ? -std::fabs(o._scy) : std::fabs(o._scy));
    }
}

void playerLook(World& w, GameObject& o) {
    Motion* m = o.motion.get();
    if (!m || !(m->syncS || m->syncSS || m->syncSA)) {
        loopAnimation(o);
        return;
    }
    const Motion::Look now = lookOf(w, o);
    if (m->looks.empty()) {
        if (!now.empty) applyLook(w, o, *m, now);
        return;
    }
    // A ring of delay + 1: once it is full the oldest comes out as the newest goes in.
    const size_t cap = m->looks.size();
    m->looks[(m->lookHead + m->lookCount) % cap] = now;
    if (m->lookCount + 1 < cap) {
        ++m->lookCount;
        loopAnimation(o);
        return;
    }
    const Motion::Look oldest = m->looks[m->lookHead];
    m->lookHead = (m->lookHead + 1) % cap;
    if (!oldest.empty) applyLook(w, o, *m, oldest);
}

}  // namespace

void takePlayerLook(World& w, GameObject& o) {
    Motion* m = o.motion.get();
    if (!m || !w.$p) return;
    Motion::Look l = lookOf(w, o);
    l.frame = w.$p->ind;
    applyLook(w, o, *m, l);
}

void installDefault(World&, BuiltinObject& o, int index) {
    if (index < 0 || index >= kDefaultBehaviours) return;
    addDefault(o, uint8_t(index));
}

uint8_t defaultBehaviourFlags(int index) {
    static constexpr uint8_t kFlags[kDefaultBehaviours] = {1, 1, 1, 2, 2, 1, 1};
    return index >= 0 && index < kDefaultBehaviours ? kFlags[index] : 0;
}

void runDefault(World& w, GameObject& o, uint8_t index) {
    switch (index) {
    case kDefLoopAnimation: loopAnimation(o); break;
    case kDefAnimationToZero: animationToZero(o); break;
    case kDefValueBar: valueBar(w, o); break;
    case kDefLaserCut: laserCut(w, o); break;
    case kDefFalling: falling(w, o); break;
    case kDefPlayerLook: playerLook(w, o); break;
    case kDefSyncList: registerFollower(w, o); break;
    default: break;
    }
}

}  // namespace ztr::script
