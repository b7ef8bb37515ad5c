// The test build of the host: the shell with a fixture page, driven by test-only settings from
// the environment (the shipped executable reads none of them).
#include <cstdlib>
#include <cstring>

#include "shell.h"
#include "start.h"

int main(int argc, char** argv) {
    ztr::shell::StartOptions options;
    if (const char* lib = std::getenv("ZTR_TEST_WEBKIT_LIBRARY")) options.webkitLibrary = lib;
    // A loopback stand-in for the game server, which the policy must let through.
    options.gameServer = std::getenv("ZTR_TEST_GAME_SERVER");
    if (const char* log = std::getenv("ZTR_TEST_EVENT_LOG")) {
        options.eventLog = log;
        ztr::shell::setDialogTestHook(300, log);
    }
    // WebKitWebDriver starts the browser with --automation.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
    return ztr::shell::startHost(argc, argv, options);
}
