// Family 7: conditions on the instance, the player and the game's state. A condition entry is
// [code, orFlag, argument 1, ...]; comparisons use the operator numbers of `comp`.
#include <cmath>

#include "script/args.h"

namespace ztr::script::handlers {

namespace {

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

// 7.01 [indexExpr, state]
struct SwitchIsArgs {
    Expr index;
    double state;
};

// 7.38, 7.39 [ConditionList]: the nested list as a block without branches.
struct NestedArgs {
    Block list;
};

bool prepareCompare(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    const CompareArgs r{a.expr(1), a.number(2), a.expr(3)};
    args = p.arena.add(r);
    return a.ok();
}

bool prepareVariable(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    const VariableArgs r{a.name(1), a.number(2), a.expr(3)};
    args = p.arena.add(r);
    return a.ok();
}

bool prepareNested(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    const data::PropertyList& list = a.list(1);
    if (!a.ok()) return false;
    args = p.arena.add(NestedArgs{prepareNestedConditions(p, list)});
    return true;
}

// Whether a switch in `state` is in the asked state: 0 turned on this frame, 1 turned off this
// frame, 2 on (either on state), 3 off (never set, off or turned off); any other is false.
bool switchIs(uint8_t state, double asked) {
    if (asked == 0) return state == 1;
    if (asked == 1) return state == 3;
    if (asked == 2) return state == 1 || state == 2;
    if (asked == 3) return state == 0 || state == 3;
    return false;
}

// A variable of the room or the game that must exist: the value is not evaluated when it does
// not (nothing to compare it with).
template <bool (Context::*Read)(NameId, Value&) const>
ConditionHandler existingVariableIs() {
    ConditionHandler h;
    h.prepare = prepareVariable;
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const VariableArgs*>(p);
        Value v;
        return (ctx.*Read)(a.name, v) && comp(v, a.op, valueOf(ctx, o, a.value));
    };
    return h;
}

// The nested list evaluated with a block's rules (groups in order, stopping once known).
template <bool Want>
ConditionHandler nestedIs() {
    ConditionHandler h;
    h.prepare = prepareNested;
    h.test = [](Context& ctx, GameObject&, const void* p) {
        return testConditions(*ctx.exec(), static_cast<const NestedArgs*>(p)->list) == Want;
    };
    return h;
}

}  // namespace

ConditionHandler RoomSwitchIs() {
    ConditionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::condition);
        const SwitchIsArgs r{a.expr(1), a.number(2)};
        args = p.arena.add(r);
        return a.ok();
    };
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const SwitchIsArgs*>(p);
        return switchIs(ctx.roomSwitch(slotOf(numberOf(ctx, o, a.index))), a.state);
    };
    return h;
}

ConditionHandler SaveVariableIs() { return existingVariableIs<&Context::saveVariable>(); }

// 7.10 [name, cmp, Expression]: the instance's variable (0 when unset) cmp the value.
ConditionHandler InstanceVariableIs() {
    ConditionHandler h;
    h.prepare = prepareVariable;
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const VariableArgs*>(p);
        const Value* v = ctx.exec()->st.VAR.find(a.name);
        return comp(v ? *v : Value::number(0), a.op, valueOf(ctx, o, a.value));
    };
    return h;
}

// 7.14 [indexExpr, cmp, Expression]: Counter index (truncated, clamped to 0..9999) cmp the value.
ConditionHandler CounterIs() {
    ConditionHandler h;
    h.prepare = prepareCompare;
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const CompareArgs*>(p);
        const size_t index = slotOf(numberOf(ctx, o, a.a));
        return comp(Value::number(ctx.counter(index)), a.op, valueOf(ctx, o, a.b));
    };
    return h;
}

ConditionHandler RoomVariableIs() { return existingVariableIs<&Context::roomVariable>(); }

// 7.37 [A, cmp, B]: A cmp B, A evaluated first.
ConditionHandler ValuesCompare() {
    ConditionHandler h;
    h.prepare = prepareCompare;
    h.test = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const CompareArgs*>(p);
        const Value first = valueOf(ctx, o, a.a);
        return comp(first, a.op, valueOf(ctx, o, a.b));
    };
    return h;
}

ConditionHandler NestedListTrue() { return nestedIs<true>(); }
ConditionHandler NestedListFalse() { return nestedIs<false>(); }

}  // namespace ztr::script::handlers
