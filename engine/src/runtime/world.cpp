/*
 * Sets up a World from the prepared game and holds the small state changes that other concerns
 * share: flashes, achievements, GUI panels, the title, variables by name and the run state. The
 * handle table's hooks also sit here, running destruction triggers before an instance goes and
 * giving back a text box's panel afterwards. Fatal script errors all take one path: stop the run,
 * have the page show the dialog, then throw to end the step.
 */
#include "runtime/world.h"

#include <algorithm>
#include <cstdio>

#include "runtime/groups.h"
#include "runtime/player_host.h"
#include "runtime/text_box.h"
#include "runtime/transitions.h"
#include "script/phases.h"

namespace ztr {

World::World(const data::PreparedGame& g, const Prepared& p, const ResourceLoad& l, PagePort& pt, SeededRandom& r,
             KeyState& k)
    : game(g), doc(g.doc), prep(p), load(l), port(pt), rng(r), keys(k) {
    // Layers keep the address of `handles`, so that member must outlive them.
    for (int i = 0; i < kLayers; ++i) L.emplace_back(i, &handles);
    VAR = doc.VAR;
    trg.assign(10000, 0);
    counter.assign(10000, 0);
    view = std::make_unique<View>(rng, int(doc.v));
    playerHost = std::make_unique<WorldPlayerHost>(*this);
}

// Defined here because world.h only declares Effect, and destroying the unique_ptr to it needs the
// full type from transitions.h.
World::~World() = default;

void WorldHandles::destroying(GameObject& o) {
    script::destroyTriggers(w_, o);
    if (o.layerUpd) *o.layerUpd = true;
}

void WorldHandles::destroyed(GameObject& o) {
    BuiltinObject* b = o.asBuiltin();
    if (!b) return;
    if (b->obj == 63 && b->ks) releaseTextBox(w_, *b);
    if (b->obj == 10) controllerDestroyed(w_, *b);
}

namespace {

std::string twoDigits(long v) {
    char b[24];
    std::snprintf(b, sizeof b, "%02ld", v);
    return b;
}

}  // namespace

void flash(World& w, const std::string& colour, double from, double to, double steps) {
    w.flColour = colour;
    w.flf = from;
    w.flt = to;
    // The change per step is signed: 1 to 0 over 25 steps gives -0.04. With steps at 0 or below,
    // the whole difference is made in one step.
    w.fls = steps > 0 ? (to - from) / steps : to - from;
}

void gAc(World& w, const data::PropertyValue& id, const std::string& sound) {
    if (!w.notReplay()) return;
    // An id already awarded, or one the document lacks, ends here without notice or sound.
    if (std::find(w.ACH.begin(), w.ACH.end(), id) != w.ACH.end()) return;
    const data::Achievement* a = w.doc.achievement(id);
    if (!a) return;
    w.ACH.push_back(id);
    w.port.achievementNotice(a->c, a->n, a->d);
    if (!sound.empty()) w.port.playSound(sound, 1, 100);
}

void showBoard(World& w, const std::string& text) {
    // The room's `bui` style list reaches the board element with the style setters.
    w.port.showBoard(text);
}

void closeBoard(World& w) { w.port.closeBoard(); }

// The panel comes back still unowned, so a second call before the caller sets the owner returns
// the same one.
GuiPanel& guP(World& w) {
    for (GuiPanel& p : w.panels)
        if (!p.owner) return p;
    GuiPanel& p = w.panels.emplace_back();
    // The id is the panel's index in the deque.
    p.id = int(w.panels.size()) - 1;
    w.port.addGuiPanel(p.id);
    return p;
}

void addDth(World& w) {
    ++w.dth;
    w.shownDeaths = w.dth;
    writeTitle(w);
}

std::string clockText(const World& w) {
    const long s = long(w.time / 1000);
    // 3725000 ms is 3725 s and gives 01:02:05. Hours don't wrap at 24 and take a third digit from
    // 100 on.
    return twoDigits(s / 3600) + ":" + twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60);
}

void writeTitle(World& w) {
    if (!w.inGame) {
        w.port.setTitle(w.doc.N);
        return;
    }
    w.port.setTitle(w.doc.N + " \u3000 Time: " + clockText(w) + "\u3000Death: " + std::to_string(w.dth));
}

const data::PropertyValue* gVR(const World& w, std::string_view name) {
    if (const auto* v = w.VAR.find("$" + std::string(name))) return v;
    return w.VAR.find(name);
}

// Writes the same entry that gVR reads: if both `$lives` and `lives` exist, only `$lives` changes.
void sVR(World& w, std::string_view name, data::PropertyValue value) {
    const std::string persistent = "$" + std::string(name);
    if (w.VAR.find(persistent)) w.VAR.set(persistent, std::move(value));
    else if (w.VAR.find(name)) w.VAR.set(name, std::move(value));
}

void sRV(World& w, std::string_view name, data::PropertyValue value) {
    if (w.RV.find(name)) w.RV.set(name, std::move(value));
}

void setRun(World& w, int run) {
    w.run = run;
    w.keys.running = run == 1;
}

void stopRun(World& w) {
    w.port.stepTimer(0);
    setRun(w, 0);
    w.port.pausePanel(false, "", 0);
    w.port.hideBoard();
}

// Without an object the position is reported as 0, 0. The throw has to come last, since nothing
// after it runs.
void mE(World& w, const GameObject* o, int kind, double a, double b) {
    stopRun(w);
    w.port.fatalLoop(kind, o ? o->xs : 0, o ? o->ys : 0, a, b);
    throw FatalScriptError("max loop exceeded");
}

void eEE(World& w, const std::string& text, const GameObject* o) {
    stopRun(w);
    w.port.fatalExpression(text, o ? o->xs : 0, o ? o->ys : 0);
    throw FatalScriptError("expression execution error");
}

void tE(World& w, const std::string& thrown, const std::string& text) {
    stopRun(w);
    w.port.fatalAlert(text);
    throw FatalScriptError(thrown);
}

}  // namespace ztr
