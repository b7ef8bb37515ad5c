// Family 3: destroying the instance, RoomSwitches, Counters, variables and a new or loaded game
// (the rest of the family, creating instances, emissions, rooms and music, comes with those
// subsystems).
#include <cstdint>

#include "script/args.h"

namespace ztr::script::handlers {

namespace {

// 3.03 [indexExpr, op]
struct SwitchArgs {
    Expr index;
    double op;
};

// 3.04, 3.08 [name, [op, v]]: the older pair, op 0 setting v and any other adding it.
struct PairArgs {
    NameId name;
    double op, v;
};

// 3.05 [load, transition]: the transition list is the document's, which outlives the game's
// lists (null: none given).
struct GameArgs {
    bool load;
    const data::PropertyList* transition;
};

// 3.09 [index, [op, v]]
struct CounterPairArgs {
    uint32_t index;
    double op, v;
};

// 3.21 [indexExpr, op, Expression]
struct CounterByArgs {
    Expr index;
    AssignOp op;
    Expr value;
};

// 3.22, 3.23, 3.25 [name, op, Expression]
struct VariableByArgs {
    NameId name;
    AssignOp op;
    Expr value;
};

Value byPair(double op, double v, Value current) { return Value::number(op == 0 ? v : current.n + v); }

// The state a switch goes to: on (1, also when already on), off (states 1 and 2 become 3, any
// other 0) or toggled (1 and 2 become 3, any other 1); another op leaves it.
uint8_t switched(uint8_t state, double op) {
    const bool on = state == 1 || state == 2;
    if (op == 0) return 1;
    if (op == 1) return on ? 3 : 0;
    if (op == 2) return on ? 3 : 1;
    return state;
}

// `own`: the entry writes the running instance's variable (its layout gets the name).
template <bool own>
bool prepareVariableBy(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::action);
    const VariableByArgs r{a.name(1), assignOpOf(a.number(2)), a.expr(3)};
    args = p.arena.add(r);
    if (own && a.ok()) writesInstanceVariable(p, r.name);
    return a.ok();
}

template <bool own>
bool preparePair(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::action);
    PairArgs r{a.name(1), 0, 0};
    a.pair(2, r.op, r.v);
    args = p.arena.add(r);
    if (own && a.ok()) writesInstanceVariable(p, r.name);
    return a.ok();
}

// An InstanceVariable of the running instance, 0 when unset.
Value instanceVariable(Context& ctx, NameId name) {
    const Value* v = ctx.exec()->st.VAR.find(name);
    return v ? *v : Value::number(0);
}

// A variable of the room or the game by op. The value is evaluated even when the variable does
// not exist (its draws count); only an existing variable is written.
template <bool (Context::*Read)(NameId, Value&) const, void (Context::*Write)(NameId, Value)>
ActionHandler existingVariableBy() {
    ActionHandler h;
    h.prepare = prepareVariableBy<false>;
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const VariableByArgs*>(p);
        Value current = Value::number(NAN);
        const bool exists = (ctx.*Read)(a.name, current);
        const Value v = assign(a.op, current, valueOf(ctx, o, a.value));
        if (exists) (ctx.*Write)(a.name, v);
    };
    return h;
}

}  // namespace

// 3.01 [effect]: the look left behind (effect not 0) comes with particles, a group
// controller's cascade to its members with groups.
ActionHandler Destroy() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        args = p.arena.add(a.numberOr(1, 0));
        return a.ok();
    };
    h.run = [](Context&, GameObject& o, const void*) { o.destroy(); };
    return h;
}

ActionHandler SetRoomSwitch() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        const SwitchArgs r{a.expr(1), a.number(2)};
        args = p.arena.add(r);
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const SwitchArgs*>(p);
        const size_t i = slotOf(numberOf(ctx, o, a.index));
        ctx.setRoomSwitch(i, switched(ctx.roomSwitch(i), a.op));
    };
    return h;
}

// The variable is written only when it exists (nor its `$` twin).
ActionHandler SaveVariablePair() {
    ActionHandler h;
    h.prepare = preparePair<false>;
    h.run = [](Context& ctx, GameObject&, const void* p) {
        const auto& a = *static_cast<const PairArgs*>(p);
        Value current;
        if (ctx.saveVariable(a.name, current)) ctx.setSaveVariable(a.name, byPair(a.op, a.v, current));
    };
    return h;
}

// Load not 0 continues from the save state (nothing without one); 0 starts a new game.
ActionHandler NewOrLoadGame() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        GameArgs r{a.number(1) != 0, nullptr};
        if (const data::PropertyValue* t = a.at(2); t && !t->isNull()) r.transition = &a.list(2);
        args = p.arena.add(r);
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject&, const void* p) {
        static const data::PropertyList kDefault;
        const auto& a = *static_cast<const GameArgs*>(p);
        const data::PropertyList& t = a.transition ? *a.transition : kDefault;
        if (a.load) ctx.loadGame(t);
        else ctx.newGame(t);
    };
    return h;
}

ActionHandler InstanceVariablePair() {
    ActionHandler h;
    h.prepare = preparePair<true>;
    h.run = [](Context& ctx, GameObject&, const void* p) {
        const auto& a = *static_cast<const PairArgs*>(p);
        ctx.exec()->st.VAR.set(a.name, byPair(a.op, a.v, instanceVariable(ctx, a.name)));
    };
    return h;
}

// Op 0 adds (a negative sum becomes 0 in rooms that keep Counters from going below 0); any
// other op sets, without that floor. The index is a plain number, clamped like a computed one.
ActionHandler CounterPair() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        CounterPairArgs r{uint32_t(slotOf(a.number(1))), 0, 0};
        a.pair(2, r.op, r.v);
        args = p.arena.add(r);
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject&, const void* p) {
        const auto& a = *static_cast<const CounterPairArgs*>(p);
        double v = a.v;
        if (a.op == 0) {
            v += ctx.counter(a.index);
            if (v < 0 && ctx.countersNonNegative()) v = 0;
        }
        ctx.setCounter(a.index, v);
    };
    return h;
}

// The index is evaluated before the value. Whole-number rooms keep the value as a 32-bit
// integer (truncated, wrapped), and the floor at 0 comes after that.
ActionHandler CounterBy() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        const CounterByArgs r{a.expr(1), assignOpOf(a.number(2)), a.expr(3)};
        args = p.arena.add(r);
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const CounterByArgs*>(p);
        const size_t i = slotOf(numberOf(ctx, o, a.index));
        double v = assign(a.op, Value::number(ctx.counter(i)), valueOf(ctx, o, a.value)).n;
        if (ctx.countersWhole()) v = double(int32Of(v));
        if (v < 0 && ctx.countersNonNegative()) v = 0;
        ctx.setCounter(i, v);
    };
    return h;
}

ActionHandler SaveVariableBy() { return existingVariableBy<&Context::saveVariable, &Context::setSaveVariable>(); }
ActionHandler RoomVariableBy() { return existingVariableBy<&Context::roomVariable, &Context::setRoomVariable>(); }

ActionHandler InstanceVariableBy() {
    ActionHandler h;
    h.prepare = prepareVariableBy<true>;
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const VariableByArgs*>(p);
        const Value v = valueOf(ctx, o, a.value);
        ctx.exec()->st.VAR.set(a.name, assign(a.op, instanceVariable(ctx, a.name), v));
    };
    return h;
}

}  // namespace ztr::script::handlers
