// Family 4: the running instance's timelines and triggers, and those of the instances it marked
// (the player's actions come with the player).
//
// Timeline controls and what they keep: 4.01 runs from where it stood, 4.02 pauses, 4.03 and
// 4.12 stop and rewind, 4.25 stops, rewinds and clears the loop counters, 4.26 and 4.15 rewind,
// clear the loop counters and run. An index without a timeline or trigger does nothing.
#include <type_traits>

#include "script/args.h"

namespace ztr::script::handlers {

namespace {

struct IndexArgs {
    Expr index;
};

// 4.03 [index]: a plain number.
struct PlainIndexArgs {
    double index;
};

struct BaseArgs {
    Expr value;
};

enum class Control : uint8_t { run, pause, stop, stopClear, restart };

void control(TimelineState& t, Control c) {
    switch (c) {
        case Control::run: t.run = true; break;
        case Control::pause: t.run = false; break;
        case Control::stop: t.run = false; rewind(t, false); break;
        case Control::stopClear: t.run = false; rewind(t, true); break;
        case Control::restart: t.run = true; rewind(t, true); break;
    }
}

TimelineState* timeline(Context& ctx, double index) {
    std::vector<TimelineState>& tml = ctx.exec()->st.TML;
    size_t i;
    return indexIn(index, tml.size(), i) ? &tml[i] : nullptr;
}

bool prepareIndex(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::action);
    args = p.arena.add(IndexArgs{a.expr(1)});
    return a.ok();
}

bool preparePick(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::action);
    args = addIndexList(a, 1);
    return a.ok();
}

// One entry of the list at a position drawn from the seeded generator; false for an empty list,
// which draws nothing.
bool pick(Context& ctx, const IndexList& l, uint32_t& out) {
    if (l.count == 0) return false;
    out = l.items()[pickIndex(ctx.rng(), l.count)];
    return true;
}

// Acts on one index of a list drawn as `pick` says (4.15, 4.16).
template <class Act>
ActionHandler picked(Act) {
    static_assert(std::is_empty_v<Act>, "a plain function of (context, index)");
    ActionHandler h;
    h.prepare = preparePick;
    h.run = [](Context& ctx, GameObject&, const void* p) {
        uint32_t i;
        if (pick(ctx, *static_cast<const IndexList*>(p), i)) Act{}(ctx, i);
    };
    return h;
}

template <Control C>
ActionHandler timelineByExpression() {
    ActionHandler h;
    h.prepare = prepareIndex;
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const IndexArgs*>(p);
        if (TimelineState* t = timeline(ctx, numberOf(ctx, o, a.index))) control(*t, C);
    };
    return h;
}

}  // namespace

ActionHandler RunTimeline() { return timelineByExpression<Control::run>(); }
ActionHandler PauseTimeline() { return timelineByExpression<Control::pause>(); }

ActionHandler StopTimeline() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        args = p.arena.add(PlainIndexArgs{a.number(1)});
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject&, const void* p) {
        if (TimelineState* t = timeline(ctx, static_cast<const PlainIndexArgs*>(p)->index)) control(*t, Control::stop);
    };
    return h;
}

// At least one frame per unit (NaN stays NaN, as the page's max gives).
ActionHandler TimelineBase() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        args = p.arena.add(BaseArgs{a.expr(1)});
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        ctx.exec()->st.tmlB = jsMax(numberOf(ctx, o, static_cast<const BaseArgs*>(p)->value), 1);
    };
    return h;
}

ActionHandler RunTrigger() {
    ActionHandler h;
    h.prepare = prepareIndex;
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        Exec& x = *ctx.exec();
        size_t i;
        if (indexIn(numberOf(ctx, o, static_cast<const IndexArgs*>(p)->index), x.st.ex.size(), i)) runTrigger(x, i);
    };
    return h;
}

ActionHandler StopAllTimelines() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList&, PrepareCtx&, uint32_t& args, std::string&) {
        args = 0;  // no arguments
        return true;
    };
    h.run = [](Context& ctx, GameObject&, const void*) {
        for (TimelineState& t : ctx.exec()->st.TML) control(t, Control::stop);
    };
    return h;
}

ActionHandler RestartRandomTimeline() {
    return picked([](Context& ctx, uint32_t i) {
        if (TimelineState* t = timeline(ctx, i)) control(*t, Control::restart);
    });
}

ActionHandler RunRandomTrigger() {
    return picked([](Context& ctx, uint32_t i) { runTrigger(*ctx.exec(), i); });
}

namespace {

// 4.18, 4.19 [selection, indexExpr]
struct MarkedArgs {
    double selection;
    Expr index;
};

// Acts on every marked instance with scripts that the selection yields, with the index
// evaluated once, before the selection (which may draw).
template <class Act>
ActionHandler onMarked(Act) {
    static_assert(std::is_empty_v<Act>, "a plain function of (context, instance, index)");
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        EntryArgs a(e, p, error, EntryArgs::action);
        const double selection = a.number(1);
        args = p.arena.add(MarkedArgs{selection, a.expr(2)});
        return a.ok();
    };
    h.run = [](Context& ctx, GameObject& o, const void* p) {
        const auto& a = *static_cast<const MarkedArgs*>(p);
        const double index = numberOf(ctx, o, a.index);
        ctx.exec()->st.mK.select(a.selection, ctx.handles(), ctx.rng(), [&ctx, index](GameObject& m) {
            if (m.scripts) Act{}(ctx, m, index);
        });
    };
    return h;
}

}  // namespace

ActionHandler RunMarkedTimeline() {
    return onMarked([](Context&, GameObject& m, double index) {
        size_t i;
        if (indexIn(index, m.scripts->TML.size(), i)) control(m.scripts->TML[i], Control::run);
    });
}

ActionHandler RunMarkedTrigger() {
    return onMarked([](Context& ctx, GameObject& m, double index) {
        size_t i;
        if (indexIn(index, m.scripts->ex.size(), i)) ctx.runTriggerOf(m, i);
    });
}

ActionHandler StopTimelineClearLoops() { return timelineByExpression<Control::stopClear>(); }
ActionHandler RestartTimeline() { return timelineByExpression<Control::restart>(); }

}  // namespace ztr::script::handlers
