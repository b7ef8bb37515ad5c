// What the family files share: reading a document entry's arguments once, at preparation, into
// typed values (numbers, names, compiled expressions, lists of whole numbers), and reading the
// typed values back while a handler runs.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/colour.h"
#include "script/movement.h"
#include "script/run.h"

namespace ztr::script::handlers {

// The number at l[i]: false when the list ends before i, false with an error when it is no
// number.
bool numberAt(const data::PropertyList& l, size_t i, double& out, std::string& error);

// The arguments of one entry as a handler's preparation reads them. Argument k (from 1) is
// entry[k] for an action and entry[k + 1] for a condition, whose orFlag comes first. A getter
// that cannot give what is asked writes the first error ("argument 2 is not a number") and
// answers a neutral value, so a preparation reads every argument and then returns ok().
class EntryArgs {
public:
    enum Form : uint8_t { action = 0, condition = 1 };
    EntryArgs(const data::PropertyList& entry, PrepareCtx& p, std::string& error, Form form)
        : e_(entry), p_(p), error_(error), skip_(form) {}

    // Argument k, or null when the entry ends before it.
    const data::PropertyValue* at(size_t k) const {
        const size_t i = k + skip_;
        return i < e_.size() ? &e_[i] : nullptr;
    }
    // A plain number; missing or another value is an error (NaN).
    double number(size_t k);
    // A plain number, `fallback` when the entry ends before it.
    double numberOr(size_t k, double fallback);
    // A name (variable), interned; anything but text is an error.
    NameId name(size_t k);
    // An Expression compiled once; a malformed or missing one is a problem of the game's list
    // and raises the expression error when reached (the rest of the entry still prepares).
    Expr expr(size_t k);
    // An older pair [op, v] of plain numbers.
    void pair(size_t k, double& op, double& v);
    // A nested list; anything else is an error (an empty list).
    const data::PropertyList& list(size_t k);
    // A key name (kind "argument 1 is not a key name") as its action index in KeyState.
    int key(size_t k);

    // The value forms, compiled once: a malformed one is this entry's error.
    ValueForm valueForm(size_t k);
    RangeForm rangeForm(size_t k);
    // A colour text ("#f80", "#ff8800").
    color::Triple colour(size_t k);
    // A plain number that must be a whole number from `lo` to `hi` (a mode of a table).
    int mode(size_t k, int lo, int hi);
    // An offset reference [ref, v] of plain numbers.
    struct OffsetRef offsetRef(size_t k);
    // A direction mode [mode, a, b] with modes 0 to `maxMode` (b may be left out).
    struct DirectionMode direction(size_t k, int maxMode);
    // Timings: frames (plain), the legacy number or [easeMode, frames], and an easing number
    // with an Expression of frames.
    struct Timing plainFrames(size_t k);
    struct Timing legacyTiming(size_t k);
    struct Timing easedFrames(size_t kEasing, size_t kFrames);

    PrepareCtx& ctx() { return p_; }
    bool ok() const { return error_.empty(); }
    // The entry's error as given, unless one was found before.
    void failWith(const std::string& text) {
        if (error_.empty()) error_ = text;
    }
    void fail(size_t k, const std::string& what) {
        if (error_.empty()) error_ = "argument " + std::to_string(k) + " " + what;
    }

private:
    const data::PropertyList& e_;
    PrepareCtx& p_;
    std::string& error_;
    size_t skip_;
};

// [ref, v]: ref 0 this instance's coordinate + v, 1 v itself, 2 the player's last known
// coordinate + v.
struct OffsetRef {
    double ref = 1, v = 0;
};
// An offset reference's coordinate, `v` given (an Expression's value, or the record's).
inline double offsetAt(double ref, double v, double self, double player) {
    return ref == 0 ? self + v : ref == 2 ? player + v : v;
}
inline double offsetAt(const OffsetRef& r, double self, double player) { return offsetAt(r.ref, r.v, self, player); }
// A place reference: 1 this instance's coordinate + v, 2 the player's last known one + v, any
// other the value itself.
inline double placeAt(double ref, double v, double self, double player) {
    return ref == 1 ? self + v : ref == 2 ? player + v : v;
}

// [mode, a, b]: 0 a; 1 a seeded number between a and b; 2 the angle + a; 3 toward the player's
// last known position; 4 away from it. Larger modes are the action's own.
struct DirectionMode {
    uint8_t mode = 0;
    double a = 0, b = 0;
};
// The direction of modes 0 to 4 (drawing for mode 1).
double directionOf(Context& ctx, const GameObject& o, const DirectionMode& d);

// The player's last known position as `t` sees it: o itself, or o's group point, which sees
// places in its group's frame (objects/group.h).
void playerSeen(Context& ctx, const GameObject& o, const Mover& t, double& x, double& y);

// A timed change: at once, over a fixed number of frames, or over an Expression's value in
// frames (below 1: at once); `easing` is the Tween's easing index.
struct Timing {
    enum Form : uint8_t { atOnce, fixed, byExpr };
    Form form = atOnce;
    double frames = 0;
    double easing = 0;
    Expr expr;
    // Whether the change is timed as the entry runs now, and over how many frames.
    bool timed(Context& ctx, GameObject& o, double& outFrames) const;
};

// The timed-change rule: a timed change of f starts its Tween from `current` to `target`
// (slot 5 runs it); otherwise f's Tween is cancelled and false tells the caller to set the
// field at once through its setter.
bool tweened(Context& ctx, GameObject& o, TweenField f, const Timing& t, double current, double target);

// [op, Expression, easing, framesExpr] from argument k: a field by an assignment operator,
// at once or timed.
struct ByArgs {
    AssignOp op;
    Expr value;
    Timing t;
};
ByArgs byArgs(EntryArgs& a, size_t k);
// The target of a ByArgs from the field's current value.
double byValue(Context& ctx, GameObject& o, const ByArgs& a, double current);

// A list of whole numbers (timeline or trigger indexes) stored behind its record in the arena.
struct IndexList {
    uint32_t count = 0;
    const uint32_t* items() const { return ArgArena::tail<uint32_t>(this); }
};
// Reads argument k as a list of whole numbers from 0 and stores it: the record's offset.
uint32_t addIndexList(EntryArgs& a, size_t k);

// A handler from a preparation that reads an entry into its record (Prep(EntryArgs&) -> Args)
// and a run over that record (Run(Context&, GameObject&, const Args&)).
template <auto Prep, auto Run>
ActionHandler action() {
    using Args = decltype(Prep(std::declval<EntryArgs&>()));
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        const Args r = Prep(a);
        args = p.arena.add(r);
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject& o, const void* p) { Run(ctx, o, *static_cast<const Args*>(p)); };
    return h;
}
// An entry without arguments.
struct NoArgs {};
inline NoArgs noArgs(EntryArgs&) { return {}; }

// The same for a condition: Test(Context&, GameObject&, const Args&) -> bool.
template <auto Prep, auto Test>
ConditionHandler condition() {
    using Args = decltype(Prep(std::declval<EntryArgs&>()));
    ConditionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::condition);
        const Args r = Prep(a);
        args = p.arena.add(r);
        return a.ok();
    };
    h.test = [](Context& ctx, GameObject& o, const void* p) { return Test(ctx, o, *static_cast<const Args*>(p)); };
    return h;
}

// The value of e in the running walk; an expression error stops the game.
Value valueOf(Context& ctx, GameObject& o, const Expr& e);
inline double numberOf(Context& ctx, GameObject& o, const Expr& e) { return valueOf(ctx, o, e).n; }

// [cmp, Expression] from argument k: what a condition compares a value of the game with (the
// operator numbers of `comp`; any other is false).
struct Comparison {
    double op;
    Expr value;
};
inline Comparison comparison(EntryArgs& a, size_t k) { return {a.number(k), a.expr(k + 1)}; }
// `v` cmp the Expression's value, evaluated now.
inline bool holds(Context& ctx, GameObject& o, double v, const Comparison& c) {
    return comp(Value::number(v), c.op, valueOf(ctx, o, c.value));
}
// [selector, cmp, Expression] from argument 1: which value (an axis, a field) is compared.
struct Selected {
    double which;
    Comparison c;
};
inline Selected selected(EntryArgs& a) { return {a.number(1), comparison(a, 2)}; }
// [v] from argument 1: a plain number a setting is compared with.
struct Plain {
    double v;
};
inline Plain plain(EntryArgs& a) { return {a.number(1)}; }

// v truncated as an index into n entries; false when there is no such entry (negative, too
// large, NaN).
inline bool indexIn(double v, size_t n, size_t& out) {
    const double t = std::trunc(v);
    if (!(t >= 0 && t < double(n))) return false;
    out = size_t(t);
    return true;
}
// A RoomSwitch or Counter number: truncated, clamped to 0..9999 (NaN reads number 0).
inline size_t slotOf(double v) {
    const double t = std::trunc(v);
    return t > 0 ? (t < 9999 ? size_t(t) : 9999) : 0;
}

}  // namespace ztr::script::handlers
