// The web-view shell on GTK 3 + WebKitGTK: one window with the page, the page and asset
// schemes, the content security policy and the HostBridge.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ztr::shell {

struct ShellConfig {
    std::string appName = "ztr-runner";
    std::string version = "0.3.0";
    std::filesystem::path resourceDir;  // folder of the executable; data/ lies in it
    std::filesystem::path cacheDir;     // the per-user application cache (staging) folder
    std::filesystem::path webDataDir;   // the web view's own data, one folder per game folder
    std::string serviceDomain;          // https and wss on *.<domain>:* are allowed by the policy
    std::string gameServer;             // the game server's origin when outside that domain
    std::vector<std::string> args;      // the command line, for a relaunch
    // Runs once after the window and web view exist, before any page request is answered.
    // An exception is a fatal stop.
    std::function<void()> setup;
    // A host command: nullopt on success, else the error text for the page. An exception is a
    // fatal stop.
    std::function<std::optional<std::string>(std::string_view)> command;
    // Runs when the shell ends, also on a fatal stop or a stopping signal: removes what must
    // not outlive the process. Must not throw.
    std::function<void()> cleanup;
    // Test builds only: allow WebKitWebDriver to drive the view; append shell events
    // ("title …", "show", "close") to a file.
    bool automation = false;
    std::string eventLog;
};

// Runs the shell until the window has closed; returns the exit status. Throws
// std::runtime_error when the shell cannot start; a fatal stop inside exits the process.
int runShell(const ShellConfig& config);

// Shows the runtime error dialog (modal, error level, no parent) and returns when it is closed.
void showRuntimeErrorDialog();

// Test builds only: close every dialog by itself after `ms` milliseconds and append its
// title and text to `log`.
void setDialogTestHook(int ms, std::string log);

}  // namespace ztr::shell
