// ztr run DATA_DIR [--room N] [--steps K] [--seed S] [--input FILE] [--trace] [--saves FILE]:
// starts the game headless in room N (the start runs the first step), runs K more steps, each
// after the key events FILE gives it, and prints the state hash; with --trace, first one line
// per step with the player's position and speed; with --saves, the save slots come from a file
// and go back to it. The page's build gives the same text for the same run (the test module's
// runTrace), which the browser tests compare.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "game_folder.h"
#include "headless_port.h"
#include "port/memory_save_db.h"
#include "runtime/headless_run.h"

namespace {

constexpr const char* kUsage =
    "usage: ztr run DATA_DIR [--room N] [--steps K] [--seed S] [--input FILE] [--trace] [--saves FILE]\n";

constexpr const char* kHelp =
    "Runs the game in DATA_DIR headless and prints its state hash.\n"
    "  --room N      the room the start enters (default 0); -1 continues from the save (the saved\n"
    "                room, room 0 without a save)\n"
    "  --steps K     steps after the start (default 0)\n"
    "  --seed S      the generator's seed (default 1)\n"
    "  --input FILE  key events, one line `STEP ACTION down|up` each\n"
    "  --trace       a JSON line per step with the player's position and speed\n"
    "  --saves FILE  the save database: FILE's slots (a JSON list of slot records, dates as ms;\n"
    "                a missing FILE is an empty list) are read before the start, the slot lookup\n"
    "                and every write go to them, their answers reach the game after each step,\n"
    "                and the slots are written back to FILE after the run. Without it the run\n"
    "                has no save slots and writes none. The headless clock stands at 0, so new\n"
    "                slots are made at time 0 (ids \"0\", \"1\", ...)\n";

bool number(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == 0 && end != text;
}

// The slots of FILE (none when it does not exist). "" or why not.
std::string readSaves(const std::string& file, ztr::MemorySaveDb& db) {
    std::string text;
    errno = 0;
    if (!ztr::tool::readFile(file, text)) {
        if (errno == ENOENT) return "";
        return "cannot read " + file;
    }
    if (std::string why = db.read(text); !why.empty()) return file + ": " + why;
    return "";
}

// The slots into FILE through a file beside it, so a failed write leaves the old one whole.
bool writeSaves(const std::string& file, const ztr::MemorySaveDb& db) {
    const std::string temp = file + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const std::string text = db.json();
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int runRun(int argc, char** argv) {
    long room = 0, steps = 0, seed = 1;
    std::string dir, inputFile, savesFile;
    bool hasInput = false, trace = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        long* target = a == "--room" ? &room : a == "--steps" ? &steps : a == "--seed" ? &seed : nullptr;
        if (target) {
            const long least = target == &room ? -1 : 0;
            if (i + 1 >= argc || !number(argv[i + 1], *target) || *target < least) {
                std::fprintf(stderr, "ztr run: %s needs a whole number of %ld or more\n", a.c_str(), least);
                return 2;
            }
            ++i;
        } else if (a == "--input" || a == "--saves") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ztr run: %s needs a file\n", a.c_str());
                return 2;
            }
            (a == "--input" ? inputFile : savesFile) = argv[++i];
            hasInput = hasInput || a == "--input";
        } else if (a == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--trace") {
            trace = true;
        } else if (dir.empty() && a.rfind("--", 0) != 0) {
            dir = a;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (dir.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string input;
    if (hasInput && !ztr::tool::readFile(inputFile, input)) {
        std::fprintf(stderr, "ztr run: cannot read %s\n", inputFile.c_str());
        return 2;
    }
    ztr::tool::GameFolder folder;
    if (std::string err = ztr::tool::loadGameFolder(dir, false, folder); !err.empty()) {
        std::fprintf(stderr, "ztr run: %s\n", err.c_str());
        return 1;
    }
    if (room >= 0 && size_t(room) >= folder.game.doc.R.size()) {
        std::fprintf(stderr, "ztr run: the game has %zu rooms, no room %ld\n", folder.game.doc.R.size(), room);
        return 1;
    }
    ztr::MemorySaveDb db;
    ztr::tool::HeadlessPort port;
    if (!savesFile.empty()) {
        if (std::string err = readSaves(savesFile, db); !err.empty()) {
            std::fprintf(stderr, "ztr run: %s\n", err.c_str());
            return 2;
        }
        port.saveDb = &db;
    }
    const ztr::TraceOutput out = ztr::runTrace(std::move(folder.game), port, uint32_t(seed), int(room), steps, input, trace,
                                               port.saveDb);
    if (out.badLine) {
        std::fprintf(stderr, "ztr run: %s:%d: %s\n", inputFile.c_str(), out.badLine, out.reason.c_str());
        return 2;
    }
    std::fwrite(out.text.data(), 1, out.text.size(), stdout);
    if (port.saveDb && !writeSaves(savesFile, db)) {
        std::fprintf(stderr, "ztr run: cannot write %s\n", savesFile.c_str());
        return 1;
    }
    return 0;
}

ztr::tool::Command cmd{"run", "DATA_DIR [--room N] [--steps K] [--seed S] [--input FILE] [--trace] [--saves FILE]",
                       "run a room headless (key events from FILE, a line per step with --trace, save slots in a file "
                       "with --saves; --help) and print its state hash",
                       runRun};

}  // namespace
