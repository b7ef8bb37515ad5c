// ztr run DATA_DIR [--room N] [--steps K] [--seed S]: starts the game headless in room N (the
// start runs the first step), runs K more steps and prints the state hash. The page's build
// computes the same hash for the same run (core.runHeadless), which the browser tests compare.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "game_folder.h"
#include "headless_port.h"
#include "runtime/headless_run.h"

namespace {

bool number(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == 0 && end != text;
}

int runRun(int argc, char** argv) {
    long room = 0, steps = 0, seed = 1;
    std::string dir;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        long* target = a == "--room" ? &room : a == "--steps" ? &steps : a == "--seed" ? &seed : nullptr;
        if (target) {
            if (i + 1 >= argc || !number(argv[i + 1], *target) || *target < 0) {
                std::fprintf(stderr, "ztr run: %s needs a whole number of 0 or more\n", a.c_str());
                return 2;
            }
            ++i;
        } else if (dir.empty() && a.rfind("--", 0) != 0) {
            dir = a;
        } else {
            std::fputs("usage: ztr run DATA_DIR [--room N] [--steps K] [--seed S]\n", stderr);
            return 2;
        }
    }
    if (dir.empty()) {
        std::fputs("usage: ztr run DATA_DIR [--room N] [--steps K] [--seed S]\n", stderr);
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
    const uint64_t hash = ztr::runHeadless(std::move(folder.game), port, uint32_t(seed), int(room), steps);
    std::printf("%s\n", ztr::hashText(hash).c_str());
    return 0;
}

ztr::tool::Command cmd{"run", "DATA_DIR [--room N] [--steps K] [--seed S]", "run a room headless and print its state hash", runRun};

}  // namespace
