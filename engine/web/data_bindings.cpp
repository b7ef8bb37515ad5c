// The page's one load path for the game document: the page copies the fetched bytes once into a
// buffer the engine owns (dataInbox), and loadDataInbox parses them there in place and prepares
// the game, which waits for the Runner (loaded_game.h). Only the small summary the page shows
// crosses back (load_game.js wraps both calls as `loadGame(bytes)`).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/text.h"
#include "loaded_game.h"

using namespace emscripten;

namespace ztr::web {
namespace {

// The bytes of the document, with a NUL after them for the in-place parse.
std::vector<char>& inbox() {
    static std::vector<char> bytes;
    return bytes;
}

// The last load's game, or what made it fail.
struct Loaded {
    std::optional<data::PreparedGame> game;
    std::exception_ptr error;
};
Loaded& loaded() {
    static Loaded l;
    return l;
}

// A Uint8Array over a buffer of n bytes for the page to fill (it writes every byte); valid
// until the next call into the engine.
val dataInbox(size_t n) {
    inbox().resize(n + 1);
    inbox()[n] = '\0';
    return val(typed_memory_view(n, reinterpret_cast<uint8_t*>(inbox().data())));
}

// Parses and prepares the document in the inbox (in place, unless `copied`: then from a copy,
// as a document with escaped lone surrogates needs, after the page has filled the inbox again).
// Answers JSON text: {"game":{N, id, i, _f, ACH as the document has them}} for a JSON object, also
// when it cannot be prepared (that failure waits for the Runner, as the page reports it then);
// {"error":"why"} for text that is not a JSON object; {"again":true} for a copied retry.
std::string loadDataInbox(bool copied) {
    Loaded& l = loaded();
    l.game.reset();
    l.error = nullptr;
    std::vector<char>& b = inbox();
    const size_t size = b.empty() ? 0 : b.size() - 1;
    if (b.empty()) b.push_back('\0');
    data::KeptMembers kept{{"N", "id", "i", "_f", "ACH"}, {}};
    std::string out;
    try {
        data::GameDocument doc = copied ? data::GameDocument::parse(std::string_view(b.data(), size), &kept)
                                        : data::GameDocument::parseInPlace(b.data(), size, &kept);
        std::vector<char>().swap(b);  // the model holds copies of everything it keeps
        l.game.emplace(data::prepareGame(std::move(doc)));
    } catch (const std::exception& e) {
        // The text is changed by now: only the page still has it as it was.
        if (!copied && dynamic_cast<const data::LoneSurrogates*>(&e)) return "{\"again\":true}";
        l.error = std::current_exception();
        if (kept.json.empty()) {
            out = "{\"error\":";
            data::appendJsonString(out, data::utf8ToUtf16(e.what()));
            out += "}";
        }
    }
    std::vector<char>().swap(b);
    return out.empty() ? "{\"game\":" + kept.json + "}" : out;
}

}  // namespace

data::PreparedGame takeLoadedGame() {
    Loaded& l = loaded();
    if (l.error) {
        std::exception_ptr e = l.error;
        l.error = nullptr;
        std::rethrow_exception(e);
    }
    if (!l.game) throw data::DocumentError("no game document was loaded");
    data::PreparedGame game = std::move(*l.game);
    l.game.reset();
    return game;
}

}  // namespace ztr::web

EMSCRIPTEN_BINDINGS(ztr_data) {
    function("dataInbox", &ztr::web::dataInbox);
    function("loadDataInbox", &ztr::web::loadDataInbox);
}
