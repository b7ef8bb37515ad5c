/*
 * Reads a script entry's arguments into typed values at preparation, then turns those values into
 * numbers, directions and Tweens while a handler runs. The getters share one error string that
 * keeps the first failure, so a neutral result means nothing until ok() is checked. Expressions
 * take a separate path: compile problems go to the preparation's problem list, and evaluation
 * errors surface later in valueOf. Timed changes resolve their Timing first, and only then start
 * or cancel a Tween.
 */
#include "script/args.h"

#include <vector>

#include "base/numbers.h"

namespace ztr::script::handlers {

bool numberAt(const data::PropertyList& l, size_t i, double& out, std::string& error) {
    if (i >= l.size()) return false;
    if (!l[i].isNumber()) {
        error = "argument " + std::to_string(i) + " is not a number";
        return false;
    }
    out = l[i].number();
    return true;
}

double EntryArgs::number(size_t k) {
    const data::PropertyValue* v = at(k);
    if (v && v->isNumber()) return v->number();
    fail(k, v ? "is not a number" : "is missing");
    return NAN;
}

// The fallback covers only a missing argument; one that is present but no number still fails and
// gives NaN.
double EntryArgs::numberOr(size_t k, double fallback) { return at(k) ? number(k) : fallback; }

NameId EntryArgs::name(size_t k) {
    const data::PropertyValue* v = at(k);
    if (v && v->isString()) return p_.exprs.intern(v->string());
    fail(k, v ? "is not a name" : "is missing");
    return 0;
}

Expr EntryArgs::expr(size_t k) {
    // Stands in for an absent argument, so the compiler handles it like any other value and this
    // entry's error stays untouched.
    static const data::PropertyValue missing;
    const data::PropertyValue* v = at(k);
    return p_.exprs.compile(v ? *v : missing, p_.where + " argument " + std::to_string(k), p_.problems);
}

void EntryArgs::pair(size_t k, double& op, double& v) {
    // Both are set first, so a pair with one bad half leaves NaN in both.
    op = v = NAN;
    const data::PropertyValue* a = at(k);
    if (!a || !a->isList() || a->list().size() < 2 || !a->list()[0].isNumber() || !a->list()[1].isNumber()) {
        fail(k, "is not a pair [op, value]");
        return;
    }
    op = a->list()[0].number();
    v = a->list()[1].number();
}

const data::PropertyList& EntryArgs::list(size_t k) {
    // Static, because the caller keeps a reference after this returns.
    static const data::PropertyList empty;
    const data::PropertyValue* v = at(k);
    if (v && v->isList()) return v->list();
    fail(k, v ? "is not a list" : "is missing");
    return empty;
}

int EntryArgs::key(size_t k) {
    const data::PropertyValue* v = at(k);
    const int action = v && v->isString() ? KeyState::actionIndex(v->string()) : -1;
    if (action < 0) fail(k, v && v->isString() ? "names no key: \"" + v->string() + "\"" : "is not a key name");
    return action;
}

namespace {

// A form compiler's first problem as this entry's error.
template <class Form, class Compile>
Form compiled(EntryArgs& a, size_t k, Compile compile) {
    static const data::PropertyValue missing;
    Form f{};
    std::vector<std::string> problems;
    const data::PropertyValue* v = a.at(k);
    if (!compile(v ? *v : missing, "", problems, f)) {
        std::string why = problems.empty() ? "is malformed" : problems.front();
        // The empty location passed above can leave a message starting with ": "; those two
        // characters are dropped before it goes in brackets.
        if (why.rfind(": ", 0) == 0) why.erase(0, 2);
        a.fail(k, "(" + why + ")");
    }
    return f;
}

}  // namespace

ValueForm EntryArgs::valueForm(size_t k) { return compiled<ValueForm>(*this, k, compileValueForm); }
RangeForm EntryArgs::rangeForm(size_t k) { return compiled<RangeForm>(*this, k, compileRangeForm); }
color::Triple EntryArgs::colour(size_t k) { return compiled<color::Triple>(*this, k, compileColor); }

int EntryArgs::mode(size_t k, int lo, int hi) {
    const double v = number(k);
    // v == v is false for NaN, whose error number() has already written.
    if (v == v && !(v == std::trunc(v) && v >= lo && v <= hi))
        fail(k, "is mode " + valueText(Value::number(v)) + ", not one of " + std::to_string(lo) + " to " + std::to_string(hi));
    // Converts only within the range: with 0 to 3, 2.5 fails and gives 2, while 7 or NaN gives 0.
    return v >= lo && v <= hi ? int(v) : lo;
}

OffsetRef EntryArgs::offsetRef(size_t k) {
    OffsetRef r;
    pair(k, r.ref, r.v);
    return r;
}

DirectionMode EntryArgs::direction(size_t k, int maxMode) {
    DirectionMode d;
    const data::PropertyList& l = list(k);
    double m = 0, b = 0;
    std::string error;
    // An error from an earlier argument also stops here, with the default direction.
    if (!ok()) return d;
    // A missing third element returns false with an empty error, so b stays 0; a third element of
    // another type sets the error and fails.
    if (!numberAt(l, 0, m, error) || !numberAt(l, 1, d.a, error) || (!numberAt(l, 2, b, error) && !error.empty())) {
        fail(k, "is not a direction [mode, a, b]");
        return d;
    }
    d.b = b;
    if (!(m == std::trunc(m) && m >= 0 && m <= maxMode)) {
        fail(k, "has direction mode " + valueText(Value::number(m)) + ", not one of 0 to " + std::to_string(maxMode));
        return d;
    }
    d.mode = uint8_t(m);
    return d;
}

Timing EntryArgs::plainFrames(size_t k) {
    Timing t;
    t.frames = number(k);
    // Exactly 1 frame stays atOnce; any other number, 0 included, becomes fixed.
    if (t.frames != 1) t.form = Timing::fixed;
    return t;
}

Timing EntryArgs::legacyTiming(size_t k) {
    const data::PropertyValue* v = at(k);
    if (!v || !v->isList()) return plainFrames(k);
    Timing t;
    double mode = 0;
    std::string error;
    if (!numberAt(v->list(), 0, mode, error) || !numberAt(v->list(), 1, t.frames, error)) {
        fail(k, "is not a timing [easeMode, frames]");
        return t;
    }
    if (mode != 0) {
        t.form = Timing::fixed;
        // Ease modes 1, 2, 3 become easing indexes 0, 2, 4; mode 0 stays at once, whatever its
        // frames.
        t.easing = 2 * (mode - 1);
    }
    return t;
}

Timing EntryArgs::easedFrames(size_t kEasing, size_t kFrames) {
    Timing t;
    t.form = Timing::byExpr;
    t.easing = number(kEasing);
    t.expr = expr(kFrames);
    return t;
}

bool Timing::timed(Context& ctx, GameObject& o, double& outFrames) const {
    switch (form) {
    case atOnce: return false;
    case fixed: outFrames = frames; return true;
    // 0.5 is at once and 1 is timed; NaN is not below 1, so it counts as timed.
    case byExpr: outFrames = numberOf(ctx, o, expr); return !(outFrames < 1);
    }
    return false;
}

bool tweened(Context& ctx, GameObject& o, TweenField f, const Timing& t, double current, double target) {
    double frames;
    if (!t.timed(ctx, o, frames)) {
        cancelTween(o, f);
        return false;
    }
    // The Tween takes the change, not the target: from 10 to 4 it is given -6.
    startTween(o, f, frames, current, target - current, ctx.easing(t.easing));
    return true;
}

// Braces evaluate left to right, so the lowest bad argument is the one reported.
ByArgs byArgs(EntryArgs& a, size_t k) { return {assignOpOf(a.number(k)), a.expr(k + 1), a.easedFrames(k + 2, k + 3)}; }

double byValue(Context& ctx, GameObject& o, const ByArgs& a, double current) {
    return assign(a.op, Value::number(current), valueOf(ctx, o, a.value)).n;
}

void playerSeen(Context& ctx, const GameObject& o, const Mover& t, double& x, double& y) {
    x = ctx.plyX();
    y = ctx.plyY();
    // Compares addresses: a Mover other than o itself needs the position converted to o's group
    // frame.
    if (&t != &o) ctx.toGroupFrame(o, x, y);
}

double directionOf(Context& ctx, const GameObject& o, const DirectionMode& d) {
    switch (d.mode) {
    case 0: return d.a;
    case 1: return ctx.rng().rand(d.a, d.b);
    case 2: return o.ang + d.a;
    // Draws anew on each call, so a caller needing one direction twice must keep the result.
    case 3: return dir(ctx.plyX() - o.x, ctx.plyY() - o.y);
    case 4: return dir(o.x - ctx.plyX(), o.y - ctx.plyY());
    default: return d.a;
    }
}

uint32_t addIndexList(EntryArgs& a, size_t k) {
    const data::PropertyList& l = a.list(k);
    std::vector<uint32_t> items;
    for (const data::PropertyValue& v : l) {
        // The range is checked before the cast, since converting a double outside uint32_t is
        // undefined; the negated test also rejects NaN.
        if (!v.isNumber() || !(v.number() >= 0 && v.number() < 4294967296.0) || v.number() != std::trunc(v.number())) {
            a.fail(k, "must list whole numbers from 0");
            break;
        }
        items.push_back(uint32_t(v.number()));
    }
    return a.ctx().arena.add(IndexList{uint32_t(items.size())}, items.data(), items.size());
}

Value valueOf(Context& ctx, GameObject& o, const Expr& e) {
    Exec& x = *ctx.exec();
    const Value v = x.prog.exprs().eval(e, x.scope);
    if (x.scope.failed()) {
        const std::string text = x.prog.exprs().errorText(x.scope.fault);
        // Cleared after its text is read, so the next evaluation in this scope does not report the
        // same fault again.
        x.scope.fault = {};
        ctx.expressionError(o, text);
    }
    return v;
}

}  // namespace ztr::script::handlers
