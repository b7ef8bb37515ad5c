// A game's scripts prepared once, at load: every action list, condition list and conditional
// block of every record as flat typed arrays, each entry bound to its handler with its argument
// record, and one Behaviour per distinct record (its roots: creation list, timelines, events,
// triggers, initial variables, default behaviour, flags). Running walks these arrays (run.h);
// nothing reads a document value while a step runs.
//
// Sharing: a list is prepared once per list object (PropertyValue::ListPtr identity), so the
// instances of one library entry, which share its lists, share one prepared program, and a
// record is prepared once per record object.
//
// Counted blocks: every ConditionalBlock with a limit gets a number of its own within its root
// (`trg`, `tml`, `ev`, `mov`), fixed here; an instance keeps one counter per number and root
// (ScriptState), whichever hook, timeline, event or called trigger runs the block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/value.h"
#include "script/expr.h"
#include "script/ops.h"

namespace ztr {
class CollisionClasses;
}

namespace ztr::script {

using ListId = uint32_t;
inline constexpr ListId kNoList = UINT32_MAX;

// The roots of a record's scripts, in the order an instance lays out its block counters.
enum class Root : uint8_t { trg, tml, ev, mov };
inline constexpr size_t kRoots = 4;

// Behaviour flags: the instance needs the per-frame movement routine (1), moves or reshapes
// its collision footprint (2), tests collision conditions (4).
enum : uint8_t { kNeedsMove = 1, kCollisionMoving = 2, kCollisionTests = 4 };

// Trigger kinds as the document numbers them.
enum class TriggerKind : uint8_t { beginStep = 0, step = 1, endStep = 2, called = 3, create = 4, destroy = 5 };

// One entry of a prepared action list.
struct Step {
    enum class Kind : uint8_t {
        nothing,  // a comment kept as a timeline node, or a code without a handler yet
        action,   // a bound handler
        block,    // 0.04: `index` is the block
        wait,     // 0.01: `unit` 0 frames, 1 timeline base units; `wait` the amount
        loop,     // 0.02: to node `index`, `count` more times (0: forever); `slot` its counter
    };
    Kind kind = Kind::nothing;
    uint8_t unit = 0;
    uint32_t index = 0;
    uint32_t count = 0;
    uint32_t slot = 0;
    PreparedAction action;
    Expr wait;
};

// One condition of a prepared condition list; `orNext` ends its AND-group.
struct CondStep {
    TestFn test = nullptr;  // null: a code without a handler, which is false
    uint32_t args = 0;
    bool orNext = false;
};

struct Block {
    uint32_t firstCond = 0, conds = 0;  // in Program::conds
    ListId then = kNoList, otherwise = kNoList;
    uint32_t limit = 0;                 // runs allowed in the instance's life; 0 unlimited
    Root root = Root::trg;              // where its counter lives (counted blocks)
    uint32_t counter = 0;               // its number within the root (counted blocks)
};

struct List {
    uint32_t first = 0, size = 0;  // in Program::steps
    uint32_t loops = 0;            // loop nodes (timeline node lists)
};

struct Timeline {
    bool autoStart = false;
    ListId nodes = kNoList;
};

struct Trigger {
    TriggerKind kind = TriggerKind::called;
    ListId list = kNoList;
};

// One initial variable (`cop` entry): the InstanceVariable `name` takes the value.
struct VariableInit {
    NameId name = 0;
    Expr value;
};

// Where a behaviour keeps its InstanceVariables: every name its lists and initial variables
// write has a slot, in ascending name order (walking the slots walks the names in order). An
// instance's variables are one fixed array of these slots, sized when it is set up; a name
// outside the layout (a read of a name nothing of the behaviour writes, or a write by another
// instance's action) has no slot and takes the instance's few-entries fallback (run.h).
struct VariableLayout {
    static constexpr uint16_t kNoSlot = UINT16_MAX;
    std::vector<NameId> names;    // by slot
    std::vector<uint16_t> slots;  // by name id, kNoSlot for a name without one
    uint32_t slotOf(NameId n) const { return n < slots.size() ? slots[n] : kNoSlot; }
};

// The prepared scripts of one record.
struct Behaviour {
    ListId mov = kNoList;
    std::vector<Timeline> timelines;
    std::vector<Trigger> triggers;  // by index (`trgMap`)
    std::vector<ListId> events;     // by event number; kNoList where none
    std::vector<VariableInit> cop;
    // Its InstanceVariables' layout; shared and never moved, so a set-up instance may point at it.
    std::shared_ptr<const VariableLayout> vars = std::make_shared<VariableLayout>();
    std::array<uint32_t, kRoots> counted{};  // counted blocks per root
    std::vector<uint16_t> contacts;          // classes needing a contact state (tml, trg, ev)
    int def = -1;                            // default behaviour index, -1 none
    uint8_t flags = 0;
    // Which phase lists are not empty: bit k for trigger kind k (0 to 5).
    uint8_t triggerKinds = 0;
    bool has(TriggerKind k) const { return triggerKinds & (1u << unsigned(k)); }
    // Sprite ids its lists name (preloadSprite): prepared in the colours of each room using it.
    std::vector<std::string> sprites;
};

// Sounds and fonts the game's lists name (preloadSound, preloadFont), loaded once for the game.
struct PreloadSets {
    std::set<std::string> sounds;
    std::set<int> fonts;
};

// A condition list nested in a condition (7.38, 7.39), prepared with the enclosing list: its
// conditions join the program like a block's (collision classes, flags and problems go to the
// enclosing root), and the block it answers, without branches, is what testConditions takes.
Block prepareNestedConditions(PrepareCtx& p, const data::PropertyList& conditions);

class Program {
public:
    // The prepared behaviour of a record (`where` names it in problems, e.g. "_o[5]"); the same
    // record object gives the same index. `classes` turns collision keys into class numbers
    // (null: every key is class -1, for tests without a game).
    uint32_t prepare(const data::PropertyRecord& record, const std::string& where, CollisionClasses* classes);

    const Behaviour& behaviour(uint32_t i) const { return behaviours_[i]; }
    const PreloadSets& preload() const { return preload_; }
    // Ids of the sprites actions switch to, by slot (namedSprite).
    const std::vector<std::string>& spriteNames() const { return spriteNames_; }
    size_t behaviourCount() const { return behaviours_.size(); }
    const List& list(ListId id) const { return lists_[id]; }
    const Step& step(uint32_t i) const { return steps_[i]; }
    const Block& block(uint32_t i) const { return blocks_[i]; }
    const CondStep& cond(uint32_t i) const { return conds_[i]; }
    const ArgArena& args() const { return args_; }
    ExprProgram& exprs() { return exprs_; }
    const ExprProgram& exprs() const { return exprs_; }
    // An expression kept outside the lists (a number display's source), compiled into the
    // game's program; its faults join the problems.
    Expr expression(const data::PropertyValue& v, std::string_view place) { return exprs_.compile(v, place, problems_); }

    // Everything preparation could not use, "PLACE: message", in document order: malformed
    // lists and expressions, codes outside every family, arguments that do not fit.
    const std::vector<std::string>& problems() const { return problems_; }

private:
    friend struct ListPreparer;

    ArgArena args_;
    ExprProgram exprs_;
    std::vector<Step> steps_;
    std::vector<List> lists_;
    std::vector<Block> blocks_;
    std::vector<CondStep> conds_;
    std::vector<Behaviour> behaviours_;
    std::vector<std::string> problems_;
    std::unordered_map<const data::PropertyRecord*, uint32_t> records_;
    // Prepared roots by root and list object, with what the record takes from them.
    struct RootResult {
        ListId list = kNoList;
        uint8_t flags = 0;
        uint32_t counted = 0;
        std::vector<uint16_t> contacts;
        std::vector<Timeline> timelines;
        std::vector<Trigger> triggers;
        std::vector<ListId> events;
        std::vector<NameId> writes;  // InstanceVariables its actions write
        std::vector<std::string> sprites;  // sprite ids its actions name
    };
    PreloadSets preload_;
    std::vector<std::string> spriteNames_;
    std::array<std::unordered_map<const data::PropertyList*, RootResult>, kRoots> roots_;
};

}  // namespace ztr::script
