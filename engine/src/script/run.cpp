/*
 * Walks a Program's flat arrays for one instance, keeping all that changes in its ScriptState.
 * setUp sizes that state from the behaviour, and the runs index into it unchecked, so it has to
 * come first. Triggers, events and the mov list go through runList to runStep, which re-enters
 * runList for a block's branch; runTimelines steps through its nodes itself, so that a wait can
 * hold a timeline across frames. Contact states form a cycle per class: ageContacts reopens them,
 * and the first decision after that, made from either side, stands until the next ageing.
 */
#include "script/run.h"

namespace ztr::script {

namespace {

constexpr uint32_t kTriggerDepth = 999;     // one trigger nested in itself
// Trigger runs nested in all: the machine stack's bound. Chromium's wasm stack held about
// 3,000 nested runs and overflowed at 4,000 (tests/e2e/nesting.test.js proves this bound).
constexpr uint32_t kTriggerNesting = 2000;
constexpr uint32_t kTimelineNodes = 9999;   // nodes of one timeline in one frame

// Makes x the context's current walk while it runs, so handlers reach the program and the scope.
class Current {
public:
    // The previous walk is put back on exit, since a list can start another inside itself.
    explicit Current(Exec& x) : ctx_(x.ctx), before_(x.ctx.exec()) { ctx_.setExec(&x); }
    ~Current() { ctx_.setExec(before_); }

private:
    Context& ctx_;
    Exec* before_;
};

void checkExpression(Exec& x) {
    if (x.scope.failed()) {
        // The text is built before the fault is cleared, and the fault is cleared before
        // reporting, so it cannot be reported again for the next expression.
        const std::string text = x.prog.exprs().errorText(x.scope.fault);
        x.scope.fault = {};
        x.ctx.expressionError(x.self, text);
    }
}

void runStep(Exec& x, const Step& s) {
    switch (s.kind) {
        case Step::Kind::action:
            s.action.run(x.ctx, x.self, x.prog.args().at(s.action.args));
            break;
        case Step::Kind::block: {
            const Block& b = x.prog.block(s.index);
            // Null for an unlimited block, which has no counter to touch.
            uint32_t* counter = b.limit ? &x.st.counters[x.st.base[size_t(b.root)] + b.counter] : nullptr;
            if (counter && *counter >= b.limit) break;
            if (testConditions(x, b)) {
                // Counted before the list runs: with a limit of 1, a block that reaches itself
                // again through its own list finds the limit used up. Both branches spend the same
                // count; a false test without an `otherwise` list spends none.
                if (counter) ++*counter;
                runList(x, b.then);
            } else if (b.otherwise != kNoList) {
                if (counter) ++*counter;
                runList(x, b.otherwise);
            }
            break;
        }
        default:  // waits and loops act only as a timeline's own nodes (runTimelines)
            break;
    }
}

}  // namespace

void setUp(const Program& prog, uint32_t behaviour, ScriptState& st) {
    const Behaviour& b = prog.behaviour(behaviour);
    st.behaviour = behaviour;
    st.TML.clear();
    for (const Timeline& t : b.timelines) {
        TimelineState s;
        s.run = t.autoStart;
        s.ct.assign(prog.list(t.nodes).loops, 0);
        st.TML.push_back(std::move(s));
    }
    st.ex.assign(b.triggers.size(), 0);
    // Each root's counters follow the previous root's. With counted = {2, 1, 0, 3} the bases are
    // 0, 2, 3, 3 and 6 counters are allotted.
    uint32_t at = 0;
    for (size_t r = 0; r < kRoots; ++r) {
        st.base[r] = at;
        at += b.counted[r];
    }
    st.counters.assign(at, 0);
    st.colS.clear();
    for (uint16_t cls : b.contacts) st.colS.push_back({cls, 0, false});
    st.VAR.layOut(*b.vars);
}

void ageContacts(ScriptState& st) {
    for (Contact& c : st.colS) {
        // 1 (just begun) becomes 2 (held) and 3 (just ended) becomes 0 (apart), so 1 and 3 last
        // for one ageing only.
        if (c.i == 1) c.i = 2;
        else if (c.i == 3) c.i = 0;
        c.decided = false;
    }
}

// Records the touch on the other side too, for the classes in self's cmL. A held contact stays 2,
// and one already decided is left alone.
void notifyContact(const GameObject& self, GameObject& other) {
    if (!other.scripts) return;
    for (uint16_t k : self.cmL) {
        Contact* c = other.scripts->contact(k);
        if (!c || c->decided) continue;
        if (c->i == 0 || c->i == 3) c->i = 1;
        c->o = self.handle();
        c->decided = true;
    }
}

uint8_t decideContact(Exec& x, Contact& c) {
    if (c.decided) return c.i;
    // Only 0 and 2 depend on a collision test; the other states are settled as they are.
    return settleContact(x, c, c.i == 0 || c.i == 2 ? x.ctx.touching(x.self, c.cls) : nullptr);
}

// With a hit, 0 becomes 1 and 2 stays 2 with its handle refreshed; without one, 2 becomes 3 and
// drops its handle, and 0 stays 0.
uint8_t settleContact(Exec& x, Contact& c, GameObject* hit) {
    if (c.decided) return c.i;
    if (c.i == 0 || c.i == 2) {
        if (hit) {
            if (c.i == 0) c.i = 1;
            c.o = hit->handle();
            notifyContact(x.self, *hit);
        } else if (c.i == 2) {
            c.i = 3;
            c.o = {};
        }
    }
    c.decided = true;
    return c.i;
}

bool testConditions(Exec& x, const Block& b) {
    if (b.conds == 0) return true;
    // Groups in order; inside a group, conditions in order until one is false.
    for (uint32_t i = 0; i < b.conds;) {
        bool all = true;
        uint32_t j = i;
        // After a false condition the scan goes on without calling tests, just to find the group's
        // end. For A, B (orNext), C with A false, B is skipped, j stops at 1 and the next group
        // starts at 2.
        for (;; ++j) {
            const CondStep& c = x.prog.cond(b.firstCond + j);
            if (all) all = c.test && c.test(x.ctx, x.self, x.prog.args().at(c.args));
            if (c.orNext || j + 1 == b.conds) break;
        }
        if (all) return true;
        i = j + 1;
    }
    return false;
}

void runList(Exec& x, ListId id) {
    if (id == kNoList) return;
    Current current(x);
    const List& l = x.prog.list(id);
    for (uint32_t i = 0; i < l.size; ++i) runStep(x, x.prog.step(l.first + i));
}

void runTrigger(Exec& x, size_t index) {
    const Behaviour& b = x.prog.behaviour(x.st.behaviour);
    if (index >= b.triggers.size()) return;
    uint32_t& nesting = x.ctx.triggerNesting();
    if (x.st.ex[index] + 1u > kTriggerDepth || nesting + 1 > kTriggerNesting)
        x.ctx.loopError(x.self, 1, double(index));  // the runs below unwind their own depth
    ++x.st.ex[index];
    ++nesting;
    // Lowers both counts however the run ends, by an exception as well.
    struct Leave {
        uint16_t& depth;
        uint32_t& nesting;
        ~Leave() { --depth, --nesting; }
    } leave{x.st.ex[index], nesting};
    runList(x, b.triggers[index].list);
}

void runTriggers(Exec& x, TriggerKind kind) {
    const Behaviour& b = x.prog.behaviour(x.st.behaviour);
    if (!b.has(kind)) return;
    for (size_t i = 0; i < b.triggers.size(); ++i)
        if (b.triggers[i].kind == kind) runTrigger(x, i);
}

void runEvent(Exec& x, size_t n) {
    const Behaviour& b = x.prog.behaviour(x.st.behaviour);
    if (n < b.events.size()) runList(x, b.events[n]);
}

void runMov(Exec& x) { runList(x, x.prog.behaviour(x.st.behaviour).mov); }

void runCreation(Exec& x) {
    const Behaviour& b = x.prog.behaviour(x.st.behaviour);
    for (const VariableInit& v : b.cop) {
        const Value value = x.prog.exprs().eval(v.value, x.scope);
        checkExpression(x);
        // Stored before the next initial value is evaluated; the create triggers run after all of
        // them.
        x.st.VAR.set(v.name, value);
    }
    runTriggers(x, TriggerKind::create);
}

void rewind(TimelineState& t, bool clearLoops) {
    t.node = 0;
    t.time = 0;
    if (clearLoops) std::fill(t.ct.begin(), t.ct.end(), 0);
}

void runTimelines(Exec& x) {
    const Behaviour& b = x.prog.behaviour(x.st.behaviour);
    Current current(x);
    for (size_t k = 0; k < x.st.TML.size(); ++k) {
        // This reference is held while steps run, so TML must not be resized during the walk.
        TimelineState& t = x.st.TML[k];
        if (!t.run) continue;
        const List& nodes = x.prog.list(b.timelines[k].nodes);
        uint32_t ran = 0;
        // Time within 1e-9 of zero counts as due, so a rounding remainder does not cost another
        // frame.
        while (t.run && t.time <= 1e-9) {
            if (t.node >= nodes.size) {
                // Stopped and set back to node 0, ready to be started again; the loop counters are
                // kept.
                t.run = false;
                rewind(t, false);
                break;
            }
            // Advanced before the step runs, so a position set by a loop or an action is not
            // overwritten.
            const uint32_t n = t.node++;
            if (++ran > kTimelineNodes) x.ctx.loopError(x.self, 0, double(k), double(n));
            const Step& s = x.prog.step(nodes.first + n);
            if (s.kind == Step::Kind::wait) {
                double v = x.prog.exprs().evalNumber(s.wait, x.scope);
                checkExpression(x);
                if (s.unit == 1) v *= x.st.tmlB;
                // At least 0.01: a wait of 0 or less still ends the frame's run. A NaN amount
                // makes the time NaN, which holds the timeline, as the page's Math.max does.
                t.time += jsMax(0.01, v);
            } else if (s.kind == Step::Kind::loop) {
                if (s.count == 0) {
                    t.node = s.index;
                } else if (t.ct[s.slot] < s.count) {
                    // With a count of 2 the jump is taken at 0 and 1, so the body runs three
                    // times; the counter then returns to 0 for the next time the loop is reached.
                    t.node = s.index;
                    ++t.ct[s.slot];
                } else {
                    t.ct[s.slot] = 0;
                }
            } else {
                runStep(x, s);
            }
        }
        // One frame passes. From 0, a wait of 2.5 leaves 1.5, 0.5, then -0.5, at which the next
        // nodes run; the -0.5 carries into the following wait, so fractions are not lost.
        if (t.run && t.time > 0) t.time -= 1;
    }
}

}  // namespace ztr::script
