// Whole-file reading and replacing, with errors that name the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ztr::host {

// Reads a regular file whole; throws HostError "cannot read PATH: reason".
std::vector<uint8_t> readWholeFile(const std::filesystem::path& path);

// A regular file opened for reading in pieces, without following a FIFO or device in its place.
class InputFile {
public:
    explicit InputFile(std::filesystem::path path);  // throws HostError "cannot read PATH: …"
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    // Fills `out` from position `at`; a file that ended early is an error.
    void readAt(uint64_t at, std::span<uint8_t> out) const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool writeAll(int fd, std::span<const uint8_t> bytes);

// New contents for `target`, written completely to a hidden file beside it so that the old
// file stays whole until commit() renames the new one over it. Removed unless committed.
class PendingFile {
public:
    // Throws HostError "cannot write PATH: reason"; `durable` syncs the data before commit.
    PendingFile(std::filesystem::path target, std::span<const uint8_t> bytes, mode_t mode,
                bool durable);
    PendingFile(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    PendingFile& operator=(PendingFile&&) = delete;
    ~PendingFile();

    void commit();  // throws HostError

private:
    std::filesystem::path target_, temp_;
};

// Writes `bytes` as `target`, replacing any file of that name whole.
void replaceFile(const std::filesystem::path& target, std::span<const uint8_t> bytes, mode_t mode,
                 bool durable);

}  // namespace ztr::host
