// Default behaviours: the per-frame functions an object runs after its movement slots, chosen
// by its record's `def` or added by actions (movement.h has the numbers).
#include <cmath>

#include "base/colour.h"
#include "base/numbers.h"
#include "data/builtin_settings.h"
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

double barSource(World& w, GameObject& o, const ValueBar::Source& s) {
    const data::PropertyValue* v = nullptr;
    switch (s.kind) {
    case 0: return s.number;
    case 1: {
        const double i = s.number;
        return i >= 0 && i < double(w.counter.size()) ? w.counter[size_t(i)] : 0;
    }
    case 2: {
        const Value* x = o.scripts ? o.scripts->VAR.find(s.name) : nullptr;
        return x ? x->n : 0;
    }
    case 3: v = w.VAR.find(s.name, w.prep.scripts->exprs()); break;
    case 4: v = w.RV.find(s.name, w.prep.scripts->exprs()); break;
    default: return 0;
    }
    return v && v->isNumber() ? v->number() : 0;
}

// 2: the bar's target fraction, the shown one following it (at most `rate` a frame when
// smoothing), the colour mixed at the shown fraction.
void valueBar(World& w, GameObject& o, ValueBar& b) {
    const double f = mM(barSource(w, o, b.cur) / barSource(w, o, b.max), 0, 1);
    if (f == f) b.target = f;
    const double before = b.shown;
    if (b.shown != -1 && b.smooth)
        b.shown = b.target > b.shown ? jsMin(b.target, b.shown + b.rate) : jsMax(b.target, b.shown - b.rate);
    else
        b.shown = b.target;
    if (b.shown == before || b.shown == 0) return;
    color::hT(o.rgb, b.full, b.empty, b.shown, b.way != 0);
    o.markRedraw();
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

// A bar's source [kind, key] of its values: `numberKind` is the kind whose key is a plain
// number (the maximum's 0), `counterKind` the Counter's; later kinds are the instance's,
// the save and the room variables.
ValueBar::Source barSourceOf(World& w, const data::PropertyValue* v, int numberKind, int counterKind) {
    ValueBar::Source s;
    if (!v || !v->isList() || v->list().size() < 2 || !v->list()[0].isNumber()) return s;
    const double kind = v->list()[0].number();
    const data::PropertyValue& key = v->list()[1];
    const int k = kind == std::trunc(kind) && kind >= 0 && kind <= 4 ? int(kind) : -1;
    if (k < 0 || (numberKind < 0 && k == 4)) return s;
    if (k == numberKind || k == counterKind) {
        if (!key.isNumber()) return s;
        s.kind = k == numberKind ? 0 : 1;
        s.number = key.number();
        return s;
    }
    if (!key.isString() || !w.prep.scripts) return s;  // a game without scripts names no variable
    s.kind = int8_t(2 + (k - counterKind - 1));  // 2 instance, 3 save, 4 room
    s.name = w.prep.scripts->exprs().intern(key.string());
    return s;
}

// A value bar's sources, smoothing and colours, read from its values once.
void prepareBar(World& w, BuiltinObject& o, ValueBar& b) {
    b.max = barSourceOf(w, o.add.find("hpf"), 0, 1);
    b.cur = barSourceOf(w, o.add.find("hp"), -1, 0);
    if (const auto* t = o.add.find("hpt"); t && t->isList() && t->list().size() >= 2) {
        b.smooth = data::truthy(&t->list()[0]);
        b.rate = t->list()[1].isNumber() ? t->list()[1].number() / 100 : 0;
    }
    const auto colour = [&](const char* key, color::Triple& out) {
        if (const auto* c = o.add.find(key); c && c->isString())
            if (auto rgb = color::parse(c->string())) out = *rgb;
    };
    colour("hcf", b.full);
    colour("hce", b.empty);
    if (const auto* t = o.add.find("hct"); t && t->isNumber() && (t->number() == 1 || t->number() == 2)) {
        b.way = uint8_t(t->number());
        color::chT(b.full, b.empty, b.way);
    }
}

}  // namespace

void installDefault(World& w, BuiltinObject& o, int index) {
    if (index < 0 || index >= kDefaultBehaviours) return;
    addDefault(o, uint8_t(index));
    if (index == kDefValueBar) prepareBar(w, o, motion(o).bar);
}

uint8_t defaultBehaviourFlags(int index) {
    static constexpr uint8_t kFlags[kDefaultBehaviours] = {1, 1, 1, 2, 2, 1, 1};
    return index >= 0 && index < kDefaultBehaviours ? kFlags[index] : 0;
}

void runDefault(World& w, GameObject& o, uint8_t index) {
    switch (index) {
    case kDefLoopAnimation: loopAnimation(o); break;
    case kDefAnimationToZero: animationToZero(o); break;
    case kDefValueBar: valueBar(w, o, motion(o).bar); break;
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
