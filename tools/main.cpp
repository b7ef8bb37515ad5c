// ztr: command-line tool over the native engine.
#include <cstdio>
#include <cstring>

static int usage(FILE* out) {
    std::fputs("usage: ztr COMMAND ...\n"
               "commands:\n"
               "  help    show this text\n",
               out);
    return out == stdout ? 0 : 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage(stderr);
    if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) return usage(stdout);
    std::fprintf(stderr, "ztr: unknown command '%s'\n", argv[1]);
    return usage(stderr);
}
