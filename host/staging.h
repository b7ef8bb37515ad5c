// Staging of the sealed game files and the host commands the page may run.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ztr::host {

// A fatal stop of the host: the text goes to stderr and the process ends with failure.
struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using DataKey = std::array<uint8_t, 32>;

// The key compiled in from the build setting ZTR_DATA_KEY.
const DataKey& compiledDataKey();

// $XDG_CACHE_HOME/ztr-runner (default ~/.cache/ztr-runner); throws HostError when neither
// XDG_CACHE_HOME nor HOME gives a usable folder.
std::filesystem::path stagingFolder();

// Opens data/game, data/texture, data/uv (sealed) and writes their plain bytes into
// stagingDir as game, texture, uv, in that order. Throws HostError; files written before a
// failure stay.
// Creates stagingDir (mode 0700) when missing; staged files are mode 0600. The process then
// holds the folder's staging lock until "f": another instance's stageGame waits for it (at
// most kStagingLockWait, then HostError) instead of overwriting files this one still loads.
void stageGame(const std::filesystem::path& dataDir, const std::filesystem::path& stagingDir,
               const DataKey& key);

constexpr std::chrono::milliseconds kStagingLockWait{30000};
void stageGame(const std::filesystem::path& dataDir, const std::filesystem::path& stagingDir,
               const DataKey& key, std::chrono::milliseconds lockWait);

// The answer to one host command: ok, or failed with the text the page receives.
struct CommandAnswer {
    bool ok = true;
    std::string error;
};

// Runs command `name` ("f" deletes the staged files, "e" calls showRuntimeError and waits for
// it). Unknown names answer "command NAME not found". Throws HostError on a fatal stop.
// "f" deletes game, texture, uv in that order (a missing one is a fatal stop; those before it
// stay deleted) and then releases the staging lock.
CommandAnswer runCommand(std::string_view name, const std::filesystem::path& stagingDir,
                         const std::function<void()>& showRuntimeError);

}  // namespace ztr::host
