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

// The web view's own data (local storage, IndexedDB, later the saves) of the game in dataDir:
// $XDG_DATA_HOME/ztr-runner/<32 hex digits> (default ~/.local/share/ztr-runner/…), named by
// the SHA-256 of dataDir's real path, so that games in other folders never share an origin's
// storage. Throws HostError as stagingFolder does.
std::filesystem::path gameDataFolder(const std::filesystem::path& dataDir);

// Earlier builds kept the web view's data, saves with it, in the staging folder's `webview`,
// where cache cleaners empty it. A game whose data folder does not exist yet starts from a
// copy of it (every game shared that one, so it is copied, not moved); a copy that fails part
// way is removed again and the game starts empty. Returns whether a copy was made.
bool adoptOlderWebData(const std::filesystem::path& stagingDir, const std::filesystem::path& webDataDir);

// What staging may wait for and open; the defaults are the runner's.
struct StagingLimits {
    std::chrono::milliseconds lockWait{30000};
    uint64_t maxSealedSize = uint64_t{ZTR_MAX_SEALED_MIB} << 20;
    // Unnamed temporaries (O_TMPFILE) where the file system has them; off to use the named
    // fallback everywhere.
    bool unnamedTemporaries = true;
};

// Opens data/game, data/texture, data/uv (sealed) and writes their plain bytes into
// stagingDir as game, texture, uv, in that order. Throws HostError.
// The folder is created (mode 0700) when missing and refused when it is a link, belongs to
// another user or can be written by group or others. The process then holds the folder's
// staging lock until "f": another instance waits for it (at most lockWait, then HostError)
// instead of overwriting files this one still loads. Under the lock, staged files and
// temporaries left by an earlier run are removed first; each file is decrypted piece by piece
// into a temporary that gets its name only once its tag has been verified. A failure removes
// what this run staged.
void stageGame(const std::filesystem::path& dataDir, const std::filesystem::path& stagingDir,
               const DataKey& key, const StagingLimits& limits = {});

// Removes this process's staged files and releases the staging lock, when it holds it: the
// shell's fatal stops and its end call it, so plain files do not outlive the run.
void dropStagedFiles() noexcept;

// The answer to one host command: ok, or failed with the text the page receives.
struct CommandAnswer {
    bool ok = true;
    std::string error;
};

// Runs command `name` ("f" deletes the staged files, "e" calls showRuntimeError and waits for
// it). Unknown names answer "command NAME not found".
// "f" acts only while this process holds the staging lock of `stagingDir` (another instance
// may have staged there since): it deletes game, texture, uv in that order, releases the lock
// and answers an error naming any file it could not delete.
CommandAnswer runCommand(std::string_view name, const std::filesystem::path& stagingDir,
                         const std::function<void()>& showRuntimeError);

}  // namespace ztr::host
