#pragma once

#include "platform/dos_time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>

namespace ulvex {

// A regular file opened for reading while other programs may read and write
// it. A file that cannot be opened (permission, vanished, not a regular
// file) counts as locked: open() returns false.
class SharedReadFile {
public:
    SharedReadFile() = default;
    ~SharedReadFile();
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;
    SharedReadFile(SharedReadFile&& other) noexcept;
    SharedReadFile& operator=(SharedReadFile&& other) noexcept;

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Size in bytes and last-write time as the file was when opened; -1
    // when no file is open.
    std::int64_t size() const;
    DosDateTime dosDateTime() const;
    // Everything the system told of the file when it was opened.
    const struct stat& statusWhenOpened() const { return status_; }

    // Reads up to buffer.size() bytes; returns the count, 0 at the end and
    // -1 on a failed read. Interrupted reads are retried.
    std::int64_t read(std::span<std::byte> buffer);

private:
    int fd_ = -1;
    struct stat status_{};
};

// What opening `path` with SharedReadFile would show, found without opening
// it (two system calls instead of three): the size and last-write time of a
// regular file this program may read; nothing when open() would fail.
struct ReadableFileInfo {
    std::int64_t size = 0;
    DosDateTime date = -1;
};
std::optional<ReadableFileInfo> probeReadableFile(const std::string& path);

} // namespace ulvex
