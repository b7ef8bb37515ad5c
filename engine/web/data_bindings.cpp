// Exports of the game-data area to the page: loading a document from bytes placed in the
// engine's memory, and the synthetic documents of the load benchmark. Only numbers and short
// texts cross; the loaded game stays in the engine.
#include <emscripten/bind.h>
#include <emscripten/val.h>


#include <cstdint>
#include <string>
#include <vector>

#include "data/game.h"
#include "data/json.h"
#include "data/synthetic.h"
#include "data/text.h"

using namespace emscripten;

namespace {

// One byte buffer the page fills (through a view) before asking for a load.
std::vector<uint8_t>& inbox() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

// A Uint8Array over a fresh buffer of n bytes; valid until the next call.
val dataInbox(size_t n) {
    inbox().assign(n, 0);
    return val(typed_memory_view(n, inbox().data()));
}

// Loads the document in the inbox as the runner prepares it. Answers a short JSON summary:
// {"rooms":N,"instances":N,"problems":N} or {"error":"..."}.
std::string loadDataInbox() {
    using namespace ztr::data;
    std::string out;
    try {
        auto& b = inbox();
        std::vector<std::string> problems;
        PreparedGame g = prepareGame(GameDocument::parse(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())), &problems);
        size_t instances = 0;
        for (const auto& r : g.rooms) instances += r.size();
        out = "{\"rooms\":" + std::to_string(g.rooms.size()) + ",\"instances\":" + std::to_string(instances) +
              ",\"problems\":" + std::to_string(problems.size()) + "}";
    } catch (const std::exception& e) {
        out = "{\"error\":";
        appendJsonString(out, utf8ToUtf16(e.what()));
        out += "}";
    }
    return out;
}

// The synthetic document, written into the inbox; answers its size.
size_t syntheticToInbox(size_t bytes, double roomShare) {
    std::string text = ztr::data::syntheticDocument(bytes, roomShare);
    inbox().assign(text.begin(), text.end());
    return text.size();
}

// The load benchmark's stages on the inbox, for the breakdown beside the complete load:
// 0 the bare RapidJSON parse, 1 the typed model. Answers a number so the work is not dropped.
double benchInboxStage(int stage) {
    using namespace ztr::data;
    auto& b = inbox();
    const char* text = reinterpret_cast<const char*>(b.data());
    if (stage == 0) {
        // As GameDocument::parse does: in place, on a NUL-terminated copy.
        std::string copy(text, b.size());
        rapidjson::Document d;
        ztr::data::parseJsonInPlace(d, copy.data());
        return d.IsObject() ? double(d.MemberCount()) : -1;
    }
    return double(GameDocument::parse(std::string_view(text, b.size())).R.size());
}

val inboxView() { return val(typed_memory_view(inbox().size(), inbox().data())); }

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_data) {
    function("dataInbox", &dataInbox);
    function("loadDataInbox", &loadDataInbox);
    function("syntheticToInbox", &syntheticToInbox);
    function("inboxView", &inboxView);
    function("benchInboxStage", &benchInboxStage);
}
