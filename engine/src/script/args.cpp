#include "script/args.h"

#include <vector>

namespace ztr::script::handlers {

bool numberAt(const data::PropertyList& l, size_t i, double& out, std::string& error) {
    if (i >= l.size()) return false;
    if (!l[i].isNumber()) {
        error = "argument " + std::to_string(i) + " is not a number";
        return false;
    }
    out = l[i].number();
    return true;
}

double EntryArgs::number(size_t k) {
    const data::PropertyValue* v = at(k);
    if (v && v->isNumber()) return v->number();
    fail(k, v ? "is not a number" : "is missing");
    return NAN;
}

double EntryArgs::numberOr(size_t k, double fallback) { return at(k) ? number(k) : fallback; }

NameId EntryArgs::name(size_t k) {
    const data::PropertyValue* v = at(k);
    if (v && v->isString()) return p_.exprs.intern(v->string());
    fail(k, v ? "is not a name" : "is missing");
    return 0;
}

Expr EntryArgs::expr(size_t k) {
    static const data::PropertyValue missing;
    const data::PropertyValue* v = at(k);
    return p_.exprs.compile(v ? *v : missing, p_.where + " argument " + std::to_string(k), p_.problems);
}

void EntryArgs::pair(size_t k, double& op, double& v) {
    op = v = NAN;
    const data::PropertyValue* a = at(k);
    if (!a || !a->isList() || a->list().size() < 2 || !a->list()[0].isNumber() || !a->list()[1].isNumber()) {
        fail(k, "is not a pair [op, value]");
        return;
    }
    op = a->list()[0].number();
    v = a->list()[1].number();
}

const data::PropertyList& EntryArgs::list(size_t k) {
    static const data::PropertyList empty;
    const data::PropertyValue* v = at(k);
    if (v && v->isList()) return v->list();
    fail(k, v ? "is not a list" : "is missing");
    return empty;
}

int EntryArgs::key(size_t k) {
    const data::PropertyValue* v = at(k);
    const int action = v && v->isString() ? KeyState::actionIndex(v->string()) : -1;
    if (action < 0) fail(k, v && v->isString() ? "names no key: \"" + v->string() + "\"" : "is not a key name");
    return action;
}

uint32_t addIndexList(EntryArgs& a, size_t k) {
    const data::PropertyList& l = a.list(k);
    std::vector<uint32_t> items;
    for (const data::PropertyValue& v : l) {
        if (!v.isNumber() || !(v.number() >= 0 && v.number() < 4294967296.0) || v.number() != std::trunc(v.number())) {
            a.fail(k, "must list whole numbers from 0");
            break;
        }
        items.push_back(uint32_t(v.number()));
    }
    return a.ctx().arena.add(IndexList{uint32_t(items.size())}, items.data(), items.size());
}

Value valueOf(Context& ctx, GameObject& o, const Expr& e) {
    Exec& x = *ctx.exec();
    const Value v = x.prog.exprs().eval(e, x.scope);
    if (x.scope.failed()) {
        const std::string text = x.prog.exprs().errorText(x.scope.fault);
        x.scope.fault = {};
        ctx.expressionError(o, text);
    }
    return v;
}

}  // namespace ztr::script::handlers
