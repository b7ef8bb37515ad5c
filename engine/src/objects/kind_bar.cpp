#include "objects/kind_bar.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "data/value.h"
#include "objects/builtin_object.h"
#include "render/sprite_batch.h"
#include "script/program.h"

namespace ztr {

namespace {

using Source = BarRecord::Source;

// A source [kind, key] as the document numbers it: `numberKind` is the kind whose key is a
// plain number (the maximum's 0; -1 for the current value, which has none) and `counterKind`
// the Counter's; the instance's, the save and the room variables follow it.
Source sourceOf(const data::PropertyValue* v, int numberKind, int counterKind, script::Program& scripts) {
    Source s;
    if (!v || !v->isList() || v->list().size() < 2 || !v->list()[0].isNumber()) return s;
    const double kind = v->list()[0].number();
    const data::PropertyValue& key = v->list()[1];
    const int first = numberKind < 0 ? counterKind : numberKind, last = counterKind + 3;
    if (kind != std::trunc(kind) || kind < first || kind > last) return s;
    const int k = int(kind);
    if (k == numberKind || k == counterKind) {
        if (!key.isNumber()) return s;
        s.kind = k == numberKind ? Source::Kind::number : Source::Kind::counter;
        s.number = key.number();
        return s;
    }
    if (!key.isString()) return s;
    static constexpr Source::Kind kVariables[] = {Source::Kind::instance, Source::Kind::save, Source::Kind::room};
    s.kind = kVariables[k - counterKind - 1];
    s.name = scripts.exprs().intern(key.string());
    return s;
}

// A colour setting: colour text ("#f80", "#ff8800"; other text is black), or three channels.
void colourOf(const data::PropertyValue* v, color::Triple& out) {
    if (!v) return;
    if (v->isString()) {
        out = color::parse(v->string()).value_or(color::Triple{0, 0, 0});
    } else if (v->isList() && v->list().size() == 3) {
        const data::PropertyList& l = v->list();
        if (l[0].isNumber() && l[1].isNumber() && l[2].isNumber()) out = {l[0].number(), l[1].number(), l[2].number()};
    }
}

}  // namespace

std::shared_ptr<const BarRecord> readBarRecord(const data::PropertyRecord& add, script::Program& scripts) {
    auto r = std::make_shared<BarRecord>();
    r->max = sourceOf(add.find("hpf"), 0, 1, scripts);
    r->cur = sourceOf(add.find("hp"), -1, 0, scripts);
    if (const auto* t = add.find("hpt"); t && t->isList() && t->list().size() >= 2) {
        r->smooth = data::truthy(&t->list()[0]);
        r->rate = t->list()[1].isNumber() ? t->list()[1].number() / 100 : 0;
    }
    colourOf(add.find("hcf"), r->full);
    colourOf(add.find("hce"), r->empty);
    colourOf(add.find("hbc"), r->hbc);
    if (const auto* w = add.find("hbw"); w && w->isNumber()) r->hbw = w->number();
    if (const auto* t = add.find("hct"); t && t->isNumber() && (t->number() == 1 || t->number() == 2)) {
        r->way = uint8_t(t->number());
        color::chT(r->full, r->empty, r->way);
    }
    return r;
}

BarState::BarState(std::shared_ptr<const BarRecord> r) : rec(std::move(r)) {}

bool BarState::follow(double current, double maximum) {
    const double f = mM(current / maximum, 0, 1);
    if (f == f) target = f;
    const double before = fraction;
    if (fraction != -1 && rec->smooth)
        fraction = target > fraction ? jsMin(target, fraction + rec->rate) : jsMax(target, fraction - rec->rate);
    else
        fraction = target;
    if (fraction == before) return false;
    if (fraction != 0) color::hT(tint, rec->full, rec->empty, fraction, rec->way != 0);
    return true;
}

void drawBar(const BuiltinObject& o, SpriteBatch& b) {
    if (o.hd || o.scx == 0 || o.scy == 0 || !o.ks) return;
    const auto& s = o.state<BarState>();
    const BarRecord& r = *s.rec;
    // The border is never wider than half the bar's shorter side, mirrored or not.
    const double t = std::max(0.0, std::min({r.hbw, 16 * std::fabs(o.scx), 16 * std::fabs(o.scy)}));
    const int mode = o.bm.value_or(o.spr ? o.spr->m : 0);
    if (mode != 0) b.setBlend(mode);
    // The bar's corner at the origin's offset; inward is along the scale's sign.
    const double left = -o.sprX * o.scx, top = -o.sprY * o.scy;
    const double inX = o.scx < 0 ? -t : t, inY = o.scy < 0 ? -t : t;
    const double fw = s.fraction * (32 * o.scx - 2 * inX), fh = 32 * o.scy - 2 * inY;
    if (s.fraction > 0 && fw != 0 && fh != 0) {
        // Shape offsets are in units of the shape's own size.
        b.drawShape(-1, o.x, o.y, (left + inX) / fw, (top + inY) / fh, fw, fh, o.ang, o.al, s.tint[0], s.tint[1],
                    s.tint[2]);
    }
    if (t != 0) {
        b.drawShape(-2, o.x, o.y, -o.sprX / 32, -o.sprY / 32, 32 * o.scx, 32 * o.scy, o.ang, o.al, r.hbc[0], r.hbc[1],
                    r.hbc[2], t);
    }
    if (mode != 0) b.setBlend(0);
}

}  // namespace ztr
