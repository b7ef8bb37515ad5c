#include "script/phases.h"

#include <memory>

#include "script/movement.h"
#include "script/run.h"
#include "script/world_scope.h"

namespace ztr::script {

namespace {

// Runs `walk` on o's scripts with its walk built on the stack.
template <class Walk>
void withExec(World& w, GameObject& o, Walk&& walk) {
    Context ctx(w);
    WorldScope scope(w, o);
    Exec x{ctx, *w.prep.scripts, scope, o, *o.scripts};
    walk(x);
}

void triggers(World& w, GameObject& o, TriggerKind kind) {
    if (!o.scripts || !w.prep.scripts->behaviour(o.scripts->behaviour).has(kind)) return;
    withExec(w, o, [kind](Exec& x) { runTriggers(x, kind); });
}

}  // namespace

void beginStep(World& w, GameObject& o) { triggers(w, o, TriggerKind::beginStep); }
void step(World& w, GameObject& o) { triggers(w, o, TriggerKind::step); }
void destroyTriggers(World& w, GameObject& o) { triggers(w, o, TriggerKind::destroy); }

void event(World& w, GameObject& o, size_t n) {
    if (!o.scripts) return;
    withExec(w, o, [n](Exec& x) { runEvent(x, n); });
}

bool hasEvent(const World& w, const GameObject& o, size_t n) {
    return o.scripts && n < w.prep.scripts->behaviour(o.scripts->behaviour).events.size();
}

void endStep(World& w, GameObject& o) {
    if ((o.scriptFlags & kCollisionMoving) || o.out || !o.bcO.empty()) o.uPP();
    triggers(w, o, TriggerKind::endStep);
}

void move(World& w, GameObject& o) {
    const uint8_t flags = o.scriptFlags;
    // A member its group made collision-moving may have no scripts (and no contact states).
    if ((flags & (kCollisionTests | kCollisionMoving)) && o.scripts) ageContacts(*o.scripts);
    // Movement an action gave an instance (or its group point) runs whatever its own lists
    // asked for.
    const bool routine = o.MOV.filled != 0 || o.DEF.n != 0 || (o.gpi && o.gpi->MOV.filled != 0);
    if (routine) runMovement(w, o);
    // The end of the movement routine. A group controller keeps its moved flag for its
    // group's update and, like its members, never leaves the room.
    if (!(routine || (flags & (kNeedsMove | kCollisionMoving))) || o.gpi || !o.m_) return;
    if (o.phases & kPhaseController) return;
    if (!o.cmL.empty() && w.Col._.registered(o)) {
        w.Col._.upd(o);  // outside the grid's range it leaves the room, which destroys it
        return;
    }
    o.m_ = false;
    if (w._r && w.doc.version().outOfRoomDestroys() && o.outOfRoom(w._r->w, w._r->h)) o.destroy();
}

void timelines(World& w, GameObject& o) {
    if (!o.scripts || o.scripts->TML.empty()) return;
    withExec(w, o, [](Exec& x) { runTimelines(x); });
}

void setUpScripts(World& w, GameObject& o, uint32_t behaviour) {
    if (o.scripts) {
        // An old state: its buffers stay, its values go (setUp resets the rest).
        o.scripts->mK.clear();
        o.scripts->tmlB = ScriptState{}.tmlB;
    } else {
        o.scripts = std::make_unique<ScriptState>();
    }
    setUp(*w.prep.scripts, behaviour, *o.scripts);
    // The hooks its lists give work to.
    const Behaviour& b = w.prep.scripts->behaviour(behaviour);
    o.scriptFlags = b.flags;
    if (b.has(TriggerKind::beginStep)) o.addPhases(kPhaseStep0);
    if (!b.timelines.empty()) o.addPhases(kPhaseTimer);
    if (b.has(TriggerKind::step)) o.addPhases(kPhaseStep1);
    if (b.flags & (kNeedsMove | kCollisionMoving | kCollisionTests)) o.addPhases(kPhaseMove);
    if (b.has(TriggerKind::endStep) || (b.flags & kCollisionMoving)) o.addPhases(kPhaseStep2);
    if (BuiltinObject* builtin = o.asBuiltin(); builtin && b.def >= 0) installDefault(w, *builtin, b.def);
}

void runCreationList(World& w, GameObject& o) {
    if (!o.scripts) return;
    withExec(w, o, [](Exec& x) { runMov(x); });
}

void runCreationHook(World& w, GameObject& o) {
    if (!o.scripts) return;
    withExec(w, o, [](Exec& x) { runCreation(x); });
}

void start(World& w, GameObject& o) {
    runCreationList(w, o);
    runCreationHook(w, o);
}

}  // namespace ztr::script
