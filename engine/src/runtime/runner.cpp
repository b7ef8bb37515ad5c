#include "runtime/runner.h"

#include <cmath>
#include <limits>

#include "runtime/bullets.h"
#include "runtime/barrage_host.h"
#include "runtime/groups.h"
#include "runtime/music.h"
#include "runtime/room_entry.h"
#include "runtime/saves.h"
#include "runtime/text_box.h"
#include "runtime/transitions.h"
#include "script/follow.h"
#include "script/phases.h"

namespace ztr {

namespace {

// Whether a walk over layer l for `bit` can find work; a layer where no instance has the phase
// counts as walked (its creation count starts again) without visiting its instances.
bool hasWork(Layer& l, uint8_t bit) {
    if (l.phaseMask & bit) return true;
    l.oCC = 0;
    return false;
}

// Calls `hook` on every active instance with work in the phase (its `phases` has `bit`), layer
// by layer (Layer::iter's walk), then the phase's scripted part (scripts, movement), which
// passes by what it has no work for. The player takes part after the layers, then the bullets.
void everyActive(World& w, PhaseBit bit, void (GameObject::*hook)(), void (*scripted)(World&, GameObject&) = nullptr) {
    for (Layer& l : w.L)
        if (hasWork(l, bit)) l.iter([&w, bit, hook, scripted](BuiltinObject& o) {
            if (!(o.phases & bit)) return;
            (o.*hook)();
            if (scripted) scripted(w, o);
        });
    if (Player* p = w.$p; p && (p->phases & bit)) {
        (p->*hook)();
        if (scripted && w.$p == p) scripted(w, *p);
    }
    w.Col.bullets.forLive([&w, bit, hook, scripted](Bullet& b) {
        if (!(b.phases & bit)) return;
        (b.*hook)();
        if (scripted) scripted(w, b);
    });
}

// The move step: a kind's own first (a text box's transition), then the scripted part.
void moveStep(World& w) {
    for (Layer& l : w.L)
        if (hasWork(l, kPhaseMove)) l.iter([&w](BuiltinObject& o) {
            if (!(o.phases & kPhaseMove)) return;
            o.move();
            if (o.phases & kPhaseKindMove) animateText(w, o);
            script::move(w, o);
        });
}

// The collision step of every object that reacts to what it touches: push-out (stay out of
// classes, resolved together in the push-out phase) or bounce.
void collisionStep(World& w) {
    for (Layer& l : w.L)
        if (hasWork(l, kPhaseColli)) l.iter([&w](BuiltinObject& o) {
            if (!(o.phases & kPhaseColli)) return;
            o.colli();
            if (o.out) w.pushOut.colli(o);
            if (!o.bcO.empty()) bounce(w.Col, o);
        });
}

}  // namespace

Runner::Runner(data::PreparedGame game, PagePort& port, SeededRandom& rng, KeyState& keys)
    : game_(std::move(game)), port_(port), keys_(keys), load_(port), world_(game_, prep_, load_, port, rng, keys) {}

Runner::~Runner() = default;

// ---- life

bool Runner::init(const std::string& dataUrl) {
    prepare(prep_, game_, load_, port_, dataUrl, world_.cm);
    return true;
}

bool Runner::ready() { return completePreparation(prep_, drawer_.batch(), port_); }

void Runner::start(int roomIndex, bool memoryOnly, bool record, data::PropertyList replay, int replayIndex) {
    World& w = world_;
    port_.enableSounds(true);
    end();
    setRun(w, -1);
    w.period = std::numeric_limits<double>::infinity();
    w.stM = 0;
    w.inGame = false;
    w.memoryOnly = memoryOnly;
    w.replay = std::move(replay);
    // A replay never records itself.
    if (record && w.replay.empty()) w.recording.emplace();
    else w.recording.reset();
    w.L.clear();
    for (int i = 0; i < kLayers; ++i) w.L.emplace_back(i, &w.handles);
    w.Col.bullets.clear();
    w.Col.barrage.clear();
    keys_.kRA();
    w.view = std::make_unique<View>(w.rng, int(game_.doc.v));
    drawer_.resetCamera();
    w.$p = nullptr;
    w.effect.reset();
    w.overlayClear = true;
    w.flf = w.flt = w.fls = 0;
    w.time = 0;
    prevStep_ = std::floor(port_.now());
    w.dth = 0;
    w.shownSecond = -1;
    w.shownDeaths = -1;
    w.VAR = game_.doc.VAR;
    w.ACH.clear();
    w.saveState.reset();
    w.newGameAsked.reset();
    w.lookupTicket = 0;
    if (!w.replay.empty()) {
        setSpd(20);
        rep(replayIndex < 0 ? 0 : replayIndex);
        return;
    }
    startRoom_ = roomIndex;
    if (findSave(w)) return;  // the slot lookup's answer continues the start (saveFound)
    enterFirst();
}

void Runner::saveFound(int ticket, std::string_view slotsJson, std::string_view error) {
    World& w = world_;
    // An answer for an older start, or for none, is dropped.
    if (ticket == 0 || ticket != w.lookupTicket) return;
    w.lookupTicket = 0;
    takeSlots(w, slotsJson, error);
    enterFirst();
}

// The rest of a start once its save state is known.
void Runner::enterFirst() {
    World& w = world_;
    if (!w.memoryOnly) port_.arrangeCloseSave();
    port_.clearSounds();
    try {
        enterFirstRoom(w, startRoom_);
    } catch (const FatalScriptError&) {
        return;  // a script stopped the game while the room started; the page shows why
    }
    main();
    setSpd(20);
}

void Runner::end() {
    stopRun(world_);
    framePending_ = false;
    newStep_ = false;
}

void Runner::setSpd(double ms) {
    World& w = world_;
    if (w.notReplay() || !(ms > 0)) ms = 20;  // other periods only while a replay plays
    if (ms != w.period) {
        w.period = ms;
        if (w.run != 0) {
            port_.stepTimer(w.period);
            setRun(w, 1);
        }
    }
    updateRate(w);
}

void Runner::pause() {
    World& w = world_;
    // A start waiting for its save state has nothing to pause yet.
    if (waiting() || !w._r || (!w._r->cP && w.notReplay())) return;
    constexpr int kShift = 16;
    if (w.run != 0) {
        port_.stepTimer(0);
        setRun(w, 0);
        shiftAtPause_ = std::array<bool, 3>{keys_.kD[kShift], keys_.kU[kShift], keys_.kO[kShift]};
        port_.pausePanel(true, w.inGame ? clockText(w) : "00:00:00", w.inGame ? w.dth : 0);
        pauseMusic_ = port_.musicState() == 1 && !port_.musicFadedDown();
        if (pauseMusic_) {
            port_.musicFadeOut(0, 0.5, true);
            port_.clearSounds();
        }
    } else {
        if (shiftAtPause_) {
            const auto [pressed, released, held] = *shiftAtPause_;
            if (held && !pressed) keys_.kD[kShift] = false;
            if (!held && !released) keys_.kU[kShift] = false;
            shiftAtPause_.reset();
        }
        setRun(w, 1);
        port_.stepTimer(w.period);
        port_.pausePanel(false, "", 0);
        prevStep_ = std::floor(port_.now());
        if (pauseMusic_) port_.musicFadeIn();
    }
}

// ---- the step: one call per phase, in this order

void Runner::main() {
    if (world_.run == 0 || waiting()) return;  // ended, paused or starting: no step runs
    try {
        step();
    } catch (const FatalScriptError&) {
        // The run has stopped and the page shows the dialog.
        framePending_ = false;
        newStep_ = false;
    }
}

void Runner::step() {
    World& w = world_;
    if (w.trace) w.trace->clear();
    // The clock counts by the room the step began in.
    const int type = w._r ? w._r->type : 0;
    // Input gate: no key counts while a transition runs or a page dialog or menu is open.
    phase("gate");
    if (w.trans.countdown >= 0 || keys_.blocked) keys_.kPA();
    phase("controls");
    stepTransition(w);
    phase("replay");  // replay input or recording: wired with replays
    phase("followers.clear");
    script::clearFollowers(w);
    phase("step0");
    everyActive(w, kPhaseStep0, &GameObject::step0, script::beginStep);
    phase("timer");
    everyActive(w, kPhaseTimer, &GameObject::timer, script::timelines);
    phase("player.step");
    if (w.$p) w.$p->inputStep();
    phase("step1");
    everyActive(w, kPhaseStep1, &GameObject::step1, script::step);
    phase("movers");
    phase("move");
    moveStep(w);
    phase("groups");
    updateGroups(w);
    phase("colli");
    collisionStep(w);
    phase("pushout");
    w.pushOut.resolve();
    phase("barrage");
    moveBarrage(w);
    phase("player.move");
    if (w.$p) w.$p->moveStep();
    moveBullets(w);
    phase("step2");
    everyActive(w, kPhaseStep2, &GameObject::step2, script::endStep);
    phase("ev");
    w.ev.fill(false);
    phase("player.colli");
    if (w.$p) w.$p->colliStep();
    phase("bullets.colli");
    bulletCollisions(w);
    phase("view");
    const bool areaChanged = w.view->update();
    if (w.$p) w.plyX = w.$p->x, w.plyY = w.$p->y;
    phase("followers");
    script::runFollowers(w);
    phase("gc");
    ParticleFrame pf;
    if (w.view) pf.viewL = w.view->L, pf.viewT = w.view->T, pf.viewR = w.view->R, pf.viewB = w.view->B;
    pf.col = &w.Col;
    for (Layer& l : w.L) l.gc(pf);
    phase("activate");
    if (areaChanged) activate(w, false);
    phase("switches");
    for (auto& t : w.trg) {
        if (t == 1) t = 2;
        else if (t == 3) t = 0;
    }
    phase("background");
    scrollBackground(w);
    phase("tint");
    stepTint(w);
    phase("flash");
    stepFlash(w);
    phase("effect");
    moveEffect(w);
    phase("music");
    syncMusic(w);
    phase("input.end");
    keys_.kCA();
    phase("clock");
    clockPhase(type);
    phase("online");  // position broadcast: wired with online play
    phase("draw");
    newStep_ = true;
    if (!framePending_) draw();
}

// Play time runs in rooms of type 2 (the step's first room) (by the page clock; a replay's step is 20 ms); the title
// shows a new second or a new death.
void Runner::clockPhase(int type) {
    World& w = world_;
    const double nowMs = std::floor(port_.now());
    if (type == 2) w.time += w.notReplay() ? nowMs - prevStep_ : 20;
    const long sec = long(w.time / 1000);
    if (sec != w.shownSecond || w.dth != w.shownDeaths) {
        w.shownSecond = sec;
        w.shownDeaths = w.dth;
        writeTitle(w);
    }
    prevStep_ = nowMs;
}

// ---- drawing

void Runner::draw() {
    framePending_ = false;
    if (newStep_ && drawer_.frame(world_)) newStep_ = false;
    if (world_.run != 0) {
        framePending_ = true;
        port_.requestFrame();
    }
}

}  // namespace ztr
