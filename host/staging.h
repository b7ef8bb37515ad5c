// Staging of the sealed game files and the host commands the page may run.
#pragma once

#include <array>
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
void stageGame(const std::filesystem::path& dataDir, const std::filesystem::path& stagingDir,
               const DataKey& key);

// The answer to one host command: ok, or failed with the text the page receives.
struct CommandAnswer {
    bool ok = true;
    std::string error;
};

// Runs command `name` ("f" deletes the staged files, "e" calls showRuntimeError and waits for
// it). Unknown names answer "command NAME not found". Throws HostError on a fatal stop.
CommandAnswer runCommand(std::string_view name, const std::filesystem::path& stagingDir,
                         const std::function<void()>& showRuntimeError);

}  // namespace ztr::host
