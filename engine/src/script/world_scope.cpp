/*
 * Answers what script expressions ask about the running game by reading the World and one instance
 * at the moment of the call, caching nothing. Numeric properties go through a switch per subject.
 * Variables come from an instance's script state or from the room and game lists, and all four
 * lookups turn a missing name into NaN instead of failing.
 */
#include "script/world_scope.h"

#include <cmath>
#include <limits>

#include "script/context.h"
#include "script/program.h"
#include "script/run.h"

namespace ztr::script {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A stored variable as expressions read it: missing is NaN.
Value fromProperty(const data::PropertyValue* v) { return v ? storedValue(*v) : Value::number(kNaN); }

// The value is returned as a copy, so a later write to the variables cannot change or move it. An
// instance without script state reads like one whose variable was never set.
Value instanceVariable(const GameObject& o, NameId name) {
    const Value* v = o.scripts ? o.scripts->VAR.find(name) : nullptr;
    return v ? *v : Value::number(kNaN);
}

}  // namespace

double WorldScope::selfProperty(Prop p) {
    const GameObject& o = self_;
    switch (p) {
        case Prop::x: return o.x;
        case Prop::y: return o.y;
        case Prop::scaleX: return o.scx;
        case Prop::scaleY: return o.scy;
        case Prop::angle: return o.ang;
        case Prop::hspeed: return o.h_;
        case Prop::vspeed: return o.v_;
        case Prop::speed: return o.spd;
        case Prop::direction: return o.dir;
        // Magnitude from the two components: hacc 3 and vacc 4 give 5.
        case Prop::accel: return std::sqrt(o.hacc * o.hacc + o.vacc * o.vacc);
        case Prop::accelDir: return ztr::dir(o.hacc, o.vacc);
        case Prop::accelAlong: return o.acc;
    }
    return kNaN;
}

// Dereferences the player pointer unchecked, so callers must ask hasPlayer() first; playerVariable
// needs the same.
double WorldScope::playerProperty(Prop p) {
    const Player& f = *w_.$p;
    const double gd = f.gd;
    switch (p) {
        case Prop::x: return w_.plyX;
        case Prop::y: return w_.plyY;
        case Prop::scaleX: return f.scx;
        case Prop::scaleY: return gd == 90 ? -f.scy : f.scy;
        // The angle is gd turned by 90 and wrapped: 0 gives 90, 270 gives 0. At gd 90 the sum
        // would be 180, but the angle stays 0 and scaleY changes sign instead.
        case Prop::angle: return gd == 90 ? 0 : std::fmod(gd + 90, 360);
        // Its speed as scripts see it: what the frame really moved it (with the carry).
        case Prop::hspeed: return f.h_ + f.ph_;
        case Prop::vspeed: return f.v_ + f.pv_;
        case Prop::speed: return std::sqrt((f.h_ + f.ph_) * (f.h_ + f.ph_) + (f.v_ + f.pv_) * (f.v_ + f.pv_));
        case Prop::direction: return ztr::dir(f.h_ + f.ph_, f.v_ + f.pv_);
        case Prop::accel: return 0;
        case Prop::accelDir: return gd;
        case Prop::accelAlong: return 0;
    }
    return kNaN;
}

Value WorldScope::selfVariable(NameId name) { return instanceVariable(self_, name); }

Value WorldScope::playerVariable(NameId name) { return instanceVariable(*w_.$p, name); }

Value WorldScope::roomVariable(NameId name) { return fromProperty(w_.RV.find(name, w_.prep.scripts->exprs())); }

Value WorldScope::saveVariable(NameId name) { return fromProperty(w_.VAR.find(name, w_.prep.scripts->exprs())); }

// NaN whatever the index, so arithmetic on an item number yields NaN too.
double WorldScope::emissionParam(int) { return kNaN; }

}  // namespace ztr::script
