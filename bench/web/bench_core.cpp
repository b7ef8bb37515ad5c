// The in-browser benchmarks' own module (bench.js + bench.wasm, `createBench()`): the runner
// benchmark's room drawn through WebGL2 on a canvas, the collision benchmark's scene, the
// scripting stress room, the movement room, the built-in kinds room, the player room and
// saves. It is built beside core.wasm from the same engine library, so the game's page exports
// nothing for benchmarks. Driven by bench/web/runner.html and collision.html (node bench/web/run.js).
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "collision_figures.h"
#include "port/quiet_port.h"
#include "render/gles_backend.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"
#include "barrage_scene.h"
#include "expr_scene.h"
#include "kinds_scene.h"
#include "runner_scene.h"
#include "runtime/headless_run.h"
#include "movement_scene.h"
#include "player_scene.h"
#include "script_scene.h"
#include "runtime/room_entry.h"
#include "save_scene.h"
#include "step_times.h"
#include "web_gl.h"
#include "web_port.h"

using namespace emscripten;

namespace {

val toJs(const ztr::bench::Percentiles& p) {
    val o = val::object();
    o.set("p50", p.p50);
    o.set("p90", p.p90);
    o.set("p95", p.p95);
    o.set("p99", p.p99);
    o.set("max", p.max);
    o.set("mean", p.mean);
    return o;
}

// The generated room of 5,000 blocks in a Runner drawing on `selector` with real WebGL2
// (software rendering allowed: headless Chromium has SwiftShader only). `redraw` marks the
// instance layer for redraw before every step, so every draw rebuilds and renders the whole
// list; without it, a step in which nothing visible changed draws nothing. `gpu` false drops
// the GPU calls (the engine's own cost, as the native "no_gpu" figure).
class RunnerBench {
public:
    RunnerBench(std::string selector, bool redraw, bool gpu)
        : selector_(std::move(selector)), redraw_(redraw),
          gpu_(gpu ? std::unique_ptr<ztr::GpuBackend>(std::make_unique<ztr::GlesBackend>([this] { return acquire(); }))
                   : std::make_unique<ztr::NullGpu>()),
          batch_(*gpu_, port_) {
        auto atlas = std::make_shared<ztr::Bitmap>();
        atlas->width = atlas->height = 16;
        atlas->rgba.assign(16 * 16 * 4, 200);
        batch_.setAtlas(atlas, {0, 0, 16, 16});
        run_ = std::make_unique<ztr::HeadlessRun>(ztr::bench::runnerStressGame(), port_, 1);
        run_->runner().setRenderer(&batch_);
        ready_ = run_->begin(0);
    }

    bool ready() const { return ready_; }

    // Runs `steps` steps, each followed by its draw; timed ones are kept for result().
    void steps(int steps, bool timed) {
        if (!ready_) return;
        ztr::Runner& runner = run_->runner();
        for (int i = 0; i < steps; ++i) {
            if (redraw_) runner.world().L[3].upd = true;
            if (timed)
                times_.run([&] { runner.main(); }, [&] { runner.draw(); });
            else {
                runner.main();
                runner.draw();
            }
        }
    }

    val result() const {
        val o = val::object();
        o.set("samples", times_.both.size());
        o.set("step", toJs(ztr::bench::percentiles(times_.step)));
        o.set("draw", toJs(ztr::bench::percentiles(times_.draw)));
        o.set("both", toJs(ztr::bench::percentiles(times_.both)));
        o.set("drawn", batch_.drawnCount());
        o.set("drawCalls", batch_.drawCallsLastRender());
        o.set("instances", ztr::bench::kRunnerInstances);
        o.set("stateHash", ztr::hashText(run_->stateHash()));
        return o;
    }

private:
    bool acquire() { return ztr::web::acquireWebGL(selector_, true, ctx_); }

    std::string selector_;
    bool redraw_;
    bool ready_ = false;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx_ = 0;
    ztr::QuietPort port_;
    std::unique_ptr<ztr::GpuBackend> gpu_;
    ztr::SpriteBatch batch_;
    std::unique_ptr<ztr::HeadlessRun> run_;
    ztr::bench::StepSamples times_;
};

// First-hit, all-hits and move cost per object (ns) for 10,000 objects in a 4,000 x 4,000 room.
val collisionFigures(int rotatedPercent) {
    auto f = ztr::bench::measureCollisions(rotatedPercent);
    val o = val::object();
    o.set("firstNs", f.firstNs);
    o.set("allNs", f.allNs);
    o.set("moveNs", f.moveNs);
    o.set("stepMs", f.stepMs);
    o.set("hits", f.sink);
    return o;
}

// The benchmark room's state hash after start and `steps` steps (held to the golden hashes).
std::string benchRoomHash(double seed, int steps) {
    ztr::QuietPort port;
    return ztr::hashText(ztr::runHeadless(ztr::bench::runnerStressGame(), port, uint32_t(seed), 0, steps));
}

// Entering the benchmark room `entries` times again (its blocks with `keys` values of their own):
// milliseconds per entry, as BM_RoomEntry natively.
double roomEntryMs(int entries, int keys) {
    ztr::QuietPort port;
    ztr::HeadlessRun run(ztr::bench::runnerStressGame(keys), port, 1);
    run.begin(0);
    const double t0 = emscripten_get_now();
    for (int i = 0; i < entries; ++i) ztr::roomTo(run.runner().world(), 0);
    return (emscripten_get_now() - t0) / entries;
}

// The scripting stress room beside the same room without scripts (script_scene.h), as
// BM_ScriptStressStep natively: per-step percentiles in µs of the scripted step, the plain one
// and the scripting phases' part (their difference per pair).
class ScriptBench {
public:
    bool ready() const { return run_.ready(); }
    void steps(int steps, bool timed) { run_.steps(steps, timed); }
    val result() {
        val o = val::object();
        o.set("samples", run_.scripted.size());
        o.set("step", toJs(ztr::bench::percentiles(run_.scripted)));
        o.set("plain", toJs(ztr::bench::percentiles(run_.plain)));
        o.set("scripts", toJs(ztr::bench::percentiles(run_.scripting)));
        o.set("instances", ztr::bench::kScriptInstances);
        o.set("running", run_.running());
        o.set("stateHash", ztr::hashText(run_.stateHash()));
        return o;
    }

private:
    ztr::bench::ScriptStressRun run_;
};

// The movement room (movement_scene.h) beside the same room without movement, as BM_MovementStep
// natively: per-step percentiles in µs of the moving step and the plain one, then, after `end`,
// of the step once every movement ended.
class MovementBench {
public:
    MovementBench()
        : moving_(ztr::bench::movementGame(), port_, 1), plain_(ztr::bench::movementGame(), port_, 1) {
        ready_ = moving_.begin(0) && plain_.begin(0);
        if (ready_) ztr::bench::startMovements(moving_.runner().world(), curves_);
    }
    bool ready() const { return ready_; }
    void steps(int steps, bool timed) {
        for (int i = 0; i < steps; ++i) {
            double t0 = emscripten_get_now();
            moving_.steps(1);
            if (timed) (ended_ ? ended : step).push_back((emscripten_get_now() - t0) * 1000);
            t0 = emscripten_get_now();
            plain_.steps(1);
            if (timed) plain.push_back((emscripten_get_now() - t0) * 1000);
        }
    }
    void end() {
        ztr::bench::endMovements(moving_.runner().world());
        ended_ = true;
    }
    val result() {
        val o = val::object();
        o.set("instances", ztr::bench::actives(moving_.runner().world()).size());
        o.set("step", toJs(ztr::bench::percentiles(step)));
        o.set("plain", toJs(ztr::bench::percentiles(plain)));
        o.set("ended", toJs(ztr::bench::percentiles(ended)));
        o.set("stateHash", ztr::hashText(moving_.stateHash()));
        return o;
    }

private:
    ztr::QuietPort port_;
    ztr::script::EasingTables curves_ = ztr::bench::movementCurves();  // the Tweens point into it
    ztr::HeadlessRun moving_, plain_;
    bool ready_ = false, ended_ = false;
    std::vector<double> step, plain, ended;
};

// The built-in kinds room (kinds_scene.h), as ztr_kinds_bench natively: per-step percentiles
// in µs and the state hash after the steps.
class KindsBench {
public:
    bool ready() const { return run_.ready(); }
    void steps(int steps, bool timed) { run_.steps(steps, timed); }
    val result() {
        val o = val::object();
        o.set("samples", run_.times.size());
        o.set("step", toJs(ztr::bench::percentiles(run_.times)));
        o.set("objects", run_.objects());
        o.set("running", run_.running());
        o.set("stateHash", ztr::hashText(run_.stateHash()));
        return o;
    }

private:
    ztr::bench::KindsRun run_;
};

// The player running and jumping through the player room (player_scene.h), as BM_PlayerStep and
// BM_PlayerStepAlone natively: `steps` times the player's three steps apart (the Runner's step
// around them), `alone` times `count` steps of them with no Runner step between as one block (a
// room of its own, after `warmUp` Runner steps) and answers µs per step. The result: the
// percentiles, where the player got to, and whether twin rooms stepped by the Runner alone end
// with the same player (and, for the first, the same state).
class PlayerBench {
public:
    bool ready() const { return run_.ready(); }
    void steps(int steps, bool timed) {
        if (timed) run_.timedSteps(steps);
        else run_.steps(steps);
    }
    double alone(int warmUp, int count) {
        lone_ = std::make_unique<ztr::bench::PlayerRun>();
        lone_->steps(warmUp);
        const double t0 = emscripten_get_now();
        lone_->alone(count);
        return (emscripten_get_now() - t0) * 1000 / count;
    }
    val result() {
        val o = val::object();
        o.set("samples", run_.times.size());
        o.set("player", toJs(ztr::bench::percentiles(run_.times)));
        o.set("ranPx", run_.ranRight());
        o.set("storeys", run_.storeysDropped());
        o.set("stall", run_.longestStall());
        const ztr::Player* p = run_.player();
        o.set("alive", p != nullptr);
        o.set("x", p ? p->x : 0);
        o.set("y", p ? p->y : 0);
        o.set("stateHash", ztr::hashText(run_.stateHash()));
        ztr::bench::PlayerRun twin;
        twin.steps(int(run_.steps()));
        o.set("sameAsRunner", run_.samePlayer(twin) && twin.stateHash() == run_.stateHash());
        if (lone_) {
            ztr::bench::PlayerRun loneTwin;
            loneTwin.steps(int(lone_->steps()));
            o.set("aloneSame", lone_->samePlayer(loneTwin));
            o.set("aloneRanPx", lone_->ranRight());
        }
        return o;
    }

private:
    ztr::bench::PlayerRun run_;
    std::unique_ptr<ztr::bench::PlayerRun> lone_;
};

// Saving as a step saves (save_scene.h), as ztr_save_bench natively: `saves` times save(true) or
// save(false) one call at a time, the text handed to the page as the game's port hands it
// (`_C.port.saveCreate`/`saveUpdate`, the text becoming a JS string; the bench page keeps the
// last); `text` times the JSON text alone and `handover` the port's call alone with the current
// state's text (the crossing; natively the call does nothing). `lookup` is the engine's half of
// a start's slot lookup: the page's answer taken (`takeSlots`), µs inside the engine and the
// slot chosen; `lookupAnswer` builds the answer of `slots` slots of the current state for it.
class SaveBench {
public:
    explicit SaveBench(bool large) : run_(large ? ztr::bench::kLargeSave : ztr::bench::kTypicalSave, port_) {}
    bool ready() const { return run_.ready(); }
    void saves(int count, bool full, bool timed) {
        for (int i = 0; i < count; ++i) {
            const double t0 = emscripten_get_now();
            run_.save(full);
            if (timed) (full ? full_ : counters_).push_back((emscripten_get_now() - t0) * 1000);
        }
    }
    void text(int count) {
        const ztr::SaveState& s = *run_.world().saveState;
        for (int i = 0; i < count; ++i) {
            const double t0 = emscripten_get_now();
            sink_ += ztr::writeSaveState(s).size();
            text_.push_back((emscripten_get_now() - t0) * 1000);
        }
    }
    void handover(int count) {
        const std::string text = run_.stateJson();
        const std::string& id = run_.world().saveId;
        for (int i = 0; i < count; ++i) {
            const double t0 = emscripten_get_now();
            port_.saveUpdate(id, text, 0);
            handover_.push_back((emscripten_get_now() - t0) * 1000);
        }
    }
    std::string stateJson() const { return run_.stateJson(); }
    val lookupAnswer(int slots) const {
        const ztr::bench::LookupAnswer a = ztr::bench::saveLookupAnswer(slots, run_.stateJson());
        val o = val::object();
        o.set("json", a.json);
        o.set("currentId", a.currentId);
        return o;
    }
    val lookup(const std::string& slots) {
        ztr::World& w = run_.world();
        const double t0 = emscripten_get_now();
        ztr::takeSlots(w, slots, "");
        val o = val::object();
        o.set("us", (emscripten_get_now() - t0) * 1000);
        o.set("id", w.saveId);
        return o;
    }
    val result() {
        val o = val::object();
        o.set("variables", run_.world().VAR.record().size());
        o.set("achievements", run_.world().ACH.size());
        o.set("entries", run_.world().recording->size());
        o.set("events", run_.events());
        o.set("bytes", run_.stateJson().size());
        o.set("full", toJs(ztr::bench::percentiles(full_)));
        o.set("counters", toJs(ztr::bench::percentiles(counters_)));
        o.set("text", toJs(ztr::bench::percentiles(text_)));
        o.set("handover", toJs(ztr::bench::percentiles(handover_)));
        o.set("sink", double(sink_ % 7));
        return o;
    }

private:
    // Slot writes cross to the page; nothing else does.
    struct HandoverPort : ztr::QuietPort {
        void saveCreate(const std::string& record, const std::string& replaces) override {
            ztr::web::pagePort().saveCreate(record, replaces);
        }
        void saveUpdate(const std::string& id, const std::string& state, double now) override {
            ztr::web::pagePort().saveUpdate(id, state, now);
        }
    };
    HandoverPort port_;
    ztr::bench::SaveRun run_;
    std::vector<double> full_, counters_, text_, handover_;
    size_t sink_ = 0;
};

// Nanoseconds per node of each expression case (expr_scene.h), as BM_Expr natively: the least
// of `rounds` rounds of `evaluations` evaluations.
val exprNsPerNode(int evaluations, int rounds) {
    val o = val::object();
    double sink = 0;
    for (const auto& c : ztr::bench::kExprCases) {
        double best = 1e300;
        for (int r = 0; r < rounds; ++r) best = std::min(best, ztr::bench::nsPerNode(c.json, evaluations, sink));
        o.set(c.name, best);
    }
    o.set("sink", sink);  // keeps the evaluations
    return o;
}

// A full barrage (barrage_scene.h), as BM_BarrageFrame natively: frames of 65,536 bullets moved,
// removed and refilled, tested against a player and recorded into the batch, each part timed.
class BarrageBench {
public:
    void frames(int count, bool timed) {
        for (int i = 0; i < count; ++i) s_.step();
        if (!timed) s_.move.clear(), s_.remove.clear(), s_.query.clear(), s_.draw.clear(), s_.whole.clear();
    }
    val result() {
        val o = val::object();
        o.set("samples", s_.whole.size());
        o.set("frame", toJs(ztr::bench::percentiles(s_.whole)));
        o.set("move", toJs(ztr::bench::percentiles(s_.move)));
        o.set("remove", toJs(ztr::bench::percentiles(s_.remove)));
        o.set("query", toJs(ztr::bench::percentiles(s_.query)));
        o.set("draw", toJs(ztr::bench::percentiles(s_.draw)));
        o.set("bullets", s_.pool().size());
        o.set("recorded", s_.batch.instanceCount());
        o.set("emitted", s_.emitted);
        o.set("hits", s_.hits);
        return o;
    }

private:
    ztr::bench::BarrageScene s_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_bench) {
    class_<BarrageBench>("BarrageBench")
        .constructor<>()
        .function("frames", &BarrageBench::frames)
        .function("result", &BarrageBench::result);
    function("exprNsPerNode", &exprNsPerNode);
    class_<ScriptBench>("ScriptBench")
        .constructor<>()
        .function("ready", &ScriptBench::ready)
        .function("steps", &ScriptBench::steps)
        .function("result", &ScriptBench::result);
    class_<KindsBench>("KindsBench")
        .constructor<>()
        .function("ready", &KindsBench::ready)
        .function("steps", &KindsBench::steps)
        .function("result", &KindsBench::result);
    class_<PlayerBench>("PlayerBench")
        .constructor<>()
        .function("ready", &PlayerBench::ready)
        .function("steps", &PlayerBench::steps)
        .function("alone", &PlayerBench::alone)
        .function("result", &PlayerBench::result);
    class_<SaveBench>("SaveBench")
        .constructor<bool>()
        .function("ready", &SaveBench::ready)
        .function("saves", &SaveBench::saves)
        .function("text", &SaveBench::text)
        .function("handover", &SaveBench::handover)
        .function("stateJson", &SaveBench::stateJson)
        .function("lookupAnswer", &SaveBench::lookupAnswer)
        .function("lookup", &SaveBench::lookup)
        .function("result", &SaveBench::result);
    class_<MovementBench>("MovementBench")
        .constructor<>()
        .function("ready", &MovementBench::ready)
        .function("steps", &MovementBench::steps)
        .function("end", &MovementBench::end)
        .function("result", &MovementBench::result);
    class_<RunnerBench>("RunnerBench")
        .constructor<std::string, bool, bool>()
        .function("ready", &RunnerBench::ready)
        .function("steps", &RunnerBench::steps)
        .function("result", &RunnerBench::result);
    function("collisionFigures", &collisionFigures);
    function("benchRoomHash", &benchRoomHash);
    function("roomEntryMs", &roomEntryMs);
}
