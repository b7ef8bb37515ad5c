// The host's start-up sequence: runtime check, then build mode or the shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ztr::shell {

struct StartOptions {
    const char* webkitLibrary = "libwebkit2gtk-4.1.so.0";
    // Test builds only (see ShellConfig).
    bool automation = false;
    std::string eventLog;
    const char* gameServer = nullptr;  // replaces the build's ZTR_GAME_SERVER when set
};

// Everything main does; returns the process's exit status.
int startHost(int argc, char** argv, const StartOptions& options);

}  // namespace ztr::shell
