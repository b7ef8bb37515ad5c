/*
 * Resolves a document's decimal code to its handler and has that handler type the arguments. The
 * catalogue lists are expanded several times under different macros, so names, codes and both
 * handler tables come from the same entries. prepareAction and prepareCondition share one route:
 * decode the number, find the handler, upgrade the entry if needed, prepare its record, then hand
 * back the function to run.
 */
#include "script/ops.h"

#include <cmath>
#include <cstdio>

namespace ztr::script {

// Each op's handler record, defined in its family's file (named in the catalogue).
namespace handlers {
#define ZTR_ACTION(f, m, name, file) ActionHandler name();
#define ZTR_CONDITION(f, m, name, file) ConditionHandler name();
#include "script/actions.inl"
#include "script/conditions.inl"
#undef ZTR_ACTION
#undef ZTR_CONDITION
}  // namespace handlers

namespace {

struct OpInfo {
    const char* name;
    Code code;
};

constexpr OpInfo kOps[] = {
#define ZTR_ACTION(f, m, name, file) {#name, {f, m}},
#define ZTR_CONDITION(f, m, name, file) {#name, {f, m}},
#include "script/actions.inl"
#include "script/conditions.inl"
#undef ZTR_ACTION
#undef ZTR_CONDITION
};
// opName and opCode index this array by the enum's value, so both must expand actions first and
// conditions second. This catches a difference in length, not in order.
static_assert(sizeof(kOps) / sizeof(kOps[0]) == size_t(Op::count));

}  // namespace

bool codeOf(double number, Code& out) {
    if (!std::isfinite(number) || number < 0 || number >= 10) return false;
    const double family = std::floor(number);
    // Round half away from zero, as the document's writer means "nearest".
    const double member = std::floor((number - family) * 100 + 0.5);
    // 1.11 gives family 1 and member 11, and 1.1 gives member 10. 1.999 gives member 100, which
    // passes here and is turned down by the table's find.
    out = {int(family), int(member)};
    return true;
}

std::string codeText(Code c) {
    char b[16];
    // Without the zero padding {1, 5} would print as 1.5, which reads back as member 50.
    std::snprintf(b, sizeof b, "%d.%02d", c.family, c.member);
    return b;
}

const char* opName(Op op) { return kOps[size_t(op)].name; }
Code opCode(Op op) { return kOps[size_t(op)].code; }

namespace {

// A catalogue entry's handler record, stamped with its op, in its table.
template <class Table, class Handler>
void put(Table& t, Code c, Op op, Handler h) {
    // The stamp lets prepareEntry name the op in its errors. The table's set checks bounds, so a
    // catalogue code beyond its family's size throws while the table is being built.
    h.op = op;
    t.set(c, h);
}

}  // namespace

const ActionTable& actions() {
    static const ActionTable table = [] {
        ActionTable t;
#define ZTR_ACTION(f, m, name, file) put(t, {f, m}, Op::name, handlers::name());
#include "script/actions.inl"
#undef ZTR_ACTION
        return t;
    }();
    return table;
}

const ConditionTable& conditions() {
    static const ConditionTable table = [] {
        ConditionTable t;
#define ZTR_CONDITION(f, m, name, file) put(t, {f, m}, Op::name, handlers::name());
#include "script/conditions.inl"
#undef ZTR_CONDITION
        return t;
    }();
    return table;
}

namespace {

// Looks the entry's code up in `table`, upgrades a copy when the handler has an upgrade and
// prepares its record; `what` is "action" or "condition".
template <class Table, class Handler>
const Handler* prepareEntry(const Table& table, const char* what, const data::PropertyList& entryIn, PrepareCtx& p,
                            uint32_t& args, std::string& error) {
    Code code;
    if (entryIn.empty() || !entryIn[0].isNumber() || !codeOf(entryIn[0].number(), code)) {
        error = p.where + ": an " + std::string(what) + " entry must start with its code";
        return nullptr;
    }
    const Handler* h = table.find(code);
    if (!h) {
        error = p.where + ": unknown " + what + " " + codeText(code);
        return nullptr;
    }
    data::PropertyList upgraded;
    const data::PropertyList* entry = &entryIn;
    // The document's entry stays as loaded; the upgrade rewrites a copy, declared outside this
    // block because prepare still reads it below.
    if (h->upgrade) {
        upgraded = entryIn;
        h->upgrade(upgraded);
        entry = &upgraded;
    }
    std::string why;
    if (!h->prepare(*entry, p, args, why)) {
        error = p.where + ": " + what + " " + codeText(code) + " (" + opName(h->op) + "): " + why;
        return nullptr;
    }
    return h;
}

}  // namespace

bool prepareAction(const data::PropertyList& entry, PrepareCtx& p, PreparedAction& out, std::string& error) {
    const ActionHandler* h = prepareEntry<ActionTable, ActionHandler>(actions(), "action", entry, p, out.args, error);
    // On failure out.run keeps what the caller had.
    if (h) out.run = h->run;
    return h != nullptr;
}

bool prepareCondition(const data::PropertyList& entry, PrepareCtx& p, PreparedCondition& out, std::string& error) {
    const ConditionHandler* h =
        prepareEntry<ConditionTable, ConditionHandler>(conditions(), "condition", entry, p, out.args, error);
    if (h) out.test = h->test;
    return h != nullptr;
}

}  // namespace ztr::script
