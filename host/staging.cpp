/*
 * Puts the three sealed game files as plain files into a private folder for as long as the page
 * loads them, and names the folders for staging and for the web view's data. stageGame takes the
 * folder's lock, clears leftovers, finds every body's place, then streams each file through
 * writeStaged. The lock record is shared state: runCommand's "f" and dropStagedFiles act only
 * while it is set, delete through its folder descriptor and then release it. Deleting must come
 * before releasing, since the next instance may stage into the same folder at once.
 */
#include "staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "container.h"
#include "files.h"

namespace ztr::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockName = "staging.lock";
// The order matters: stageGame uses the same index for the name, the source, the found body and
// GameFile(i), so 0 is game, 1 texture and 2 uv.
constexpr const char* kStagedNames[] = {"game", "texture", "uv"};

[[noreturn]] void failErrno(const std::string& what, int err) {
    throw HostError(what + ": " + std::strerror(err));
}

// The staging lock this process holds: from staging until "f", so that a second instance
// neither overwrites files the first is loading nor deletes them under it. The folder is
// reached through its descriptor, so swapping it for a link later changes nothing.
struct HeldLock {
    fs::path folder;
    int dirFd = -1;
    int fd = -1;
};
HeldLock& heldLock() {
    static HeldLock lock;
    return lock;
}

// Resetting the record to -1 descriptors makes a second call harmless and makes holdsLock answer
// false from here on.
void releaseLock() {
    HeldLock& l = heldLock();
    if (l.fd >= 0) ::close(l.fd);  // closing drops the flock
    if (l.dirFd >= 0) ::close(l.dirFd);
    l = HeldLock{};
}

// Compares normalized spellings without asking the file system: "/c/x/../ztr" matches "/c/ztr",
// but a path that reaches the folder through a link does not.
bool holdsLock(const fs::path& folder) {
    const HeldLock& l = heldLock();
    return l.fd >= 0 && l.folder == folder.lexically_normal();
}

// The staging folder, made private when missing; refused when someone else could have put or
// could change files in it.
int openStagingFolder(const fs::path& folder) {
    std::error_code ec;
    // An error here is dropped because the mkdir below then fails too and reports it.
    fs::create_directories(folder.parent_path(), ec);
    // EEXIST is no failure: a folder that was already there has to pass the owner and mode checks
    // below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        failErrno("cannot create the staging folder " + folder.string(), errno);
    const std::string refuse = "cannot use the staging folder " + folder.string() + ": ";
    // O_NOFOLLOW makes the open fail on a link in the last path component. The checks that follow
    // use fstat on this descriptor, so the folder examined is the one later used.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            throw HostError(refuse + "it is a symbolic link; remove it and start again");
        if (errno == ENOTDIR) throw HostError(refuse + "it is not a folder");
        failErrno(refuse.substr(0, refuse.size() - 2), errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        // failErrno adds its own ": ", so the two characters that end `refuse` are cut off first.
        failErrno(refuse.substr(0, refuse.size() - 2), err);
    }
    // Holds the reason for a refusal and stays empty when the folder is fit. The mode is printed
    // as its octal digits by building a decimal number: 0775 gives 7 * 100 + 7 * 10 + 5 = 775.
    std::string why;
    if (st.st_uid != ::geteuid())
        why = "it belongs to another user (uid " + std::to_string(st.st_uid) +
              "); remove it and start again";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = "other users can write to it (mode " +
              std::to_string((st.st_mode >> 6 & 7) * 100 + (st.st_mode >> 3 & 7) * 10 +
                             (st.st_mode & 7)) +
              "); remove it or make it private (chmod 700) and start again";
    if (!why.empty()) {
        ::close(fd);
        throw HostError(refuse + why);
    }
    return fd;
}

void acquireLock(const fs::path& folder, std::chrono::milliseconds wait) {
    // Staging again into the same folder keeps the lock, with no gap in which another instance
    // could take it. For a different folder the old lock is given up first, as the record has room
    // for one.
    if (holdsLock(folder)) return;
    releaseLock();
    int dirFd = openStagingFolder(folder);
    auto path = folder / kLockName;
    // The lock file is created once and stays in the folder after release. Deleting it would let
    // one instance lock the removed file while another locks a new one of the same name.
    int fd = ::openat(dirFd, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        int err = errno;
        ::close(dirFd);
        failErrno("cannot open " + path.string(), err);
    }
    auto deadline = std::chrono::steady_clock::now() + wait;
    // Polls every 20 ms instead of blocking, so that the deadline can be kept. The lock is tried
    // before the clock is read, so a wait of 0 still makes one attempt.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            ::close(dirFd);
            if (err == EWOULDBLOCK)
                throw HostError("another ztr-runner is still loading its game from " +
                                folder.string() + "; start this one again when it has started");
            failErrno("cannot lock " + path.string(), err);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Recorded only once the lock is held; until then both descriptors are local and each failure
    // path closes them itself.
    HeldLock& l = heldLock();
    l.folder = folder.lexically_normal();
    l.dirFd = dirFd;
    l.fd = fd;
}

// A temporary of the named fallback: ".NAME.XXXXXX", as PendingFile makes them.
bool isStagingTemporary(std::string_view entry) {
    // The exact length keeps other hidden files out: ".uv.aB3xY9" has the prefix's 4 characters
    // plus 6 and matches, ".uv.backup1" does not.
    for (const char* n : kStagedNames) {
        std::string prefix = std::string(".") + n + ".";
        if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix)) return true;
    }
    return false;
}

// Plain files of an earlier run that ended before "f" (or was killed while staging).
void removeLeftovers(int dirFd, const fs::path& folder) {
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and the
    // lock record's dirFd stays open.
    int dup = ::dup(dirFd);
    DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!dir) {
        if (dup >= 0) ::close(dup);
        failErrno("cannot list " + folder.string(), errno);
    }
    // Names are collected first and deleted after the listing ends, so the folder does not change
    // while it is being read.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        bool staged = n == "game" || n == "texture" || n == "uv";
        if (staged || isStagingTemporary(n)) names.emplace_back(n);
    }
    ::closedir(dir);
    for (const auto& n : names)
        if (::unlinkat(dirFd, n.c_str(), 0) != 0 && errno != ENOENT)
            failErrno("cannot remove the leftover " + (folder / n).string(), errno);
}

// Failures are ignored, as this runs during cleanup, where some of the names may never have been
// created.
void removeStaged(int dirFd) noexcept {
    for (const char* n : kStagedNames) ::unlinkat(dirFd, n, 0);
}

// One staged file: `produce` writes its bytes to the descriptor it is given. The file gets its
// name only when `produce` has returned, so a failure or a crash leaves no named plain text
// where the file system has unnamed temporaries.
void writeStaged(int dirFd, const fs::path& folder, const char* name, bool unnamed,
                 const std::function<void(int)>& produce) {
    const fs::path target = folder / name;
    if (unnamed) {
        // The temporary has no name in the folder, so closing it without linking, or a crash,
        // makes its contents disappear.
        int fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            try {
                produce(fd);
            } catch (...) {
                ::close(fd);
                throw;
            }
            // linkat does not replace an existing name, so the old file is removed first.
            // Following the /proc link gives the open, unnamed file its name.
            std::string self = "/proc/self/fd/" + std::to_string(fd);
            ::unlinkat(dirFd, name, 0);
            int ok = ::linkat(AT_FDCWD, self.c_str(), dirFd, name, AT_SYMLINK_FOLLOW);
            if (ok != 0 && errno == ENOENT)  // no /proc: the privileged form
                ok = ::linkat(fd, "", dirFd, name, AT_EMPTY_PATH);
            int err = errno;
            ::close(fd);
            if (ok != 0) failErrno("cannot write " + target.string(), err);
            return;
        }
        // These three errors mean that unnamed temporaries are not available here, and control
        // falls through to the named form. Other errors would hit that form as well and are
        // reported.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            failErrno("cannot write " + target.string(), errno);
    }
    // The named fallback: a hidden temporary renamed over the target.
    uint8_t noise[6];
    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name already in use, and a new one is drawn, up to 100 times. Each byte
    // picks one of 62 characters (255 % 62 = 7 gives "h"), and the six together keep the shape
    // isStagingTemporary looks for after a crash.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        osRandom(noise);
        temp = std::string(".") + name + ".";
        for (uint8_t b : noise) temp += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[b % 62];
        fd = ::openat(dirFd, temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) failErrno("cannot write " + target.string(), errno);
    }
    if (fd < 0) failErrno("cannot write " + target.string(), EEXIST);
    try {
        produce(fd);
    } catch (...) {
        ::close(fd);
        ::unlinkat(dirFd, temp.c_str(), 0);
        throw;
    }
    ::close(fd);
    // Unlike linkat, renameat replaces an existing target in one step, so nothing is unlinked
    // beforehand.
    if (::renameat(dirFd, temp.c_str(), dirFd, name) != 0) {
        int err = errno;
        ::unlinkat(dirFd, temp.c_str(), 0);
        failErrno("cannot write " + target.string(), err);
    }
}

// Unset, empty and relative values all come back as an empty path, so callers need a single
// empty() test.
std::filesystem::path absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    std::filesystem::path p(v);
    return p.is_absolute() ? p : std::filesystem::path{};  // relative values are ignored
}

}  // namespace

fs::path gameDataFolder(const fs::path& dataDir) {
    fs::path base;
    if (auto data = absoluteEnv("XDG_DATA_HOME"); !data.empty())
        base = data;
    else if (auto home = absoluteEnv("HOME"); !home.empty())
        base = home / ".local" / "share";
    else
        throw HostError(
            "cannot determine the game's data folder: neither XDG_DATA_HOME nor HOME is an "
            "absolute path");
    std::error_code ec;
    // Resolving links gives one game the same name whichever way its folder is reached. When that
    // fails, for instance because the folder is missing, the absolute path is tidied as text
    // instead.
    fs::path real = fs::canonical(dataDir, ec);
    if (ec) real = fs::absolute(dataDir, ec).lexically_normal();
    const std::string text = real.string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw HostError("cannot name the game's data folder (SHA-256 failed)");
    std::string name;
    // The first 16 of the digest's 32 bytes give 32 hex digits, high half first: 0xa7 becomes
    // "a7".
    for (unsigned int i = 0; i < 16; ++i) {
        name += "0123456789abcdef"[digest[i] >> 4];
        name += "0123456789abcdef"[digest[i] & 15];
    }
    return base / "ztr-runner" / name;
}

bool adoptOlderWebData(const fs::path& stagingDir, const fs::path& webDataDir) {
    std::error_code ec;
    const fs::path older = stagingDir / "webview";
    // An existing data folder is left alone, so a later start does not overwrite what the game has
    // saved since.
    if (fs::exists(webDataDir, ec) || !fs::is_directory(older, ec)) return false;
    fs::create_directories(webDataDir.parent_path(), ec);
    // Copied beside the target and renamed into place, so that a copy cut short is never taken
    // for the game's data.
    const fs::path part = webDataDir.string() + ".part";
    // Clears what a copy cut short in an earlier run may have left under this name.
    fs::remove_all(part, ec);
    fs::copy(older, part, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    // Each step runs only if the one before left `ec` clear, so the rename is reached only with a
    // complete copy.
    if (!ec) fs::permissions(part, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!ec) fs::rename(part, webDataDir, ec);
    if (ec) {
        fs::remove_all(part, ec);
        return false;
    }
    return true;
}

std::filesystem::path stagingFolder() {
    if (auto cache = absoluteEnv("XDG_CACHE_HOME"); !cache.empty()) return cache / "ztr-runner";
    if (auto home = absoluteEnv("HOME"); !home.empty()) return home / ".cache" / "ztr-runner";
    throw HostError(
        "cannot determine the staging folder: neither XDG_CACHE_HOME nor HOME is an absolute "
        "path");
}

void stageGame(const fs::path& dataDir, const fs::path& stagingDir, const DataKey& key,
               const StagingLimits& limits) {
    // Taken outside the try block: when the lock cannot be had, the staged files belong to another
    // instance and the cleanup below must not touch them.
    acquireLock(stagingDir, limits.lockWait);
    const int dirFd = heldLock().dirFd;
    try {
        removeLeftovers(dirFd, stagingDir);
        // The readers in `sources` refer to the InputFile objects, which the pointers keep at
        // fixed addresses until staging ends.
        std::array<std::unique_ptr<InputFile>, 3> files;
        std::array<SealedSource, 3> sources;
        for (int i = 0; i < 3; ++i) {
            files[i] = std::make_unique<InputFile>(dataDir / kStagedNames[i]);
            const InputFile& f = *files[i];
            // Refused before a byte is decrypted: memory and time must not follow the file.
            if (f.size() > limits.maxSealedSize)
                throw HostError("sealed " + std::string(kStagedNames[i]) + " is too large (" +
                                std::to_string(f.size()) + " bytes; this build opens at most " +
                                std::to_string(limits.maxSealedSize) + ")");
            sources[i] = {f.size(), [&f](uint64_t at, std::span<uint8_t> out) { f.readAt(at, out); }};
        }
        // Every location is found before the first file is opened: a missing or truncated
        // file stages nothing.
        FoundPlaces found = findPlaces(sources);
        for (int i = 0; i < 3; ++i) {
            const fs::path target = stagingDir / kStagedNames[i];
            // A failed write or decryption throws out of the callback; writeStaged then discards
            // the temporary, and the catch below removes the files already named.
            writeStaged(dirFd, stagingDir, kStagedNames[i], limits.unnamedTemporaries, [&](int fd) {
                openBodyStream(sources[i], found.bodies[i], found.nonce, key, GameFile(i),
                               [&](std::span<const uint8_t> plain) {
                                   if (!writeAll(fd, plain)) failErrno("cannot write " + target.string(), errno);
                               });
            });
        }
    } catch (...) {
        removeStaged(dirFd);
        releaseLock();
        throw;
    }
}

void dropStagedFiles() noexcept {
    HeldLock& l = heldLock();
    // After "f" or a failed staging there is nothing of this process left to remove, and the
    // folder may already be in another instance's use.
    if (l.fd < 0) return;
    removeStaged(l.dirFd);
    releaseLock();
}

CommandAnswer runCommand(std::string_view name, const fs::path& stagingDir,
                         const std::function<void()>& showRuntimeError) {
    if (name == "f") {
        // After this process's "f" the folder may hold another instance's files.
        if (!holdsLock(stagingDir))
            return {false, "no staged files to delete: this runner's were deleted already"};
        std::string error;
        // unlinkat stands first in the condition, so all three files are tried even after a
        // failure, while `error` keeps the first one.
        for (const char* file : kStagedNames)
            if (::unlinkat(heldLock().dirFd, file, 0) != 0 && error.empty())
                error = "cannot delete " + (stagingDir / file).string() + ": " + std::strerror(errno);
        // Released even when a deletion failed, so a repeated "f" gets the "deleted already"
        // answer.
        releaseLock();
        return {error.empty(), error};
    }
    if (name == "e") {
        showRuntimeError();
        return {};
    }
    return {false, "command " + std::string(name) + " not found"};
}

}  // namespace ztr::host
