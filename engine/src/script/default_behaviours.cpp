// Default behaviours: the per-frame functions an object runs after its movement slots, chosen
// by its record's `def` or added by actions (movement.h has the numbers).
#include <cmath>

#include "base/colour.h"
#include "base/numbers.h"
#include "data/builtin_settings.h"
#include "objects/kind_bar.h"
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
    auto* b = dynamic_cast<BuiltinObject*>(&o);
    if (!b || b->draw != KindDraw::bar || !b->ks) return;
    BarState& s = b->state<BarState>();
    if (s.follow(barValue(w, o, s.rec->cur), barValue(w, o, s.rec->max))) o.markRedraw();
}

// 4: falling along the acceleration keeps only the speed along it. Riding conveyors comes
// with the conveyors' own fields (their belt speed and grip), which no kind carries yet.
void falling(GameObject& o) {
    if (o.hacc == 0 && o.vacc == 0) return;
    const double len = dis(o.hacc, o.vacc);
    const double ux = o.hacc / len, uy = o.vacc / len;
    const double s = o.h_ * ux + o.v_ * uy;
    o.setHV(s * ux, s * uy);
    setSlot(o, kSlotVelocity, kMoveVelocity);
    clearSlot(o, kSlotSpecial);
}

}  // namespace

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
    case kDefLaserCut:
        // The beam's cut-off by solids comes with the laser kind (its beam state).
        break;
    case kDefFalling: falling(o); break;
    case kDefPlayerLook:
        // Its sprite, angle and scale flags come with the action that installs it; without
        // any of them it is the looping animation.
        loopAnimation(o);
        break;
    case kDefSyncList: registerFollower(w, o); break;
    default: break;
    }
}

}  // namespace ztr::script
