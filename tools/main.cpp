// ztr: command-line tool over the native engine.
#include <cstdio>
#include <cstring>
#include <vector>

#include "command.h"

namespace ztr::tool {

// A static inside a function is built on first use, so commands in other files can register during
// start-up whatever order their files are initialised in.
static std::vector<const Command*>& registry() {
    static std::vector<const Command*> all;
    return all;
}

Command::Command(const char* n, const char* a, const char* s, Run r) : name(n), args(a), summary(s), run(r) {
    // Only the address is kept, so a Command must live as long as the program, as the static ones
    // do.
    registry().push_back(this);
}

const std::vector<const Command*>& commands() { return registry(); }

}  // namespace ztr::tool

static int usage(FILE* out) {
    std::fputs("usage: ztr COMMAND ARGS...\ncommands:\n", out);
    std::fprintf(out, "  %-40s %s\n", "help", "show this text");
    for (const auto* c : ztr::tool::commands()) {
        char head[256];
        std::snprintf(head, sizeof head, "%s %s", c->name, c->args);
        std::fprintf(out, "  %-40s %s\n", head, c->summary);
    }
    // Help that was asked for is a success; usage shown because of a mistake exits with 2.
    return out == stdout ? 0 : 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage(stderr);
    if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) return usage(stdout);
    for (const auto* c : ztr::tool::commands()) {
        if (!std::strcmp(argv[1], c->name)) return c->run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "ztr: unknown command '%s'\n", argv[1]);
    return usage(stderr);
}
