// Running the built `ztr` from the tool tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace ztr::test {

struct ToolRun {
    int status;
    std::string out;
};

// `ztr ARGS` (a shell command line): its exit status and standard output only, or with
// `withErrors` standard error after it.
inline ToolRun runZtr(const std::string& args, bool withErrors = false) {
    std::string cmd = std::string(ZTR_TOOL) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

}  // namespace ztr::test
