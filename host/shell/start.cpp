#include "start.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <exception>

#include "build_mode.h"
#include "paths.h"
#include "shell.h"
#include "staging.h"
#include "webkit_api.h"

namespace ztr::shell {

namespace {

int fatalStop(const std::string& text) {
    std::fprintf(stderr, "ztr-runner: %s\n", text.c_str());
    return 1;
}

// GTK says nothing when it finds no display; naming the one it was given tells a missing
// display from one that is not (or no longer) there.
std::string noDisplay() {
    const char* name = g_getenv("DISPLAY");
    if (!name || !*name) return "cannot open the display (DISPLAY is not set)";
    return std::string("cannot open the display ") + name;
}

}  // namespace

int startHost(int argc, char** argv, const StartOptions& options) {
    // GTK is initialised without the command line: it must not take arguments away from it.
    bool display = gtk_init_check(nullptr, nullptr);

    // 1. The web view runtime, before the command line is looked at.
    std::string error;
    if (!loadWebKit(options.webkitLibrary, error)) {
        if (display)
            showRuntimeErrorDialog();
        else
            std::fprintf(stderr, "ztr-runner: %s: no runtime dialog\n", noDisplay().c_str());
        return fatalStop("no usable WebKitGTK 4.1 runtime: " + error);
    }
    const auto& wk = webkit();
    std::string version = std::to_string(wk.get_major_version()) + "." +
                          std::to_string(wk.get_minor_version()) + "." +
                          std::to_string(wk.get_micro_version());
    (void)version;  // read and discarded: a loaded runtime with every entry point is enough

    // 2. Build mode when the last argument is exactly --build.
    std::vector<std::string> args(argv, argv + argc);
    if (host::isBuildCommand(argc, argv)) {
        try {
            host::buildGame(host::resourceDir() / "data", host::compiledDataKey(), host::osRandom);
            return 0;
        } catch (const std::exception& e) {
            return fatalStop(e.what());
        }
    }

    // 3-5. The shell, with staging as its setup hook.
    if (!display) return fatalStop(noDisplay());
    try {
        ShellConfig cfg;
        cfg.resourceDir = host::resourceDir();
        cfg.cacheDir = host::stagingFolder();
        cfg.serviceDomain = ZTR_SERVICE_DOMAIN;
        cfg.gameServer = options.gameServer ? options.gameServer : ZTR_GAME_SERVER;
        cfg.args = args;
        cfg.automation = options.automation;
        cfg.eventLog = options.eventLog;
        const auto dataDir = cfg.resourceDir / "data";
        const auto stagingDir = cfg.cacheDir;
        cfg.webDataDir = host::gameDataFolder(dataDir);
        host::adoptOlderWebData(stagingDir, cfg.webDataDir);
        cfg.cleanup = [] { host::dropStagedFiles(); };
        cfg.setup = [dataDir, stagingDir] {
            host::stageGame(dataDir, stagingDir, host::compiledDataKey());
        };
        cfg.command = [stagingDir](std::string_view name) -> std::optional<std::string> {
            auto a = host::runCommand(name, stagingDir, [] { showRuntimeErrorDialog(); });
            if (a.ok) return std::nullopt;
            return a.error;
        };
        return runShell(cfg);
    } catch (const std::exception& e) {
        host::dropStagedFiles();
        return fatalStop(e.what());
    }
}

}  // namespace ztr::shell
