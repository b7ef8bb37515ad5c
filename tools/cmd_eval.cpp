// ztr eval EXPRESSION_JSON [--seed S]: one expression evaluated on behalf of a plain instance at
// (0, 0) in an empty room without a player, the generator seeded with S (default 1). Prints the
// value as the page writes it; an evaluation error goes to standard error with status 1, and
// input that is not an expression names the fault and where with status 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command.h"
#include "script/expr.h"

namespace {

int usage() {
    std::fputs("usage: ztr eval EXPRESSION_JSON [--seed S]\n", stderr);
    return 2;
}

// A seed is a whole number that fits the generator's 32 bits.
bool readSeed(const char* text, uint32_t& seed) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end || errno || v > 0xFFFFFFFFull) return false;
    seed = uint32_t(v);
    return true;
}

int runEval(int argc, char** argv) {
    const char* expression = nullptr;
    uint32_t seed = 1;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seed")) {
            if (i + 1 >= argc) return usage();
            if (!readSeed(argv[++i], seed)) {
                std::fprintf(stderr, "ztr eval: --seed needs a whole number from 0 to 4294967295, found \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (expression) {
            return usage();
        } else {
            expression = argv[i];
        }
    }
    if (!expression) return usage();
    const ztr::script::StandaloneEval r = ztr::script::evalStandalone(expression, seed);
    if (r.status == 0) std::printf("%s\n", r.text.c_str());
    else std::fprintf(stderr, "%s\n", r.text.c_str());
    return r.status;
}

ztr::tool::Command cmd{"eval", "EXPRESSION_JSON [--seed S]", "evaluate one expression on a plain instance", runEval};

}  // namespace
