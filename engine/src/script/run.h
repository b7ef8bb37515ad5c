// Running prepared scripts on one instance: its per-instance state (timelines, trigger depths,
// counted-block counters, variables) and the walks over the program (program.h) that the
// instance's hooks call. Every walk goes through one Exec: the narrow context, the program, the
// expression scope of the instance and the instance with its state.
//
// Guards raise the loop error through the context (it stops the game and ends the frame's
// work): more than 9,999 nodes of one timeline in one frame (kind 0, timeline and node
// numbers), a trigger nested in itself more than 999 deep or trigger runs nested more than
// 2,000 deep in all (kind 1, the trigger's index). An expression error stops the same way.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "script/context.h"
#include "script/program.h"

namespace ztr::script {

struct TimelineState {
    bool run = false;
    double time = 0;            // frames still to wait (may go below 0: a fraction carries over)
    uint32_t node = 0;          // the next node
    std::vector<uint32_t> ct;   // loop counters, one per counted loop node
};

// An instance's InstanceVariables: one slot per name of its behaviour's layout (program.h),
// sized when it is set up, so reading or writing one of those names is an index, and reading
// a name the behaviour never writes is a miss without a search. Names outside the layout (an
// action of another instance writing here) go to a small sorted fallback, which allocates only
// on its first write of a name. A layout of up to kNear names keeps its slots inside the
// instance's script state, next to the rest of what a walk touches: the stress room's cost was
// mostly the cache miss of a separate slot array.
class Variables {
    // Before its users: its type is deduced.
    template <class Spill>
    static auto spillAt(Spill& spill, NameId name) {
        return std::lower_bound(spill.begin(), spill.end(), name, [](const auto& e, NameId n) { return e.first < n; });
    }
    const Value* spilled(NameId name) const {
        auto it = spillAt(spill_, name);
        return it != spill_.end() && it->first == name ? &it->second : nullptr;
    }

public:
    // Every slot unset, laid out for `layout` (which outlives the instance: the program's).
    void layOut(const VariableLayout& layout) {
        layout_ = &layout;
        count_ = uint32_t(layout.names.size());
        near_.fill(Slot{});
        if (count_ > kNear) far_.assign(count_, Slot{});
        else far_.clear();
        spill_.clear();
    }
    // The variable, or nothing.
    const Value* find(NameId name) const {
        const uint32_t s = layout_->slotOf(name);
        if (s != VariableLayout::kNoSlot) return slots()[s].set ? &slots()[s].v : nullptr;
        return spill_.empty() ? nullptr : spilled(name);
    }
    void set(NameId name, Value value) {
        const uint32_t s = layout_->slotOf(name);
        if (s != VariableLayout::kNoSlot) {
            slots()[s] = {value, true};
            return;
        }
        auto it = spillAt(spill_, name);
        if (it != spill_.end() && it->first == name) it->second = value;
        else spill_.insert(it, {name, value});
    }
    // How many are set.
    size_t size() const {
        size_t n = spill_.size();
        for (uint32_t i = 0; i < count_; ++i) n += slots()[i].set;
        return n;
    }
    // Every set variable in ascending name order: fn(name, value).
    template <class Fn>
    void forEach(Fn&& fn) const {
        auto spill = spill_.begin();
        for (uint32_t i = 0; i < count_; ++i) {
            const Slot& slot = slots()[i];
            if (!slot.set) continue;
            const NameId name = layout_->names[i];
            for (; spill != spill_.end() && spill->first < name; ++spill) fn(spill->first, spill->second);
            fn(name, slot.v);
        }
        for (; spill != spill_.end(); ++spill) fn(spill->first, spill->second);
    }

private:
    struct Slot {
        Value v;
        bool set = false;
    };
    static constexpr uint32_t kNear = 8;
    Slot* slots() { return count_ <= kNear ? near_.data() : far_.data(); }
    const Slot* slots() const { return count_ <= kNear ? near_.data() : far_.data(); }
    static inline const VariableLayout kNone{};
    const VariableLayout* layout_ = &kNone;
    uint32_t count_ = 0;
    std::array<Slot, kNear> near_{};
    std::vector<Slot> far_;
    std::vector<std::pair<NameId, Value>> spill_;
};

// Contact state for one collision class: 0 not touching, 1 began this frame, 2 touching, 3 ended
// this frame; `decided` once this frame's state is known; `o` the instance touched last (a
// handle: it may be swept while the state still names it).
struct Contact {
    uint16_t cls = 0;
    uint8_t i = 0;
    bool decided = false;
    Handle o;
};

struct ScriptState {
    uint32_t behaviour = 0;
    std::vector<TimelineState> TML;
    std::vector<uint16_t> ex;                // re-entry depth per trigger index
    std::vector<uint32_t> counters;          // counted blocks, roots in Root order
    std::array<uint32_t, kRoots> base{};     // where each root's counters start
    double tmlB = 50;                        // frames per timeline base unit
    Variables VAR;
    std::vector<Contact> colS;               // by the classes its collision conditions name
    MarkedList mK;                           // the instances it marked

    Contact* contact(int cls) {
        for (Contact& c : colS)
            if (c.cls == cls) return &c;
        return nullptr;
    }
};

// BuiltinObject setup (`iA`): timelines at their start, triggers at depth 0, the block counters.
void setUp(const Program& prog, uint32_t behaviour, ScriptState& st);

// One walk's surroundings.
struct Exec {
    Context& ctx;
    const Program& prog;
    ExprScope& scope;
    GameObject& self;
    ScriptState& st;
};

// An ActionList, entries in order; conditional blocks as their conditions decide.
void runList(Exec& x, ListId list);
// Trigger `index` with its re-entry guard (`tR`); an index without a trigger does nothing.
void runTrigger(Exec& x, size_t index);
// Every trigger of one kind in order: the begin-step, step and end-step hooks, creation and
// destruction.
void runTriggers(Exec& x, TriggerKind kind);
// Event n's list (`oev`); an event without a list does nothing.
void runEvent(Exec& x, size_t n);
// The timer hook: every running timeline in order.
void runTimelines(Exec& x);
// The creation list (`mov`).
void runMov(Exec& x);
// The creation hook (`oC`): the initial variables in order, then the create triggers.
void runCreation(Exec& x);

// Timeline controls for the actions that start, stop and rewind timelines: rewinding sets node
// and time to 0; clearing loops resets every loop counter.
void rewind(TimelineState& t, bool clearLoops);

// A condition list's value (groups in order, conditions in order, stopping as soon as known).
bool testConditions(Exec& x, const Block& b);

// Contact states. Aging at the start of a move step (1 becomes 2, 3 becomes 0, none decided);
// deciding class `cls` for a collision condition (`uC`): a state not yet decided this frame
// looks for a touching instance of the class and tells it of this one (from 0, found: began with
// `o` the one found; from 2: `o` the one found or none, ended when none); `notify` (`uCO`, one
// way) tells `other` that `self` touches it: each of other's states for a class of self's that
// is not decided yet becomes began (from 0 or 3), names self and is decided. `settleContact` is
// the deciding step for a caller that looked already: `hit` the first touching instance found,
// or null.
void ageContacts(ScriptState& st);
uint8_t decideContact(Exec& x, Contact& c);
uint8_t settleContact(Exec& x, Contact& c, GameObject* hit);
void notifyContact(const GameObject& self, GameObject& other);

}  // namespace ztr::script
