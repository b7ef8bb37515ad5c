// Action codes: the document's decimal F.MM (family F, member MM) as numbers, and the handler
// tables by family and member. A table entry is {upgrade, prepare, run}: `upgrade` rewrites an
// older argument layout in place (optional), `prepare` turns the document entry into its typed
// argument record once, at load, and `run` is the handler over the narrow context. Tables are
// filled by one explicit registration call per family file (no self-registering statics, which a
// static library would drop), from the catalogue lists actions.inl and conditions.inl.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "data/value.h"
#include "objects/builtin_object.h"
#include "script/context.h"
#include "script/expr.h"

namespace ztr {
class CollisionClasses;
}

namespace ztr::script {

struct ListPreparer;

// A code as family and member: 1.11 is {1, 11}.
struct Code {
    int family = 0;
    int member = 0;
    friend bool operator==(Code a, Code b) { return a.family == b.family && a.member == b.member; }
};

// The code of a document number: the family is the integer part, the member the whole number
// nearest to the fractional part times 100. Nothing for a number that is not a code (negative,
// not finite, family above 9).
bool codeOf(double number, Code& out);
// "F.MM" as a document writes it.
std::string codeText(Code c);

// Members per family (the first member is 1).
inline constexpr std::array<int, 10> kFamilySize = {4, 30, 35, 26, 28, 12, 77, 41, 6, 3};

// Every action and condition with a handler, by name.
enum class Op : uint16_t {
#define ZTR_ACTION(f, m, name, file) name,
#define ZTR_CONDITION(f, m, name, file) name,
#include "script/actions.inl"
#include "script/conditions.inl"
#undef ZTR_ACTION
#undef ZTR_CONDITION
    count
};
// The name of an op ("FrameIndex") and its code.
const char* opName(Op op);
Code opCode(Op op);

// Typed argument records live in one arena per prepared game: a handler's record is read
// back at the offset preparation gave it.
class ArgArena {
public:
    template <class Args>
    uint32_t add(const Args& a) {
        static_assert(std::is_trivially_copyable_v<Args>, "argument records are plain data");
        const size_t at = (bytes_.size() + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
        bytes_.resize(at + sizeof(Args));
        std::memcpy(bytes_.data() + at, &a, sizeof(Args));
        return uint32_t(at);
    }
    // A record followed by n items (a list argument), read back with tail<Item>(record).
    template <class Args, class Item>
    uint32_t add(const Args& a, const Item* items, size_t n) {
        static_assert(std::is_trivially_copyable_v<Item>, "argument records are plain data");
        static_assert(sizeof(Args) % alignof(Item) == 0, "items follow the record aligned");
        const uint32_t at = add(a);
        bytes_.resize(at + sizeof(Args) + n * sizeof(Item));
        if (n) std::memcpy(bytes_.data() + at + sizeof(Args), items, n * sizeof(Item));
        return at;
    }
    template <class Item, class Args>
    static const Item* tail(const Args* record) {
        return reinterpret_cast<const Item*>(reinterpret_cast<const unsigned char*>(record) + sizeof(Args));
    }
    const void* at(uint32_t offset) const { return bytes_.data() + offset; }
    size_t size() const { return bytes_.size(); }

private:
    // Offsets are kept aligned for any record; the buffer itself comes aligned from new.
    std::vector<unsigned char> bytes_;
};

// What a handler's preparation may use besides its entry: the game's argument arena and
// expressions, its collision classes (keys become class numbers; null where no game is being
// prepared), where the entry stands ("_o[5] trg[0] action 2") and the list of problems found.
struct PrepareCtx {
    ArgArena& arena;
    ExprProgram& exprs;
    CollisionClasses* classes;
    std::vector<std::string>& problems;
    std::string where;
    // The list preparation under way, for condition lists nested in a condition (program.h,
    // prepareNestedConditions); null where no program is being prepared.
    ListPreparer* lists = nullptr;
};

// An action that writes an InstanceVariable of the instance running it says so: the name gets a
// slot in the variable layout of every behaviour whose lists hold the action (program.h).
void writesInstanceVariable(PrepareCtx& p, NameId name);
// Resources an action names join the preload sets, so they are loaded before a room starts: a
// sprite by id (prepared in the colours of every room whose instances or creatable entries hold
// the action), a sound by id and a font by number (once for the game).
void preloadSprite(PrepareCtx& p, std::string id);
void preloadSound(PrepareCtx& p, std::string id);
void preloadFont(PrepareCtx& p, int number);
// A sprite an action switches to by id: preloaded (less a pose suffix, "_" and one character,
// whose pose sprites come from the sheet) and given a slot; in each room the slot holds that
// room's sprite of the id, or none (Context::namedSprite). kNoSprite outside a program.
inline constexpr uint32_t kNoSprite = UINT32_MAX;
uint32_t namedSprite(PrepareCtx& p, const std::string& id);

using UpgradeFn = void (*)(data::PropertyList& entry);
// Fills the record from the entry ([code, argument 1, ...]; a condition's arguments start after
// its orFlag); an error text says what is wrong.
using PrepareFn = bool (*)(const data::PropertyList& entry, PrepareCtx& p, uint32_t& args, std::string& error);
using RunFn = void (*)(Context& ctx, GameObject& self, const void* args);
using TestFn = bool (*)(Context& ctx, GameObject& self, const void* args);

struct ActionHandler {
    Op op = Op::count;
    UpgradeFn upgrade = nullptr;
    PrepareFn prepare = nullptr;
    RunFn run = nullptr;
};

struct ConditionHandler {
    Op op = Op::count;
    UpgradeFn upgrade = nullptr;
    PrepareFn prepare = nullptr;
    TestFn test = nullptr;
};

// Handler tables by family and member; an empty entry has no handler yet.
template <class Handler>
class HandlerTable {
public:
    HandlerTable() {
        for (size_t f = 0; f < kFamilySize.size(); ++f) families_[f].resize(size_t(kFamilySize[f]) + 1);
    }
    void set(Code c, Handler h) { families_.at(size_t(c.family)).at(size_t(c.member)) = h; }
    // The handler of a code, or null when the code is outside its family or has none.
    const Handler* find(Code c) const {
        if (c.family < 0 || size_t(c.family) >= families_.size()) return nullptr;
        const auto& f = families_[size_t(c.family)];
        if (c.member < 1 || size_t(c.member) >= f.size() || !f[size_t(c.member)].prepare) return nullptr;
        return &f[size_t(c.member)];
    }

private:
    std::array<std::vector<Handler>, 10> families_;
};

using ActionTable = HandlerTable<ActionHandler>;
using ConditionTable = HandlerTable<ConditionHandler>;

// The tables with every registered family (made once; read-only afterwards).
const ActionTable& actions();
const ConditionTable& conditions();

// A prepared action: its handler and its argument record.
struct PreparedAction {
    RunFn run = nullptr;
    uint32_t args = 0;
};

// Prepares one action entry at load: the code is looked up, upgraded and its arguments typed.
// False with `error` naming the code and where it stands (p.where) when the code has no handler
// or its arguments do not fit.
bool prepareAction(const data::PropertyList& entry, PrepareCtx& p, PreparedAction& out, std::string& error);

// A prepared condition: its test and its argument record.
struct PreparedCondition {
    TestFn test = nullptr;
    uint32_t args = 0;
};
// The same for a condition entry [code, orFlag, argument 1, ...].
bool prepareCondition(const data::PropertyList& entry, PrepareCtx& p, PreparedCondition& out, std::string& error);

// Runs a prepared action on `self`.
inline void runAction(Context& ctx, GameObject& self, const PreparedAction& a, const ArgArena& arena) {
    a.run(ctx, self, arena.at(a.args));
}

}  // namespace ztr::script
