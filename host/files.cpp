/*
 * Reads files through checked descriptors and replaces them by renaming a finished hidden
 * neighbour over the target. InputFile opens and vets the descriptor, which readWholeFile then
 * reads to the end and readAt reads at given positions. PendingFile's constructor does all the
 * writing, commit() only renames, and the destructor unlinks what was not committed; an empty
 * temp_ means nothing is left to remove.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "staging.h"

namespace ztr::host {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int err) {
    throw HostError(std::string("cannot ") + what + " " + path.string() + ": " +
                    std::strerror(err));
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

InputFile::InputFile(std::filesystem::path path) : path_(std::move(path)) {
    // Non-blocking so that a FIFO in place of a game file cannot hang the start.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) fail("read", path_, errno);
    struct stat st {};
    // The destructor does not run when a constructor throws, so each failure from here on closes
    // the descriptor itself.
    if (::fstat(fd_, &st) != 0) {
        int err = errno;
        ::close(fd_);
        fail("read", path_, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw HostError("cannot read " + path_.string() + ": not a regular file");
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile() { ::close(fd_); }

// pread() leaves the descriptor's own offset alone and may return less than asked, hence the loop.
void InputFile::readAt(uint64_t at, std::span<uint8_t> out) const {
    while (!out.empty()) {
        ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", path_, errno);
        }
        if (n == 0) throw HostError("cannot read " + path_.string() + ": it became shorter");
        out = out.subspan(static_cast<std::size_t>(n));
        at += static_cast<uint64_t>(n);
    }
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

std::vector<uint8_t> readWholeFile(const std::filesystem::path& path) {
    InputFile f(path);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(f.size()));
    std::size_t have = 0;
    for (;;) {
        // Also reached when the size is unchanged: after 100 of 100 bytes the buffer grows to
        // 65636, so read() has room and its 0 can only mean end of file. The final resize trims
        // back to 100.
        if (have == bytes.size()) bytes.resize(have + 65536);  // the file grew meanwhile
        ssize_t n = ::read(f.fd(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", path, errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

PendingFile::PendingFile(std::filesystem::path target, std::span<const uint8_t> bytes,
                         mode_t mode, bool durable)
    : target_(std::move(target)) {
    std::string hidden(".");
    hidden += target_.filename().string();
    hidden += ".XXXXXX";
    std::string tmpl = (target_.parent_path() / hidden).string();
    Fd f;
    f.fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // created with mode 0600
    if (f.fd < 0) fail("write", target_, errno);
    // mkostemp() has replaced the X's in tmpl, so the real name is known only now.
    temp_ = tmpl;
    auto cleanupFail = [&](int err) {
        ::unlink(temp_.c_str());
        temp_.clear();
        fail("write", target_, err);
    };
    if (::fchmod(f.fd, mode) != 0) cleanupFail(errno);
    if (!writeAll(f.fd, bytes)) cleanupFail(errno);
    if (durable && ::fsync(f.fd) != 0) cleanupFail(errno);
    // The guard gives up the descriptor first, so it is closed once and a late write error
    // reported by close() is still seen.
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) cleanupFail(errno);
}

// A moved-from string may keep its text; clearing it leaves one owner to unlink the file.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)) {
    other.temp_.clear();
}

PendingFile::~PendingFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

// If the rename fails, temp_ stays set and the destructor removes the hidden file.
void PendingFile::commit() {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("write", target_, errno);
    temp_.clear();
}

void replaceFile(const std::filesystem::path& target, std::span<const uint8_t> bytes, mode_t mode,
                 bool durable) {
    PendingFile(target, bytes, mode, durable).commit();
}

}  // namespace ztr::host
