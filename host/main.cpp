// ztr-runner: the native host.
#include <cstdio>
#include <exception>

#include "build_mode.h"
#include "paths.h"
#include "staging.h"

int main(int argc, char** argv) {
    using namespace ztr::host;
    try {
        auto data = resourceDir() / "data";
        if (isBuildCommand(argc, argv)) {
            buildGame(data, compiledDataKey(), osRandom);
            return 0;
        }
        auto staging = stagingFolder();
        stageGame(data, staging, compiledDataKey());
        std::printf("ztr-runner: game staged from %s into %s\n", data.c_str(), staging.c_str());
        // No window yet loads the staged files: remove them as the page would.
        runCommand("f", staging, [] {});
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ztr-runner: %s\n", e.what());
        return 1;
    }
}
