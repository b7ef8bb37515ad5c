// ztr-runner: the native host.
#include <cstdio>
#include <exception>

#include "paths.h"

int main() {
    try {
        auto data = ztr::host::resourceDir() / "data";
        std::printf("ztr-runner: game data folder %s\n", data.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ztr-runner: %s\n", e.what());
        return 1;
    }
}
