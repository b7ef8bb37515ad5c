// The document load benchmark's own exports (bench/web/document.html): the generated document
// as bytes, freeing the game the page's load path prepared (timed apart from the load, as a
// page's garbage is collected apart from the JSON.parse it times), and the load's stages for
// the breakdown. The load itself is the page's: `loadGame(bytes)` of load_game.js.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "data/game.h"
#include "data/json.h"
#include "data/text.h"
#include "loaded_game.h"
#include "synthetic.h"

using namespace emscripten;

namespace {

std::string& document() {
    static std::string text;
    return text;
}

// Makes the generated document of about `bytes` bytes (`roomShare` of them rooms); answers a
// view of its bytes (valid until the next call into the module: the page copies it).
val benchDocument(size_t bytes, double roomShare) {
    document() = ztr::bench::syntheticDocument(bytes, roomShare);
    return val(typed_memory_view(document().size(), reinterpret_cast<const uint8_t*>(document().data())));
}

// Frees the game the last loadGame prepared; answers its instance count, or -1 (the reason on
// the console) when the load failed.
double releaseLoadedGame() {
    try {
        const ztr::data::PreparedGame game = ztr::web::takeLoadedGame();
        size_t n = 0;
        for (const auto& r : game.rooms) n += r.size();
        return double(n);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load failed: %s\n", e.what());
        return -1;
    }
}

// The load's stages on the generated document, for the breakdown beside the complete load:
// 0 the bare RapidJSON parse, 1 the typed model, 2 the model and every room's text turned into
// units, 3 the model and every room decoded (without the preparation walk). Each starts from a
// copy, as the in-place parse changes its text. Answers a number so the work is not dropped.
double benchStage(int stage) {
    using namespace ztr::data;
    const std::string& text = document();
    if (stage == 0) {
        std::string copy = text;
        rapidjson::Document d;
        parseJsonInPlace(d, copy.data());
        return d.IsObject() ? double(d.MemberCount()) : -1;
    }
    const GameDocument doc = GameDocument::parse(text);
    double n = double(doc.R.size());
    if (stage == 2) {
        std::vector<char16_t> units;
        for (const auto& r : doc.R) {
            units.resize(r.obj.size());
            n += double(utf8ToUnits(r.obj, units.data()));
        }
    } else if (stage == 3) {
        OverlayArena arena;
        const RoomLibrary lib = libraryOf(doc);
        std::vector<RoomInstance> list;
        for (const auto& r : doc.R) {
            list.clear();
            RoomDecoder(r.obj, r.flag, lib, &arena).decodeInto(list);
            n += double(list.size());
        }
    }
    return n;
}

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_document_bench) {
    function("benchDocument", &benchDocument);
    function("releaseLoadedGame", &releaseLoadedGame);
    function("benchStage", &benchStage);
}
