#include "staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "container.h"
#include "files.h"

namespace ztr::host {
namespace {

constexpr const char* kLockName = "staging.lock";

// The staging lock this process holds: from staging until "f", so that a second instance
// neither overwrites files the first is loading nor deletes them under it.
struct HeldLock {
    std::filesystem::path folder;
    int fd = -1;
};
HeldLock& heldLock() {
    static HeldLock lock;
    return lock;
}

void releaseLock() {
    HeldLock& l = heldLock();
    if (l.fd >= 0) ::close(l.fd);  // closing drops the flock
    l = HeldLock{};
}

void acquireLock(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    HeldLock& l = heldLock();
    if (l.fd >= 0 && l.folder == folder.lexically_normal()) return;
    releaseLock();
    auto path = folder / kLockName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw HostError("cannot open " + path.string() + ": " + std::strerror(errno));
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            if (err == EWOULDBLOCK)
                throw HostError("another ztr-runner is still loading its game from " +
                                folder.string() + "; start this one again when it has started");
            throw HostError("cannot lock " + path.string() + ": " + std::strerror(err));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    l.folder = folder.lexically_normal();
    l.fd = fd;
}

// The web view usually creates the folder first; when it has not, make it private.
void ensureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw HostError("cannot create " + folder.string() + ": " + std::strerror(errno));
    if (!std::filesystem::is_directory(folder, ec))
        throw HostError("cannot use " + folder.string() + ": not a folder");
}

std::filesystem::path absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    std::filesystem::path p(v);
    return p.is_absolute() ? p : std::filesystem::path{};  // relative values are ignored
}

}  // namespace

std::filesystem::path stagingFolder() {
    if (auto cache = absoluteEnv("XDG_CACHE_HOME"); !cache.empty()) return cache / "ztr-runner";
    if (auto home = absoluteEnv("HOME"); !home.empty()) return home / ".cache" / "ztr-runner";
    throw HostError(
        "cannot determine the staging folder: neither XDG_CACHE_HOME nor HOME is an absolute "
        "path");
}

void stageGame(const std::filesystem::path& dataDir, const std::filesystem::path& stagingDir,
               const DataKey& key) {
    stageGame(dataDir, stagingDir, key, kStagingLockWait);
}

void stageGame(const std::filesystem::path& dataDir, const std::filesystem::path& stagingDir,
               const DataKey& key, std::chrono::milliseconds lockWait) {
    ensureFolder(stagingDir);
    acquireLock(stagingDir, lockWait);
    try {
        GameFiles sealed;
        sealed.game = readWholeFile(dataDir / "game");
        sealed.texture = readWholeFile(dataDir / "texture");
        sealed.uv = readWholeFile(dataDir / "uv");
        FoundSet found = findBodies(sealed);
        for (int i = 0; i < 3; ++i) {
            const SealedBody& body = found.bodies[i];
            const GameFile file = GameFile(i);
            std::size_t size = body.size() < kTagSize ? 0 : body.plainSize();
            // Left uninitialised: the cipher fills every byte.
            std::unique_ptr<uint8_t[]> plain(new uint8_t[size > 0 ? size : 1]);
            std::span<uint8_t> out(plain.get(), size);
            openBodyInto(body, found.nonce, key, file, out);
            replaceFile(stagingDir / gameFileName(file), out, 0600, false);
        }
    } catch (...) {
        releaseLock();
        throw;
    }
}

CommandAnswer runCommand(std::string_view name, const std::filesystem::path& stagingDir,
                         const std::function<void()>& showRuntimeError) {
    if (name == "f") {
        struct Release {
            const std::filesystem::path& folder;
            ~Release() {
                if (heldLock().folder == folder.lexically_normal()) releaseLock();
            }
        } release{stagingDir};
        for (const char* file : {"game", "texture", "uv"}) {
            auto path = stagingDir / file;
            if (::unlink(path.c_str()) != 0)
                throw HostError("cannot delete " + path.string() + ": " + std::strerror(errno));
        }
        return {};
    }
    if (name == "e") {
        showRuntimeError();
        return {};
    }
    return {false, "command " + std::string(name) + " not found"};
}

}  // namespace ztr::host
