/*
 * Serves handlers' requests that take more than an inline accessor. Variable reads and writes look
 * the name up through the running walk's program and convert between stored properties and script
 * values, so exec_ must be set when they run, as it must for runTriggerOf. The other calls pass
 * the World on to runtime and movement functions, or change an object and then bring its grid
 * entry, text box panel or layer into line.
 */
#include "script/context.h"

#include <limits>

#include "data/text.h"
#include "runtime/saves.h"
#include "runtime/text_box.h"
#include "script/movement.h"
#include "script/run.h"
#include "script/world_scope.h"

namespace ztr::script {

Value storedValue(const data::PropertyValue& v) {
    if (v.isNumber()) return Value::number(v.number());
    if (v.isBool()) return Value::boolean(v.boolean());
    // Text converts through UTF-16 as the page reads it; variables holding text are rare.
    if (v.isString()) return Value::number(data::textToNumber(data::utf8ToUtf16(v.string())));
    return Value::number(std::numeric_limits<double>::quiet_NaN());
}

// The truth tag picks the stored type: a tagged value is stored as a boolean and reads back
// tagged, while an untagged 1 is stored as the number 1.
data::PropertyValue storedProperty(Value v) {
    return v.truth ? data::PropertyValue(v.n != 0) : data::PropertyValue(v.n);
}

// Names come from the running walk's program: variables are only touched by handlers.
bool Context::saveVariable(NameId name, Value& out) const {
    const data::PropertyValue* v = w_.VAR.find(name, exec_->prog.exprs());
    if (v) out = storedValue(*v);
    return v != nullptr;
}

void Context::setSaveVariable(NameId name, Value v) { w_.VAR.assign(name, exec_->prog.exprs(), storedProperty(v)); }

bool Context::roomVariable(NameId name, Value& out) const {
    const data::PropertyValue* v = w_.RV.find(name, exec_->prog.exprs());
    if (v) out = storedValue(*v);
    return v != nullptr;
}

void Context::setRoomVariable(NameId name, Value v) { w_.RV.assign(name, exec_->prog.exprs(), storedProperty(v)); }

void Context::takePlayerLook(GameObject& o) { script::takePlayerLook(w_, o); }

void Context::newGame(const data::PropertyList& transition) { ztr::newGame(w_, transition); }
void Context::loadGame(const data::PropertyList& transition) { ztr::loadGame(w_, transition); }

void Context::runTriggerOf(GameObject& o, size_t index) {
    // The new walk gets its own scope and o's script state but shares this Context and the running
    // program. o.scripts is dereferenced here, so o must be a scripted instance.
    WorldScope scope(w_, o);
    Exec x{*this, exec_->prog, scope, o, *o.scripts};
    runTrigger(x, index);
}

void Context::setCollisionMode(GameObject& o, int mode) {
    auto* i = o.asBuiltin();
    if (!i || mode == i->cm) return;
    i->cm = mode;
    if (!w_.cm.registers(mode, i->obj)) {
        if (w_.Col._.registered(o)) w_.Col._.rm(o);
        o.cmL.clear();
        return;
    }
    // swap gets the new list while o.cmL still holds the old one; an object outside the grid gets
    // its list first, because add takes only the object.
    if (w_.Col._.registered(o)) w_.Col._.swap(o, w_.cm.listFor(mode, i->obj));
    else {
        o.cmL = w_.cm.listFor(mode, i->obj);
        w_.Col._.add(o);
    }
}

void Context::targetAt(FollowTarget& t, double& x, double& y) { targetPosition(w_, t, x, y); }

void Context::chasePlayer(GameObject& o, double speed) {
    FollowTarget t;
    t.kind = FollowTarget::Kind::player;
    startChase(w_, o, t, speed);
}

void Context::setHidden(GameObject& o, bool hidden) {
    if (o.hd == hidden) return;
    o.hd = hidden;
    BuiltinObject* b = o.asBuiltin();
    if (b && b->obj == 63 && b->ks) setTextBoxHidden(w_, *b, hidden);
    else redraw(o);
}

void Context::textPage(GameObject& o, double mode, double page) {
    BuiltinObject* b = o.asBuiltin();
    if (!b || b->obj != 63 || !b->ks) return;
    // With txi at 2, mode 0 asks for page 3 and mode 1 for page 1. The number is passed on without
    // a range check.
    const int at = b->state<TextBoxState>().txi;
    if (mode == 0) showPage(w_, *b, at + 1);
    else if (mode == 1) showPage(w_, *b, at - 1);
    else if (mode == 2) showPage(w_, *b, truncInt(page));
}

}  // namespace ztr::script
