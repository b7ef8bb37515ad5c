// Test exports (build/web/test/test.js) of the headless run, for the browser tests that hold the
// page's build to `ztr run`'s output.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <exception>
#include <string>

#include "loaded_game.h"
#include "port/memory_save_db.h"
#include "port/quiet_port.h"
#include "runtime/headless_run.h"

using namespace emscripten;

namespace {

// The same run as `ztr run DATA_DIR --room N --steps K --seed S` on the game the last loadGame
// prepared (taken, as the Runner takes it): its state hash, or "" when there is none.
std::string runHeadless(int room, int steps, double seed) {
    try {
        ztr::QuietPort port;  // a headless run asks the page for nothing
        return ztr::hashText(ztr::runHeadless(ztr::web::takeLoadedGame(), port, uint32_t(seed), room, steps));
    } catch (const std::exception&) {
        return "";
    }
}

// `ztr run DATA_DIR --room N --steps K --seed S --input FILE [--trace]` with `input` the file's
// text: the same output text, byte for byte. `doc` is the game document (its bytes, or its text),
// loaded through the page's loadGame. "" when the game cannot be loaded; "input line N: why"
// for a bad line of the input.
std::string runTrace(val doc, int room, int steps, double seed, std::string input, bool trace) {
    if (doc.isString()) doc = val::global("TextEncoder").new_().call<val>("encode", doc);
    val::module_property("loadGame")(doc);
    try {
        ztr::QuietPort port;
        ztr::TraceOutput out =
            ztr::runTrace(ztr::web::takeLoadedGame(), port, uint32_t(seed), room, steps, input, trace);
        if (out.badLine) return "input line " + std::to_string(out.badLine) + ": " + out.reason;
        return out.text;
    } catch (const std::exception&) {
        return "";
    }
}

// `ztr run DATA_DIR --room N --steps K --seed S --input FILE --saves SLOTS` with `slots` the
// file's text ("" for a missing file): {out, slots}, the printed text and the file's text after
// the run, byte for byte; {error} when the game or the slots cannot be read, or for a bad line
// of the input.
val runSaves(val doc, std::string slots, int room, int steps, double seed, std::string input) {
    val result = val::object();
    if (doc.isString()) doc = val::global("TextEncoder").new_().call<val>("encode", doc);
    val::module_property("loadGame")(doc);
    ztr::MemorySaveDb db;
    if (std::string why = slots.empty() ? "" : db.read(slots); !why.empty()) {
        result.set("error", "slots: " + why);
        return result;
    }
    try {
        ztr::SaveDbPort<ztr::QuietPort> port;
        port.saveDb = &db;
        ztr::TraceOutput out =
            ztr::runTrace(ztr::web::takeLoadedGame(), port, uint32_t(seed), room, steps, input, false, &db);
        if (out.badLine) {
            result.set("error", "input line " + std::to_string(out.badLine) + ": " + out.reason);
            return result;
        }
        result.set("out", out.text);
        result.set("slots", db.json());
    } catch (const std::exception& e) {
        result.set("error", std::string(e.what()));
    }
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_headless) {
    function("runHeadless", &runHeadless);
    function("runTrace", &runTrace);
    function("runSaves", &runSaves);
}
