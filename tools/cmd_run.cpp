// ztr run DATA_DIR [--room N] [--steps K] [--seed S] [--input FILE] [--trace]: starts the game
// headless in room N (the start runs the first step), runs K more steps, each after the key
// events FILE gives it, and prints the state hash; with --trace, first one line per step with
// the player's position and speed. The page's build gives the same text for the same run
// (the test module's runTrace), which the browser tests compare.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "game_folder.h"
#include "headless_port.h"
#include "runtime/headless_run.h"

namespace {

constexpr const char* kUsage = "usage: ztr run DATA_DIR [--room N] [--steps K] [--seed S] [--input FILE] [--trace]\n";

bool number(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == 0 && end != text;
}

int runRun(int argc, char** argv) {
    long room = 0, steps = 0, seed = 1;
    std::string dir, inputFile;
    bool hasInput = false, trace = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        long* target = a == "--room" ? &room : a == "--steps" ? &steps : a == "--seed" ? &seed : nullptr;
        if (target) {
            if (i + 1 >= argc || !number(argv[i + 1], *target) || *target < 0) {
                std::fprintf(stderr, "ztr run: %s needs a whole number of 0 or more\n", a.c_str());
                return 2;
            }
            ++i;
        } else if (a == "--input") {
            if (i + 1 >= argc) {
                std::fputs("ztr run: --input needs a file\n", stderr);
                return 2;
            }
            inputFile = argv[++i];
            hasInput = true;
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
    if (size_t(room) >= folder.game.doc.R.size()) {
        std::fprintf(stderr, "ztr run: the game has %zu rooms, no room %ld\n", folder.game.doc.R.size(), room);
        return 1;
    }
    ztr::tool::HeadlessPort port;
    const ztr::TraceOutput out = ztr::runTrace(std::move(folder.game), port, uint32_t(seed), int(room), steps, input, trace);
    if (out.badLine) {
        std::fprintf(stderr, "ztr run: %s:%d: %s\n", inputFile.c_str(), out.badLine, out.reason.c_str());
        return 2;
    }
    std::fwrite(out.text.data(), 1, out.text.size(), stdout);
    return 0;
}

ztr::tool::Command cmd{"run", "DATA_DIR [--room N] [--steps K] [--seed S] [--input FILE] [--trace]",
                       "run a room headless (key events from FILE, a line per step with --trace) and print its state hash",
                       runRun};

}  // namespace
