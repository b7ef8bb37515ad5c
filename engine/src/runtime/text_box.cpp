#include "runtime/text_box.h"

#include "data/text.h"
#include "objects/builtin_object.h"
#include "runtime/world.h"
#include "script/phases.h"

namespace ztr {

namespace {

const TextBoxRecord* recordOf(const BuiltinObject& o) { return static_cast<const TextBoxRecord*>(o.kindRec); }

// The panel's origin in percent of its size from the alignment bits (used as they are, not
// a - 1 as for sprites): bit 0 half, else bit 1 all of the width; bits 2 and 3 the height.
void place(World& w, const BuiltinObject& o, const TextBoxState& s) {
    const int a = o.align;
    const double ox = (a & 1) ? 50 : (a & 2) ? 100 : 0;
    const double oy = (a & 4) ? 50 : (a & 8) ? 100 : 0;
    w.port.guiPlace(s.panel, o.x, o.y, ox, oy);
}

void show(World& w, BuiltinObject& o, TextBoxState& s, const std::string& text) {
    w.port.guiText(s.panel, text);
    s.shown = !text.empty();
    if (s.shown) script::event(w, o, 0);
}

}  // namespace

void prepareTextBox(World& w, BuiltinObject& o, const TextBoxRecord& r) {
    auto s = std::make_unique<TextBoxState>();
    GuiPanel& p = guP(w);
    p.owner = &o;
    s->panel = p.id;
    TextBoxState& st = *s;
    o.ks = std::move(s);
    o.addPhases(kPhaseMove | kPhaseKindMove);  // its transitions run in the move step
    place(w, o, st);
    if (r.mode != 1) w.port.guiTextOpacity(st.panel, 1);
    w.port.guiShown(st.panel, !o.hd);
    w.port.guiRaise(st.panel);
    st.txi = 0;
    if (!r.txs.empty()) showText(w, o, r.txs[0]);
}

void showText(World& w, BuiltinObject& o, const std::string& text) {
    auto& s = o.state<TextBoxState>();
    const TextBoxRecord* r = recordOf(o);
    const int mode = r ? r->mode : 0, frames = r ? r->frames : 0;
    s.txT = 0;
    if (text.empty()) {
        w.port.guiText(s.panel, text);
        s.shown = false;
        return;
    }
    // A transition of less than a frame shows the text at once.
    if (frames < 1 || (mode != 1 && mode != 2)) {
        show(w, o, s, text);
        return;
    }
    s.text = text;
    if (mode == 1) {
        s.fading = true;
        s.txT = s.shown ? frames : frames / 2;
        if (s.txT == 0) show(w, o, s, text);  // a one-frame fade with nothing to fade out
        return;
    }
    s.fading = false;
    s.ends.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    for (size_t at = 0; at < text.size();) {
        size_t len = 1;
        data::utf8Step(p + at, end, len);
        at += len;
        s.ends.push_back(uint32_t(at));
    }
    s.typed = 0;
    w.port.guiText(s.panel, "");
    s.shown = false;
    s.txT = frames * (int(s.ends.size()) - 1) + 1;
}

bool showPage(World& w, BuiltinObject& o, int page) {
    const TextBoxRecord* r = recordOf(o);
    if (!r || page < 0 || size_t(page) >= r->txs.size()) return false;
    o.state<TextBoxState>().txi = page;
    showText(w, o, r->txs[size_t(page)]);
    return true;
}

void animateText(World& w, BuiltinObject& o) {
    auto& s = o.state<TextBoxState>();
    if (s.txT <= 0) return;
    const TextBoxRecord* r = recordOf(o);
    const int frames = r ? r->frames : 1;
    --s.txT;
    if (s.fading) {
        // Out to nothing and back in; the new text comes in at the turn (the first frame at or
        // below half, so odd frame counts and a fade starting at half swap too).
        const int half = frames / 2;
        if (!s.text.empty() && s.txT <= half) {
            const std::string text = std::move(s.text);
            s.text.clear();
            show(w, o, s, text);
        }
        const double a = double(s.txT) / frames * 2 - 1;
        w.port.guiTextOpacity(s.panel, s.txT == 0 ? 1 : a < 0 ? -a : a);
        return;
    }
    if (s.txT % frames != 0) return;
    const size_t want = s.ends.size() - size_t(s.txT / frames);
    if (want <= s.typed) return;
    w.port.guiText(s.panel, s.text.substr(0, s.ends[want - 1]));
    s.shown = true;
    for (size_t i = s.typed; i < want; ++i) {
        const size_t from = i == 0 ? 0 : s.ends[i - 1];
        if (s.text.compare(from, s.ends[i] - from, " ") != 0) script::event(w, o, 0);
    }
    s.typed = want;
}

void setTextBoxHidden(World& w, const BuiltinObject& o, bool hidden) {
    w.port.guiShown(o.state<TextBoxState>().panel, !hidden);
}

void releaseTextBox(World& w, BuiltinObject& o) {
    auto& s = o.state<TextBoxState>();
    for (GuiPanel& p : w.panels)
        if (p.id == s.panel && p.owner == &o) p.owner = nullptr;
    w.port.guiRelease(s.panel);
}

}  // namespace ztr
