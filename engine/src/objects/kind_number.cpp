/*
 * Shows a number as text drawn glyph by glyph. The settings and the glyph tables are read into
 * shared records; showNumber then formats each new value, measures it and stores text, width and
 * anchor, and drawNumber only walks that stored text. An object therefore draws nothing until
 * showNumber has produced a text, and both must use the same glyph widths for the anchor to fit.
 */
#include "objects/kind_number.h"

#include <algorithm>
#include <cmath>

#include "base/dmath.h"
#include "base/numbers.h"
#include "data/text.h"
#include "data/value.h"
#include "objects/builtin_object.h"
#include "render/sprite_batch.h"
#include "script/program.h"

namespace ztr {

namespace {

// The character of a one-character ASCII key, or -1.
int charOf(const std::string& key) { return key.size() == 1 && (unsigned char)key[0] < GlyphSheet::kChars ? key[0] : -1; }

// A whole number of a setting, or nothing (fractions and what is no number).
bool wholeNumber(const data::PropertyValue& v, double& out) {
    // NaN fails the comparison with itself and is refused, but an infinity passes, so callers
    // check the range before converting. On failure `out` keeps the caller's default.
    if (!v.isNumber() || v.number() != std::trunc(v.number())) return false;
    out = v.number();
    return true;
}

// At least two digits: a leading 0 below 10.
void appendTwoDigits(std::string& out, double v) {
    if (v < 10) out += '0';
    data::appendNumberJs(out, v);
}

}  // namespace

// Keys that are not a single ASCII character, and values that are not numbers, are skipped and
// leave that character's default entry. Without `cw` the widths stay at their defaults.
std::shared_ptr<const GlyphSheet> readGlyphSheet(const data::PropertyRecord& ci, const data::PropertyRecord* cw) {
    auto g = std::make_shared<GlyphSheet>();
    for (const auto& [key, v] : ci)
        if (const int c = charOf(key); c >= 0 && v.isNumber()) g->frame[size_t(c)] = truncInt(v.number());
    if (cw)
        for (const auto& [key, v] : *cw)
            if (const int c = charOf(key); c >= 0 && v.isNumber()) g->width[size_t(c)] = v.number();
    return g;
}

std::shared_ptr<const NumberRecord> readNumberRecord(const data::PropertyRecord& add, script::Program& scripts) {
    using Source = NumberRecord::Source;
    auto r = std::make_shared<NumberRecord>();
    if (const auto* sh = add.find("sh"); sh && sh->isList() && sh->list().size() >= 2) {
        const data::PropertyValue& arg = sh->list()[1];
        double source = -1, n = 0;
        wholeNumber(sh->list()[0], source);
        // Clamping comes before the conversion because a huge or infinite double does not fit an
        // int. Everything outside 0 to 5 lands on -1 or 6 and takes the default branch, which
        // leaves the source unset.
        switch (int(std::clamp(source, -1.0, 6.0))) {
            case 0:
                // The range is tested before the cast to unsigned; an index outside it leaves the
                // record's source as it was.
                if (wholeNumber(arg, n) && n >= 0 && n <= 9999) r->source = Source::counter, r->index = uint32_t(n);
                break;
            case 3:
                if (wholeNumber(arg, n) && n >= 0 && n <= 2) r->source = Source::player, r->index = uint32_t(n);
                break;
            case 1:
            case 2:
            case 4:
                if (arg.isString()) {
                    r->source = source == 1 ? Source::save : source == 2 ? Source::instance : Source::room;
                    r->name = scripts.exprs().intern(arg.string());
                }
                break;
            case 5:
                r->source = Source::expression;
                // The expression is prepared here, while the settings are read, with the label
                // naming where it came from.
                r->expr = scripts.expression(arg, "number display sh");
                break;
            default: break;
        }
    }
    if (const auto* fm = add.find("fm"); fm && fm->isList() && !fm->list().empty()) {
        const data::PropertyList& l = fm->list();
        double format = 0;
        if (wholeNumber(l[0], format) && format >= 0 && format <= 3) r->format = uint8_t(format);
        // The page throws for digits outside 0..100; the display keeps to the nearest.
        if (l.size() >= 2 && l[1].isNumber()) r->digits = std::clamp(truncInt(l[1].number()), 0, 100);
    }
    if (const auto* fst = add.find("fst"); fst && fst->isNumber()) r->fst = fst->number();
    return r;
}

// Appends to `out` without clearing it. Formats 1 to 3 use the number alone; only the default
// format looks at the truth flag.
void appendNumberText(std::string& out, script::Value v, int format, int digits) {
    switch (format) {
        case 1: data::appendFixedJs(out, v.n, digits); return;
        case 2: {
            double s = v.n;
            // NaN and the infinities have no minutes and seconds, so they are written as plain
            // numbers.
            if (!std::isfinite(s)) {
                data::appendNumberJs(out, s);
                return;
            }
            // The sign is written first and removed, so both parts are taken from a positive
            // value: -65 gives "-01:05". Minutes are not carried into hours: 3725 gives "62:05".
            if (s < 0) {
                out += '-';
                s = -s;
            }
            appendTwoDigits(out, std::trunc(s / 60));
            out += ':';
            appendTwoDigits(out, std::trunc(std::fmod(s, 60)));
            return;
        }
        case 3: {
            const double scale = dm::pow(10, digits);
            // Rounds at one decimal beyond those wanted, then cuts that decimal off. With one
            // digit, 0.1239 goes 1239, 123.9, 123 and shows "12.3%", while 0.12999 rounds up to
            // 1300 and shows "13%", without a trailing zero.
            data::appendNumberJs(out, std::trunc(roundHalfUp(1000 * v.n * scale) / 10) / scale);
            out += '%';
            return;
        }
        default:
            if (v.truth) out += v.n != 0 ? "true" : "false";
            else data::appendNumberJs(out, v.n);
            return;
    }
}

NumberState::NumberState(std::shared_ptr<const NumberRecord> r) : rec(std::move(r)) {}

// Returns true only when the visible text changed, which is also the only case that measures,
// moves the anchor and asks for a redraw.
bool showNumber(BuiltinObject& o, script::Value v) {
    auto& s = o.state<NumberState>();
    // The same value writes the same text (NaN included; -0 and 0 write alike).
    const bool sameValue = s.last.truth == v.truth && (s.last.n == v.n || (s.last.n != s.last.n && v.n != v.n));
    // `shown` forces the first call through, since the initial `last` might equal the first value.
    if (s.shown && sameValue) return false;
    s.shown = true;
    s.last = v;
    s.next.clear();
    appendNumberText(s.next, v, s.rec->format, s.rec->digits);
    // Different values can write the same text, such as 1.01 and 1.02 with one fixed digit; `last`
    // is already updated, but the picture needs no redraw.
    if (s.next == s.text) return false;
    // Swapping lets the two strings trade buffers, so their storage is reused by later values.
    s.text.swap(s.next);
    const GlyphSheet* g = o.pool ? o.pool->glyphs.get() : nullptr;
    s.width = 0;
    // The mask keeps the index inside the table for any byte of the text.
    if (g)
        for (const char c : s.text) s.width += g->width[size_t((unsigned char)c) & (GlyphSheet::kChars - 1)];
    double anchor = 0;
    // The bits of align - 1 choose the anchor. For width 45 and fst 3, align 2 gives 22 + 3 = 25
    // and align 3 gives 45 + 6 = 51; align 0 and 1 keep 0. Bit 0 is tested first, so align 4 acts
    // like 2.
    if (o.align != 0) {
        const int k = o.align - 1;
        if (k & 1) anchor = double(int32Of(s.width) >> 1) + s.rec->fst;
        else if (k & 2) anchor = s.width + 2 * s.rec->fst;
    }
    o.sprX = anchor;
    o.markRedraw();
    return true;
}

void drawNumber(const BuiltinObject& o, SpriteBatch& b) {
    // The side record must exist before state() is used, and the sprite before its blend mode and
    // frames are read.
    if (o.hd || o.scx == 0 || o.scy == 0 || !o.ks || !o.spr) return;
    const auto& s = o.state<NumberState>();
    const GlyphSheet* g = o.pool ? o.pool->glyphs.get() : nullptr;
    if (s.text.empty() || !g) return;
    const int mode = o.bm.value_or(o.spr->m);
    if (mode != 0) b.setBlend(mode);
    // The pen starts left of the position by the anchor that showNumber stored.
    double pen = -o.sprX;
    for (const char ch : s.text) {
        const size_t c = size_t((unsigned char)ch) & (GlyphSheet::kChars - 1);
        const int32_t id = g->frame[c] >= 0 ? o.spr->frame(g->frame[c]) : kNoPicture;
        if (id != kNoPicture)
            b.drawSprite(id, o.x, o.y, pen, -o.sprY, o.scx, o.scy, o.ang, o.al, o.rgb[0], o.rgb[1], o.rgb[2], o.cbm);
        // A character without a picture still advances the pen, so it leaves a gap of its width.
        pen += g->width[c];
    }
    // Blend mode 0 is put back so that what is drawn next does not inherit this object's mode.
    if (mode != 0) b.setBlend(0);
}

}  // namespace ztr
