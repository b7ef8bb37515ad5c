// Resource counting for the page. Until the Runner prepares the game itself, the page asks the
// engine to count the game's resources here, through the same port the Runner will use.
#include <emscripten/bind.h>

#include <exception>
#include <string>

#include "data/game.h"
#include "runtime/resource_load.h"
#include "web_port.h"

using namespace emscripten;

namespace {

ztr::ResourceLoad& load() {
    static ztr::ResourceLoad l(ztr::web::pagePort());
    return l;
}

// Counts every resource of the game `text` (the document as stored) with music addressed below
// `dataUrl`; returns the total told to the page, or -1 when the document cannot be prepared
// (the reason goes to the console and the load error is reported).
int prepareResources(const std::string& text, const std::string& dataUrl) {
    ztr::ResourceLoad& l = load();
    l.begin();
    try {
        // The first problem (a room that does not decode, a sprite without its record) throws.
        ztr::countGameResources(ztr::data::prepareGame(ztr::data::GameDocument::parse(text)), l, dataUrl);
    } catch (const std::exception& e) {
        ztr::web::pagePort().resourceFailed(e.what());
        return -1;
    }
    return l.finish();
}

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_resources) {
    function("prepareResources", &prepareResources);
}
