/*
 * Compiles the script lists of a record into a Program's flat arrays of steps, lists, blocks and
 * conditions, and returns the index of the resulting Behaviour. Program::prepare gives a fresh
 * ListPreparer to each action root; the preparer walks the list, recursing through conditional
 * blocks, and gathers flags, contact classes, written variables and sprites on the way. Those
 * findings are then merged into the Behaviour, and the written names become its variable layout. A
 * malformed entry is reported as a problem and mostly leaves a placeholder, so preparation goes on
 * and later positions do not shift.
 */
#include "script/program.h"

#include <algorithm>
#include <cmath>

#include "objects/collision.h"
#include "script/movement.h"

namespace ztr::script {

namespace {

using data::PropertyList;
using data::PropertyValue;

bool is(Code c, int f, int m) { return c.family == f && c.member == m; }

// Actions that move, resize or turn the instance or change its collision type.
bool collisionAction(Code c) {
    if (c.family == 1) {
        switch (c.member) {
            case 1: case 2: case 3: case 7: case 8: case 9: case 10: case 14: case 18: case 19: case 20: case 22:
                return true;
            default:
                return false;
        }
    }
    if (c.family == 2) return c.member >= 2 && c.member <= 35 && c.member != 21 && c.member != 28;
    return is(c, 3, 20);
}

// Actions that need the per-frame movement routine.
bool movementAction(Code c) {
    return c.family == 1 && (c.member == 5 || c.member == 12 || c.member == 13 || c.member == 21 || c.member == 24);
}

// An empty list counts as a comment too, so callers that have passed this test may read element 0
// of a list.
bool comment(const PropertyValue& v) {
    if (!v.isList()) return false;
    const PropertyList& e = v.list();
    Code c;
    return e.empty() || (e[0].isNumber() && codeOf(e[0].number(), c) && is(c, 0, 3));
}

// A code in a family's range (a handler may still be missing while its catalogue is not built).
bool assigned(Code c) {
    // Members start at 1: with 30 members in family 1, 1.30 is assigned, while 1.31 and 1.00 are
    // not.
    return c.family >= 0 && size_t(c.family) < kFamilySize.size() && c.member >= 1 && c.member <= kFamilySize[size_t(c.family)];
}

}  // namespace

// Prepares the lists of one root of one record into the program.
struct ListPreparer {
    Program& P;
    CollisionClasses* classes;
    Root root;
    // The next free counter number for limited blocks. Numbering starts at 0 in each root, so a
    // block stores its root beside its counter.
    uint32_t counted = 0;
    uint8_t flags = 0;
    std::vector<uint16_t> contacts;
    // Names and sprite ids may repeat here; layOut and the merge in Program::prepare drop the
    // duplicates.
    std::vector<NameId> writes;
    std::vector<std::string> sprites;

    void problem(const std::string& where, const std::string& what) { P.problems_.push_back(where + ": " + what); }
    void sound(std::string id) { P.preload_.sounds.insert(std::move(id)); }
    void font(int number) { P.preload_.fonts.insert(number); }
    // A slot is the id's position in a list shared by the whole program. Ids are appended and not
    // reordered here, so slots already handed out stay valid and a repeated id gets its first slot
    // again.
    uint32_t spriteSlot(const std::string& id) {
        auto& names = P.spriteNames_;
        auto it = std::find(names.begin(), names.end(), id);
        if (it == names.end()) it = names.insert(names.end(), id);
        return uint32_t(it - names.begin());
    }

    // Passing this preparer along is what lets the preload functions, writesInstanceVariable and
    // nested condition lists report back to the root being prepared.
    PrepareCtx ctx(const std::string& where) { return PrepareCtx{P.args_, P.exprs_, classes, P.problems_, where, this}; }

    int classOf(const PropertyValue& key) {
        // Without a class registry or a numeric key there is no class number; the caller then
        // records no contact.
        if (!classes || !key.isNumber()) return -1;
        return classes->intern(int(key.number()));
    }

    // An ActionList; `limit` the enclosing counted limit (0: none); `timeline` keeps comments
    // as nodes and gives waits and loops their meaning.
    ListId actions(const PropertyList& L, const std::string& where, uint32_t limit, bool timeline) {
        // Steps are gathered locally because a nested block appends its own lists to the program
        // during this loop. Writing straight into steps_ would mix the two, and a list must be one
        // unbroken run.
        std::vector<Step> steps;
        uint32_t loops = 0;
        for (size_t k = 0; k < L.size(); ++k) {
            const PropertyValue& v = L[k];
            const std::string at = where + " action " + std::to_string(k);
            if (comment(v)) {
                // The empty node keeps positions equal to the document's, which the node number
                // stored by a loop depends on.
                if (timeline) steps.push_back(Step{});
                continue;
            }
            Step s;
            if (!v.isList() || v.list().empty() || !v.list()[0].isNumber()) {
                problem(at, "an action entry must be a list starting with its code");
                // The default step holds the entry's place, so the steps after it keep their
                // positions.
                steps.push_back(s);
                continue;
            }
            const PropertyList& e = v.list();
            Code c;
            if (!codeOf(e[0].number(), c) || !assigned(c)) {
                problem(at, "code " + (codeOf(e[0].number(), c) ? codeText(c) : data::formatNumber(e[0].number())) +
                                " is not assigned");
                steps.push_back(s);
                continue;
            }
            if (c.family == 0) {
                flow(c, e, at, limit, timeline, loops, s);
            } else {
                // The flags follow from the code alone, so they are raised even when the handler
                // is absent or its preparation fails.
                if (collisionAction(c)) flags |= kCollisionMoving;
                if (movementAction(c)) flags |= kNeedsMove;
                // An assigned code without a handler becomes a default step with no problem
                // reported; calling prepareAction for it would add an "unknown action" error.
                if (hasAction(c)) {
                    PrepareCtx p = ctx(at);
                    std::string error;
                    if (prepareAction(e, p, s.action, error)) s.kind = Step::Kind::action;
                    else P.problems_.push_back(error);
                }
            }
            steps.push_back(s);
        }
        List list;
        // Nested lists are already stored at this point. If a two-step list holds a block whose
        // then list has three steps, the inner list takes steps 0 to 2 and this one starts at 3,
        // with the higher ListId.
        list.first = uint32_t(P.steps_.size());
        list.size = uint32_t(steps.size());
        list.loops = loops;
        P.steps_.insert(P.steps_.end(), steps.begin(), steps.end());
        P.lists_.push_back(list);
        return ListId(P.lists_.size() - 1);
    }

    static bool hasAction(Code c) { return script::actions().find(c) != nullptr; }

    // Family 0: wait, loop, comment (already dropped), conditional block.
    void flow(Code c, const PropertyList& e, const std::string& at, uint32_t limit, bool timeline, uint32_t& loops, Step& s) {
        // Blocks are handled before the timeline test because they work in any list. Their
        // branches are prepared with timeline false, so a wait or loop inside a branch stays a
        // default step.
        if (c.member == 4) {
            block(e, at, limit, s);
            return;
        }
        if (!timeline) return;  // a wait or loop outside a timeline's own nodes has no state to act on
        if (c.member == 1) {
            // [0.01, unit, amount], or the older [0.01, [mode, a, b]].
            PropertyValue amount = e.size() > 2 ? e[2] : PropertyValue();
            double unit = e.size() > 1 && e[1].isNumber() ? e[1].number() : 0;
            // The older form is rewritten to the newer one: [0.01, [1, 30]] becomes unit 1 with
            // amount 30. Mode 2 wraps its two values in a list expression, and any other mode uses
            // the first value with unit 0.
            if (e.size() > 1 && e[1].isList()) {
                const PropertyList& old = e[1].list();
                // This name hides the outer position text within the block; the compile call
                // further down sees the text again. A missing element reads as a null value.
                const auto at = [&](size_t i) { return i < old.size() ? old[i] : PropertyValue(); };
                const double mode = at(0).isNumber() ? at(0).number() : 0;
                if (mode == 1) {
                    unit = 1, amount = at(1);
                } else if (mode == 2) {
                    unit = 0, amount = PropertyValue(PropertyList{34.0, PropertyList{0.0, at(1), at(2)}});
                } else {
                    unit = 0, amount = at(1);
                }
            }
            s.kind = Step::Kind::wait;
            s.unit = unit == 1 ? 1 : 0;
            s.wait = P.exprs_.compile(amount, at + " argument 2", P.problems_);
            return;
        }
        if (c.member == 2) {
            const double target = e.size() > 1 && e[1].isNumber() ? e[1].number() : NAN;
            const double count = e.size() > 2 && e[2].isNumber() ? e[2].number() : NAN;
            // A missing or non-numeric argument is NAN, and comparisons with NAN are false, so the
            // negated form rejects those along with negative numbers.
            if (!(target >= 0) || !(count >= 0)) {
                problem(at, "a loop needs [0.02, node, count]");
                return;
            }
            s.kind = Step::Kind::loop;
            s.index = uint32_t(target);
            s.count = uint32_t(count);
            // A count of 0 takes no slot. Loops with counts 3, 0 and 2 get slots 0, none and 1,
            // and the list records two loop slots.
            if (s.count != 0) s.slot = loops++;
        }
    }

    // [0.04, limit, ConditionList, thenList, elseList?]
    void block(const PropertyList& e, const std::string& at, uint32_t inherited, Step& s) {
        Block b;
        const double limit = e.size() > 1 && e[1].isNumber() ? e[1].number() : 0;
        b.limit = limit > 0 && std::isfinite(limit) ? uint32_t(limit) : 0;
        // A counter is given when no limit encloses the block or its own is smaller. Inside a
        // limit of 5, a block of 3 gets a counter, while one of 5 or 8 becomes ordinary.
        if (b.limit != 0 && (inherited == 0 || b.limit < inherited)) {
            b.root = root;
            b.counter = counted++;
        } else {
            b.limit = 0;  // not smaller than the enclosing limit: an ordinary block
        }
        // The branches inherit the limit as written, not b.limit, which may just have been
        // cleared. A block of 8 inside 5 has no counter of its own, yet its branches compare
        // against 8.
        const uint32_t nested = limit > 0 && std::isfinite(limit) ? uint32_t(limit) : 0;
        if (e.size() > 2 && !e[2].isList()) problem(at, "a conditional block needs a condition list");
        conditions(e.size() > 2 && e[2].isList() ? e[2].list() : PropertyList{}, at, b);
        const auto branch = [&](size_t i, const char* name) -> ListId {
            if (e.size() <= i) return kNoList;
            if (!e[i].isList()) {
                problem(at, std::string("the ") + name + " list of a conditional block is not a list");
                return kNoList;
            }
            return actions(e[i].list(), at + " " + name, nested, false);
        };
        b.then = branch(3, "then");
        // The then list is made to exist, empty if need be, so b.then does not stay kNoList. An
        // empty else list is treated the opposite way and becomes kNoList.
        if (b.then == kNoList) b.then = actions(PropertyList{}, at, nested, false);
        b.otherwise = branch(4, "else");
        if (b.otherwise != kNoList && P.lists_[b.otherwise].size == 0) b.otherwise = kNoList;
        s.kind = Step::Kind::block;
        // The index is taken after both branches are prepared, because blocks nested in them are
        // pushed first. Taken earlier, it would point at a nested block.
        s.index = uint32_t(P.blocks_.size());
        P.blocks_.push_back(b);
    }

    void conditions(const PropertyList& C, const std::string& where, Block& b) {
        // Kept local because preparing a condition can re-enter this method through
        // prepareNestedConditions, which appends its own run to conds_.
        std::vector<CondStep> out;
        for (size_t k = 0; k < C.size(); ++k) {
            const PropertyValue& v = C[k];
            if (comment(v)) continue;
            const std::string at = where + " condition " + std::to_string(k);
            CondStep cs;
            // An empty list was skipped as a comment above, so element 0 exists here.
            if (!v.isList() || !v.list()[0].isNumber()) {
                problem(at, "a condition entry must be a list starting with its code");
                out.push_back(cs);
                continue;
            }
            const PropertyList& e = v.list();
            // Read before the code is checked, so a rejected condition still keeps its place and
            // its or-link in the sequence.
            cs.orNext = e.size() > 1 && e[1].isNumber() && e[1].number() != 0;
            Code c;
            // Conditions are the assigned codes of families 7 to 9; a lower family is an action
            // and is reported here.
            if (!codeOf(e[0].number(), c) || !assigned(c) || c.family < 7) {
                problem(at, "code " + (codeOf(e[0].number(), c) ? codeText(c) : data::formatNumber(e[0].number())) +
                                " is not a condition");
            } else {
                if (c.family == 8) {
                    flags |= kCollisionTests;
                    const int cls = e.size() > 2 ? classOf(e[2]) : -1;
                    // The test flag is raised for the whole family, but a contact class is noted
                    // just for members 1 to 5 with a usable key, and once per class.
                    if (c.member <= 5 && cls >= 0 &&
                        std::find(contacts.begin(), contacts.end(), uint16_t(cls)) == contacts.end())
                        contacts.push_back(uint16_t(cls));
                }
                if (hasCondition(c)) {
                    PrepareCtx p = ctx(at);
                    PreparedCondition pc;
                    std::string error;
                    if (prepareCondition(e, p, pc, error)) cs.test = pc.test, cs.args = pc.args;
                    else P.problems_.push_back(error);
                }
            }
            out.push_back(cs);
        }
        if (!out.empty()) out.back().orNext = false;  // an orFlag on the last condition changes nothing
        b.firstCond = uint32_t(P.conds_.size());
        b.conds = uint32_t(out.size());
        P.conds_.insert(P.conds_.end(), out.begin(), out.end());
    }

    static bool hasCondition(Code c) { return script::conditions().find(c) != nullptr; }
};

void writesInstanceVariable(PrepareCtx& p, NameId name) {
    // Outside a program being prepared there is no layout to extend, so the call does nothing; the
    // preload functions below behave alike.
    if (p.lists) p.lists->writes.push_back(name);
}

void preloadSprite(PrepareCtx& p, std::string id) {
    if (p.lists) p.lists->sprites.push_back(std::move(id));
}

void preloadSound(PrepareCtx& p, std::string id) {
    if (p.lists) p.lists->sound(std::move(id));
}

void preloadFont(PrepareCtx& p, int number) {
    if (p.lists) p.lists->font(number);
}

uint32_t namedSprite(PrepareCtx& p, const std::string& id) {
    if (!p.lists) return kNoSprite;
    const size_t n = id.size();
    // For "hero_a" the sprite "hero" is preloaded, while the slot is kept under the full "hero_a".
    // An id needs at least three characters to lose a suffix, so "_a" stays whole.
    preloadSprite(p, n >= 3 && id[n - 2] == '_' ? id.substr(0, n - 2) : id);
    return p.lists->spriteSlot(id);
}

namespace {

// Slots for the written names in ascending order, a table by name id beside them.
std::shared_ptr<const VariableLayout> layOut(std::vector<NameId> names) {
    // Names 7, 3 and 7 become 3 and 7, with slots 0 and 1. The table then has eight entries, and
    // those other than 3 and 7 hold kNoSlot.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Keeps real slot numbers below the kNoSlot marker. As the names are sorted, the highest ids
    // are the ones left without a slot.
    if (names.size() >= VariableLayout::kNoSlot) names.resize(VariableLayout::kNoSlot - 1);  // the rest fall back
    auto layout = std::make_shared<VariableLayout>();
    if (!names.empty()) layout->slots.assign(size_t(names.back()) + 1, VariableLayout::kNoSlot);
    // The table must be filled before the names are moved into the layout on the next line.
    for (size_t i = 0; i < names.size(); ++i) layout->slots[names[i]] = uint16_t(i);
    layout->names = std::move(names);
    return layout;
}

}  // namespace

Block prepareNestedConditions(PrepareCtx& p, const data::PropertyList& conditions) {
    Block b;
    // Going through the enclosing preparer puts the nested list's flags and contacts into the same
    // root as the condition that holds it. The returned block has its condition range filled in,
    // but no branches.
    if (p.lists) p.lists->conditions(conditions, p.where, b);
    else p.problems.push_back(p.where + ": a nested condition list needs a program being prepared");
    return b;
}

uint32_t Program::prepare(const data::PropertyRecord& record, const std::string& where, CollisionClasses* classes) {
    // Records are recognised by address, so a record must stay alive and in place while the
    // program may be asked for it again. On a repeat call, where and classes have no effect.
    if (auto found = records_.find(&record); found != records_.end()) return found->second;
    Behaviour b;
    const auto listOf = [&](const char* key) -> const PropertyList* {
        const PropertyValue* v = record.find(key);
        // A missing key and a null value both mean no list and raise no problem.
        if (!v || v->isNull()) return nullptr;
        if (!v->isList()) {
            problems_.push_back(where + " " + key + ": not a list");
            return nullptr;
        }
        return &v->list();
    };
    // Each root once per list object; the record takes what the root gave.
    const auto rootOf = [&](Root r, const PropertyList& L, auto&& build) -> const RootResult& {
        // Records that share one list object share its compiled steps and counter numbers, and its
        // problems are reported once, under the first record's name.
        auto& map = roots_[size_t(r)];
        if (auto f = map.find(&L); f != map.end()) return f->second;
        ListPreparer lp{*this, classes, r};
        RootResult res;
        // The walk fills the preparer, so its findings can be moved out just after this call.
        build(lp, res);
        res.flags = lp.flags;
        res.counted = lp.counted;
        res.contacts = std::move(lp.contacts);
        res.writes = std::move(lp.writes);
        res.sprites = std::move(lp.sprites);
        return map.emplace(&L, std::move(res)).first->second;
    };
    std::vector<NameId> written;
    const auto take = [&](Root r, const RootResult& res) {
        b.flags |= res.flags;
        b.counted[size_t(r)] = res.counted;
        written.insert(written.end(), res.writes.begin(), res.writes.end());
        for (const std::string& id : res.sprites)
            if (std::find(b.sprites.begin(), b.sprites.end(), id) == b.sprites.end()) b.sprites.push_back(id);
        // The mov root gives its flags, counters, writes and sprites, but its contact classes are
        // not merged.
        if (r == Root::mov) return;
        for (uint16_t c : res.contacts)
            if (std::find(b.contacts.begin(), b.contacts.end(), c) == b.contacts.end()) b.contacts.push_back(c);
    };

    if (const PropertyList* L = listOf("mov")) {
        const RootResult& res = rootOf(Root::mov, *L, [&](ListPreparer& lp, RootResult& out) {
            out.list = lp.actions(*L, where + " mov", 0, false);
        });
        b.mov = res.list;
        take(Root::mov, res);
    }
    if (const PropertyList* L = listOf("tml")) {
        const RootResult& res = rootOf(Root::tml, *L, [&](ListPreparer& lp, RootResult& out) {
            for (size_t i = 0; i < L->size(); ++i) {
                const std::string at = where + " tml[" + std::to_string(i) + "]";
                const PropertyValue& t = (*L)[i];
                if (!t.isList() || t.list().size() < 2 || !t.list()[1].isList()) {
                    problems_.push_back(at + ": a timeline must be [run, nodes]");
                    // An empty timeline that does not start by itself stands in for the bad one,
                    // so later timelines keep their document index.
                    out.timelines.push_back({false, lp.actions(PropertyList{}, at, 0, true)});
                    continue;
                }
                const PropertyValue& run = t.list()[0];
                const bool autoStart = run.isBool() ? run.boolean() : run.isNumber() && run.number() != 0;
                out.timelines.push_back({autoStart, lp.actions(t.list()[1].list(), at, 0, true)});
            }
        });
        b.timelines = res.timelines;
        take(Root::tml, res);
    }
    if (const PropertyList* L = listOf("ev")) {
        const RootResult& res = rootOf(Root::ev, *L, [&](ListPreparer& lp, RootResult& out) {
            for (size_t i = 0; i < L->size(); ++i) {
                const std::string at = where + " ev[" + std::to_string(i) + "]";
                const PropertyValue& pair = (*L)[i];
                if (pair.isNull()) {
                    // An empty place is allowed and keeps the numbering: event n stays at index n,
                    // with no list to run.
                    out.events.push_back(kNoList);
                } else if (!pair.isList() || pair.list().size() < 2 || !pair.list()[1].isList()) {
                    problems_.push_back(at + ": an event must be [label, actions]");
                    out.events.push_back(kNoList);
                } else {
                    out.events.push_back(lp.actions(pair.list()[1].list(), at, 0, false));
                }
            }
        });
        b.events = res.events;
        take(Root::ev, res);
    }
    if (const PropertyList* L = listOf("trg")) {
        const RootResult& res = rootOf(Root::trg, *L, [&](ListPreparer& lp, RootResult& out) {
            for (size_t i = 0; i < L->size(); ++i) {
                const std::string at = where + " trg[" + std::to_string(i) + "]";
                const PropertyValue& t = (*L)[i];
                double kind = -1;
                if (t.isList() && t.list().size() >= 2 && t.list()[0].isNumber() && t.list()[1].isList())
                    kind = t.list()[0].number();
                // The starting value of -1 makes a wrongly shaped entry fail here together with
                // out-of-range kinds, and the floor test refuses a fraction such as 2.5.
                if (!(kind >= 0 && kind <= 5 && kind == std::floor(kind))) {
                    problems_.push_back(at + ": a trigger must be [kind 0 to 5, actions]");
                    out.triggers.push_back({TriggerKind::called, lp.actions(PropertyList{}, at, 0, false)});
                    continue;
                }
                out.triggers.push_back({TriggerKind(int(kind)), lp.actions(t.list()[1].list(), at, 0, false)});
            }
        });
        b.triggers = res.triggers;
        // One bit per kind: triggers of kinds 1 and 3 give 2 + 8 = 10. A placeholder sets the bit
        // of the called kind.
        for (const Trigger& t : b.triggers) b.triggerKinds |= uint8_t(1u << unsigned(t.kind));
        take(Root::trg, res);
    }
    if (const PropertyList* L = listOf("cop")) {
        // Initial variables are compiled anew for each record, not cached by list. A bad entry is
        // skipped without a placeholder, and the rest keep their order.
        for (size_t i = 0; i < L->size(); ++i) {
            const std::string at = where + " cop[" + std::to_string(i) + "]";
            const PropertyValue& c = (*L)[i];
            if (!c.isList() || c.list().size() < 3 || !c.list()[1].isString()) {
                problems_.push_back(at + ": an initial variable must be [label, name, expression]");
                continue;
            }
            b.cop.push_back({exprs_.intern(c.list()[1].string()), exprs_.compile(c.list()[2], at, problems_)});
        }
    }
    if (const PropertyValue* d = record.find("def"); d && d->isNumber()) b.def = int(d->number());
    b.flags |= defaultBehaviourFlags(b.def);
    // Variables with an initial value need slots as well, so they join the names written by
    // actions before the layout is made.
    for (const VariableInit& v : b.cop) written.push_back(v.name);
    b.vars = layOut(std::move(written));
    behaviours_.push_back(std::move(b));
    const uint32_t index = uint32_t(behaviours_.size() - 1);
    // Recorded last, once the behaviour is complete and its index is known.
    records_.emplace(&record, index);
    return index;
}

}  // namespace ztr::script
