#pragma once

#include "platform/dos_time.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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

    // Size in bytes; -1 when it cannot be read.
    std::int64_t size() const;
    // Last-write time; -1 when it cannot be read.
    DosDateTime dosDateTime() const;

    // Reads up to buffer.size() bytes; returns the count, 0 at the end and
    // -1 on a failed read. Interrupted reads are retried.
    std::int64_t read(std::span<std::byte> buffer);

private:
    int fd_ = -1;
};

} // namespace ulvex
