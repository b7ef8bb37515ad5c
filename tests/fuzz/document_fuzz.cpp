// Game document parser and preparation walk on arbitrary text: errors, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/game.h"

using namespace ztr::data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GameDocument doc;
    try {
        doc = GameDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DocumentError&) {
        // Only DocumentError is an expected end; another exception type would escape and stop the
        // fuzzer.
        return 0;
    }
    std::vector<std::string> problems;
    // doc is moved from here on, so the loop looks records up through g.doc.
    PreparedGame g = prepareGame(std::move(doc), &problems);
    for (const SpriteUse& use : g.sprites) {
        // A null lookup skips only the preparation; where() still runs for that use.
        if (const SpriteRecord* r = g.doc.sprite(use.key)) prepareSprite(*r, use.key);
        (void)use.where();
    }
    return 0;
}
