/*
 * Builds the load-time records of warps, slippery floors and sign boards; a number that is missing
 * or of another type falls back to a default.
 */
#include "objects/kind_touch.h"

#include "data/builtin_settings.h"
#include "data/text.h"

namespace ztr {

namespace {

double number(const data::PropertyRecord& add, std::string_view key, double fallback) {
    const data::PropertyValue* v = add.find(key);
    return v && v->isNumber() ? v->number() : fallback;
}

}  // namespace

std::shared_ptr<const KindRecord> readWarpRecord(const data::PropertyRecord& add) {
    auto r = std::make_shared<WarpRecord>();
    r->wr = number(add, "wr", 1);
    if (const data::PropertyValue* ws = add.find("ws"); ws && ws->isList()) r->ws = ws->list();
    r->wx = number(add, "wx", 0);
    r->wy = number(add, "wy", 0);
    // The cast drops the fraction, so 1.9 counts as 1.
    r->wxt = int(number(add, "wxt", 0));
    r->wyt = int(number(add, "wyt", 0));
    r->wsv = data::truthy(add.find("wsv"));
    return r;
}

std::shared_ptr<const KindRecord> readSlipperyRecord(const data::PropertyRecord& add) {
    auto r = std::make_shared<SlipperyRecord>();
    // The fallback is the field's own initial value, which keeps the default in the struct alone.
    r->fra = number(add, "fra", r->fra);
    r->frd = number(add, "frd", r->frd);
    return r;
}

std::shared_ptr<const KindRecord> readSignRecord(const data::PropertyRecord& add) {
    auto r = std::make_shared<SignRecord>();
    if (const data::PropertyValue* t = add.find("txt")) {
        // Any type but string or number leaves the text empty.
        if (t->isString()) r->txt = t->string();
        else if (t->isNumber()) r->txt = data::formatNumberJs(t->number());
    }
    return r;
}

}  // namespace ztr
