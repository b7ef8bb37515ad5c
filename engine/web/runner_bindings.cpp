// Exports of the Runner to the page (the facade `$R` in runner.js wraps them). The Runner draws
// on the game canvas (`#game`) through WebGL2, shares the page's seeded generator (`_C.rS`) and
// key state (`_C.kS`), and asks the page for everything else through the page's port.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <exception>
#include <memory>
#include <string>

#include "data/game.h"
#include "render/blend_modes.h"
#include "render/gles_backend.h"
#include "render/sprite_batch.h"
#include "loaded_game.h"
#include "runtime/headless_run.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"
#include "runtime/save_state.h"
#include "runtime/saves.h"
#include "web_port.h"
#include "web_gl.h"

using namespace emscripten;

namespace ztr {
namespace {

class WebRunner {
public:
    WebRunner(SeededRandom* rng, KeyState* keys, std::string selector, bool allowSoftware)
        : rng_(rng), keys_(keys), selector_(std::move(selector)), allowSoftware_(allowSoftware),
          gpu_([this] { return acquire(); }), batch_(gpu_, web::pagePort()) {}

    // Takes the game the page loaded (loadGame) and counts its resources; false (with the
    // failure reported to the page) when it could not be prepared. Music is addressed below
    // dataUrl.
    bool init(const std::string& dataUrl) {
        PagePort& port = web::pagePort();
        try {
            data::PreparedGame game = web::takeLoadedGame();
            batch_.setBlendModes(blendModes(game.doc));
            runner_ = std::make_unique<Runner>(std::move(game), port, *rng_, *keys_);
        } catch (const data::RoomCodeError& e) {
            port.consoleError(e.what());
            port.alertMessage(85);
            port.resourceFailed(e.what());
            return false;
        } catch (const std::exception& e) {
            port.resourceFailed(e.what());
            return false;
        }
        runner_->setRenderer(&batch_);
        return runner_->init(dataUrl);
    }
    // The decoded atlas (RGBA bytes) and the UvTable, before ready().
    void setAtlas(int width, int height, val rgba, val uv) {
        auto atlas = std::make_shared<Bitmap>();
        atlas->width = width;
        atlas->height = height;
        atlas->rgba = convertJSArrayToNumberVector<uint8_t>(rgba);
        if (atlas->rgba.size() != size_t(width) * height * 4) atlas->rgba.assign(size_t(width) * height * 4, 0);
        batch_.setAtlas(atlas, convertJSArrayToNumberVector<uint16_t>(uv));
    }
    bool ready() { return runner_ && runner_->ready(); }
    // replay: the entries as JSON text ("" for none). False, and nothing started, when the
    // text is not a list of entries.
    bool start(int room, bool memoryOnly, bool record, const std::string& replay, int replayIndex) {
        if (!runner_) return false;
        data::PropertyList entries;
        if (!replay.empty()) {
            try {
                data::PropertyValue v = data::parseValue(replay);
                if (!v.isList()) return false;
                for (const auto& e : v.list())
                    if (!e.isRecord()) return false;
                entries = v.list();
            } catch (const data::DocumentError& e) {
                web::pagePort().consoleError(e.what());
                return false;
            }
        }
        runner_->start(room, memoryOnly, record, std::move(entries), replayIndex);
        return true;
    }
    // Awards achievement `id` (a number or a text) with an optional sound id.
    void gAc(val id, val sound) {
        if (!runner_) return;
        data::PropertyValue v = id.isNumber() ? data::PropertyValue(id.as<double>()) : data::PropertyValue(id.as<std::string>());
        ztr::gAc(runner_->world(), v, sound.isString() ? sound.as<std::string>() : "");
    }
    void showBoard(const std::string& text) {
        if (runner_) ztr::showBoard(runner_->world(), text);
    }
    void closeBoard() {
        if (runner_) ztr::closeBoard(runner_->world());
    }
    // The number of a free GUI text panel (made when none is free); -1 before a game exists.
    int guP() { return runner_ ? ztr::guP(runner_->world()).id : -1; }
    bool notReplay() const { return !runner_ || runner_->world().notReplay(); }
    // A test hook: an input script (the lines `ztr run --input` reads) played into the page's
    // keys from the next step on, in place of one fed before. "" when fed, else its first bad
    // line ("input line N: why"), and nothing is fed.
    std::string feed(const std::string& text) {
        InputScript script = parseInputScript(text);
        if (script.badLine) return "input line " + std::to_string(script.badLine) + ": " + script.reason;
        feed_ = InputFeed(std::move(script.events));
        return "";
    }
    void main() {
        if (!runner_) return;
        if (runner_->world().run != 0) feed_.beforeStep(*keys_);  // counts the steps that run
        runner_->main();
    }
    void draw() {
        if (runner_) runner_->draw();
    }
    void end() {
        if (runner_) runner_->end();
    }
    void pause() {
        if (runner_) runner_->pause();
    }
    double spd() const { return runner_ ? runner_->spd() : 20; }
    void setSpd(double ms) {
        if (runner_) runner_->setSpd(ms);
    }
    int run() const { return runner_ ? runner_->world().run : 0; }
    int room() const { return runner_ ? runner_->world().room : -1; }
    bool inGame() const { return runner_ && runner_->world().inGame; }
    bool efC() const { return runner_ && runner_->world().efC; }
    void setEfC(bool on) {
        if (runner_) runner_->world().efC = on;
    }
    void roomTo(int index, double x, double y) {
        if (runner_) ztr::roomTo(runner_->world(), index, x, y);
    }
    // ---- save slots: the page's answers, and what the save list and tests read
    void saveFound(int ticket, const std::string& slots, const std::string& error) {
        if (runner_) runner_->saveFound(ticket, slots, error);
    }
    void saveWritten(const std::string& id, const std::string& finalId, const std::string& error) {
        if (runner_) slotWritten(runner_->world(), id, finalId, error);
    }
    bool waiting() const { return runner_ && runner_->waiting(); }
    void save(bool full) {
        if (runner_) ztr::save(runner_->world(), full);
    }
    // The save state as a slot stores it ("" none).
    std::string saveState() const {
        return runner_ && runner_->world().saveState ? writeSaveState(*runner_->world().saveState) : "";
    }
    std::string svI() const { return runner_ ? runner_->world().saveId : ""; }
    int svS() const { return runner_ ? ztr::svS(runner_->world()) : 0; }
    bool CO() const { return runner_ && ztr::CO(runner_->world()); }
    // The page's memory save (`_S`) as JSON text ("" none); setting a text that is not a usable
    // save state clears it.
    std::string memorySave() const {
        return runner_ && runner_->world().memorySave ? writeSaveState(*runner_->world().memorySave) : "";
    }
    void setMemorySave(const std::string& text) {
        if (!runner_) return;
        World& w = runner_->world();
        w.memorySave.reset();
        if (text.empty()) return;
        SaveRead read = readSaveState(text);
        if (read.state) w.memorySave = std::move(read.state);
        else web::pagePort().consoleError("memory save: " + read.reason);
    }
    // The answer to the page's choice box (the new-game confirmation): a button, -1 none.
    void choose(int button) {
        if (runner_) ztr::answerNewGame(runner_->world(), button);
    }
    // The state hash as 16 hex digits (compared with `ztr run`).
    std::string stateHash() const {
        return runner_ ? hashText(runner_->stateHash()) : "";
    }
    std::string clock() const { return runner_ ? clockText(runner_->world()) : "00:00:00"; }
    int dth() const { return runner_ ? runner_->world().dth : 0; }
    int renders() const { return runner_ ? int(runner_->renderedFrames()) : 0; }
    int countdown() const { return runner_ ? runner_->world().trans.countdown : -1; }
    // Context events of the game canvas (the page forwards them).
    void contextLost(std::string status) { batch_.contextLost(status); }
    void contextRestored() { batch_.contextRestored(); }

private:
    bool acquire() { return web::acquireWebGL(selector_, allowSoftware_, ctx_); }

    SeededRandom* rng_;
    KeyState* keys_;
    std::string selector_;
    bool allowSoftware_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx_ = 0;
    GlesBackend gpu_;
    SpriteBatch batch_;
    std::unique_ptr<Runner> runner_;
    InputFeed feed_;
};

}  // namespace
}  // namespace ztr

EMSCRIPTEN_BINDINGS(ztr_runner) {
    using ztr::WebRunner;
    class_<WebRunner>("Runner")
        .constructor<ztr::SeededRandom*, ztr::KeyState*, std::string, bool>(allow_raw_pointers())
        .function("init", &WebRunner::init)
        .function("setAtlas", &WebRunner::setAtlas)
        .function("ready", &WebRunner::ready)
        .function("start", &WebRunner::start)
        .function("gAc", &WebRunner::gAc)
        .function("showBoard", &WebRunner::showBoard)
        .function("closeBoard", &WebRunner::closeBoard)
        .function("guP", &WebRunner::guP)
        .property("notReplay", &WebRunner::notReplay)
        .function("feed", &WebRunner::feed)
        .function("main", &WebRunner::main)
        .function("draw", &WebRunner::draw)
        .function("end", &WebRunner::end)
        .function("pause", &WebRunner::pause)
        .property("spd", &WebRunner::spd, &WebRunner::setSpd)
        .property("run", &WebRunner::run)
        .property("room", &WebRunner::room)
        .property("inGame", &WebRunner::inGame)
        .property("efC", &WebRunner::efC, &WebRunner::setEfC)
        .property("dth", &WebRunner::dth)
        .property("renders", &WebRunner::renders)
        .property("countdown", &WebRunner::countdown)
        .function("roomTo", &WebRunner::roomTo)
        .function("choose", &WebRunner::choose)
        .function("saveFound", &WebRunner::saveFound)
        .function("saveWritten", &WebRunner::saveWritten)
        .property("waiting", &WebRunner::waiting)
        .function("save", &WebRunner::save)
        .function("saveState", &WebRunner::saveState)
        .property("svI", &WebRunner::svI)
        .property("svS", &WebRunner::svS)
        .property("CO", &WebRunner::CO)
        .property("memorySave", &WebRunner::memorySave, &WebRunner::setMemorySave)
        .function("stateHash", &WebRunner::stateHash)
        .function("clock", &WebRunner::clock)
        .function("contextLost", &WebRunner::contextLost)
        .function("contextRestored", &WebRunner::contextRestored);
}
