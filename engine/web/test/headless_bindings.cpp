// Test export (build/web/test/test.js) of the headless run, for the browser test that holds the
// page's build to `ztr run`'s state hashes.
#include <emscripten/bind.h>

#include <exception>
#include <string>

#include "loaded_game.h"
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

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_headless) {
    function("runHeadless", &runHeadless);
}
