// ztr save check FILE: reads a file of save slots (the form `ztr run --saves` reads and writes:
// a JSON list of slot records) and says of each slot whether the game could continue from its
// save state.
#include <cstdio>
#include <string>

#include "command.h"
#include "data/text.h"
#include "game_folder.h"
#include "port/memory_save_db.h"
#include "runtime/save_state.h"

namespace {

constexpr const char* kUsage = "usage: ztr save check FILE\n";

// The slot's id as the lines name it.
std::string idText(const ztr::data::PropertyRecord& slot) {
    const ztr::data::PropertyValue* id = slot.find("id");
    if (!id) return "?";
    return id->isString() ? id->string() : ztr::data::formatNumberJs(id->number());
}

int check(const std::string& file) {
    std::string text;
    if (!ztr::tool::readFile(file, text)) {
        std::fprintf(stderr, "ztr save: cannot read %s\n", file.c_str());
        return 2;
    }
    ztr::MemorySaveDb db;
    if (std::string why = db.read(text); !why.empty()) {
        std::fprintf(stderr, "ztr save: %s: %s\n", file.c_str(), why.c_str());
        return 2;
    }
    bool allUsable = true;
    for (const ztr::data::PropertyRecord* slot : db.records()) {
        const std::string id = idText(*slot);
        const ztr::SaveRead read = ztr::readSaveState(slot->find("d"));
        if (read.absent) std::printf("%s no save state\n", id.c_str());
        else if (!read.state) std::printf("%s unusable: %s\n", id.c_str(), read.reason.c_str());
        else std::printf("%s usable\n", id.c_str());
        for (const std::string& line : read.dropped) std::printf("  %s\n", line.c_str());
        // A slot without a save state is passed over by the game and loses nothing.
        allUsable = allUsable && (read.absent || read.state);
    }
    return allUsable ? 0 : 1;
}

int runSave(int argc, char** argv) {
    if (argc == 2 && std::string(argv[0]) == "check") return check(argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
}

ztr::tool::Command cmd{"save", "check FILE",
                       "say of each save slot in FILE (a JSON list, as ztr run --saves keeps it) whether its save "
                       "state is usable; exit 1 when one is not",
                       runSave};

}  // namespace
