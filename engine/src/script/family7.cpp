// Family 7: conditions on the instance, the player and the game's state. A condition entry is
// [code, orFlag, argument 1, ...]; comparisons use the operator numbers of `comp`.
#include <cmath>

#include "script/run.h"

namespace ztr::script::handlers {

namespace {

// Compiles the expression at entry[i]; a missing one is a problem (and reads as NaN).
Expr expressionAt(const data::PropertyList& e, size_t i, PrepareCtx& p) {
    static const data::PropertyValue missing;
    return p.exprs.compile(i < e.size() ? e[i] : missing, p.where + " argument " + std::to_string(i - 1), p.problems);
}

double operatorAt(const data::PropertyList& e, size_t i) { return i < e.size() && e[i].isNumber() ? e[i].number() : NAN; }

// The value of e in the running walk; an expression error stops the game.
Value valueOf(Context& ctx, Instance& o, const Expr& e) {
    Exec& x = *ctx.exec();
    const Value v = x.prog.exprs().eval(e, x.scope);
    if (x.scope.failed()) {
        const std::string text = x.prog.exprs().errorText(x.scope.fault);
        x.scope.fault = {};
        ctx.expressionError(o, text);
    }
    return v;
}

struct CompareArgs {
    Expr a;
    double op;
    Expr b;
};

struct VariableArgs {
    NameId name;
    double op;
    Expr value;
};

}  // namespace

// 7.10 [name, cmp, Expression]: the instance's variable (0 when unset) cmp the value.
ConditionHandler InstanceVariableIs() {
    ConditionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        if (e.size() < 3 || !e[2].isString()) {
            error = "needs [name, cmp, expression]";
            return false;
        }
        args = p.arena.add(VariableArgs{p.exprs.intern(e[2].string()), operatorAt(e, 3), expressionAt(e, 4, p)});
        return true;
    };
    h.test = [](Context& ctx, Instance& o, const void* p) {
        const auto& a = *static_cast<const VariableArgs*>(p);
        const Value* v = ctx.exec()->st.VAR.find(a.name);
        return comp(v ? *v : Value::number(0), a.op, valueOf(ctx, o, a.value));
    };
    return h;
}

// 7.14 [indexExpr, cmp, Expression]: Counter index (truncated, clamped to 0..9999) cmp the value.
ConditionHandler CounterIs() {
    ConditionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string&) {
        args = p.arena.add(CompareArgs{expressionAt(e, 2, p), operatorAt(e, 3), expressionAt(e, 4, p)});
        return true;
    };
    h.test = [](Context& ctx, Instance& o, const void* p) {
        const auto& a = *static_cast<const CompareArgs*>(p);
        const double i = std::trunc(valueOf(ctx, o, a.a).n);
        const size_t index = i > 0 ? (i < 9999 ? size_t(i) : 9999) : 0;  // NaN reads Counter 0
        return comp(Value::number(ctx.counter(index)), a.op, valueOf(ctx, o, a.b));
    };
    return h;
}

// 7.37 [A, cmp, B]: A cmp B, A evaluated first.
ConditionHandler ValuesCompare() {
    ConditionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string&) {
        args = p.arena.add(CompareArgs{expressionAt(e, 2, p), operatorAt(e, 3), expressionAt(e, 4, p)});
        return true;
    };
    h.test = [](Context& ctx, Instance& o, const void* p) {
        const auto& a = *static_cast<const CompareArgs*>(p);
        const Value first = valueOf(ctx, o, a.a);
        return comp(first, a.op, valueOf(ctx, o, a.b));
    };
    return h;
}

}  // namespace ztr::script::handlers
