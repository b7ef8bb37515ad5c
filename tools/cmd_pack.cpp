// `ztr pack SOURCE_DIR OUT_DATA_DIR`: builds a plain game folder from readable sources.
#include <cstdio>

#include "command.h"
#include "pack.h"

namespace {

int runPack(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ztr pack SOURCE_DIR OUT_DATA_DIR\n", stderr);
        return 2;
    }
    std::string err = ztr::tool::packGame(argv[0], argv[1]);
    if (!err.empty()) {
        std::fprintf(stderr, "ztr pack: %s\n", err.c_str());
        return 1;
    }
    std::printf("packed %s into %s\n", argv[0], argv[1]);
    return 0;
}

ztr::tool::Command cmd{"pack", "SOURCE_DIR OUT_DATA_DIR", "build a plain game folder from readable sources", runPack};

}  // namespace
