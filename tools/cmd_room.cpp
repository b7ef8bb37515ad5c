// ztr room GAME_FILE ROOM_INDEX: a room's decoded instances as one JSON array.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "data/game.h"
#include "data/text.h"
#include "game_folder.h"

namespace {

int runRoom(int argc, char** argv) {
    using namespace ztr::data;
    if (argc != 2) {
        std::fputs("usage: ztr room GAME_FILE ROOM_INDEX\n", stderr);
        return 2;
    }
    char* end = nullptr;
    long index = std::strtol(argv[1], &end, 10);
    // strtol stops at the first character that is not part of a number, so "3x" leaves end at the
    // x and is refused. The empty text needs its own test: there end points at the terminator,
    // just as after a good number.
    if (!*argv[1] || *end || index < 0) {
        std::fprintf(stderr, "ztr room: ROOM_INDEX must be a whole number from 0, not '%s'\n", argv[1]);
        return 2;
    }
    std::string text;
    if (!ztr::tool::readFile(argv[0], text)) {
        std::fprintf(stderr, "ztr room: cannot read %s\n", argv[0]);
        return 1;
    }
    // Asked only after the file was read, so a missing file gets the "cannot read" message, and
    // before parsing, so a sealed file gets this hint and not a JSON error.
    if (ztr::tool::isSealedGame(argv[0])) {
        std::fprintf(stderr, "ztr room: %s\n", ztr::tool::sealedFolderError(argv[0]).c_str());
        return 1;
    }
    GameDocument doc;
    try {
        doc = GameDocument::parse(text);
    } catch (const DocumentError& e) {
        std::fprintf(stderr, "ztr room: %s\n", e.what());
        return 1;
    }
    // The cast cannot wrap, since negative numbers were refused above. With 3 rooms, 2 is the last
    // index that passes.
    if (size_t(index) >= doc.R.size()) {
        std::fprintf(stderr, "ztr room: the game has %zu rooms; there is no room %ld\n", doc.R.size(), index);
        return 1;
    }
    std::vector<RoomInstance> list;
    try {
        list = decodeRoomOf(doc, size_t(index));
    } catch (const RoomCodeError& e) {
        // The decoder's own text, as the runner would report it.
        std::printf("%s\n", e.what());
        return 1;
    }
    std::string out = "[";
    for (size_t k = 0; k < list.size(); ++k) {
        const RoomInstance& i = list[k];
        // The separator goes before each element but the first, so a room without instances prints
        // as [].
        if (k) out += ",\n";
        out += "{\"layer\":" + std::to_string(i.layer) + ",\"x\":";
        appendJsonNumber(out, i.x);
        out += ",\"y\":";
        appendJsonNumber(out, i.y);
        out += ",\"cid\":" + std::to_string(i.cid) + ",\"add\":";
        appendJson(out, i.add);
        out += "}";
    }
    out += "]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

ztr::tool::Command cmd{"room", "GAME_FILE ROOM_INDEX", "print a room's decoded instances as JSON", runRoom};

}  // namespace
