// Exports of the game-data area to the page: loading a document from bytes placed in the
// engine's memory, and the synthetic documents of the load benchmark. Only numbers and short
// texts cross; the loaded game stays in the engine.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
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

// A Uint8Array over a buffer of n bytes for the page to fill (what it held before is left:
// the page writes every byte); valid until the next call.
val dataInbox(size_t n) {
    inbox().resize(n);
    return val(typed_memory_view(n, inbox().data()));
}

// The game last loaded from the inbox, kept until releaseDataInbox(): the benchmark times
// freeing it on its own, as a page's garbage is collected apart from the JSON.parse it times.
std::optional<ztr::data::PreparedGame>& loaded() {
    static std::optional<ztr::data::PreparedGame> game;
    return game;
}

// Loads the document in the inbox as the runner prepares it (the previous one is released
// first). Answers a short JSON summary: {"rooms":N,"instances":N,"problems":N} or
// {"error":"..."}.
std::string loadDataInbox() {
    using namespace ztr::data;
    std::string out;
    loaded().reset();
    try {
        auto& b = inbox();
        std::vector<std::string> problems;
        const PreparedGame& g =
            loaded().emplace(prepareGame(GameDocument::parse(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())), &problems));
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

void releaseDataInbox() { loaded().reset(); }

// The synthetic document, written into the inbox; answers its size.
size_t syntheticToInbox(size_t bytes, double roomShare) {
    std::string text = ztr::data::syntheticDocument(bytes, roomShare);
    inbox().assign(text.begin(), text.end());
    return text.size();
}

// The load benchmark's stages on the inbox, for the breakdown beside the complete load:
// 0 the bare RapidJSON parse, 1 the typed model, 2 the model and every room's text turned into
// units, 3 the model and every room decoded (without the preparation walk). Answers a number
// so the work is not dropped.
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
    const GameDocument doc = GameDocument::parse(std::string_view(text, b.size()));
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

val inboxView() { return val(typed_memory_view(inbox().size(), inbox().data())); }

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_data) {
    function("dataInbox", &dataInbox);
    function("loadDataInbox", &loadDataInbox);
    function("releaseDataInbox", &releaseDataInbox);
    function("syntheticToInbox", &syntheticToInbox);
    function("inboxView", &inboxView);
    function("benchInboxStage", &benchInboxStage);
}
