/*
 * Writes a file through a fixed block that the caller supplies. write() copies small pieces into
 * the block, flushes it when the next piece would not fit, and sends a piece at least as large as
 * the block straight to the descriptor. open, createPrivate and attach each close any earlier file
 * and clear the block and the failure flag, so one writer can be reused. writeOut loops until
 * every byte is out, retrying on EINTR; a failed or zero-length write sets failed_, which every
 * later write and close then reports.
 */
#include "engine/buffered_file_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ulvex {

BufferedFileWriter::~BufferedFileWriter()
{
    close();
}

bool BufferedFileWriter::open(const std::string& path, bool append)
{
    close();
    failed_ = false;
    used_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    return fd_ >= 0;
}

bool BufferedFileWriter::createPrivate(const std::string& path)
{
    close();
    failed_ = false;
    used_ = 0;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd_ = ::open(path.c_str(), flags, 0600);
    // If the name is taken, it is unlinked and the exclusive create is tried once more. With
    // O_EXCL and O_NOFOLLOW, an existing file or link is never opened through.
    if (fd_ < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0)
        fd_ = ::open(path.c_str(), flags, 0600);
    return fd_ >= 0;
}

void BufferedFileWriter::attach(int fd)
{
    close();
    failed_ = false;
    used_ = 0;
    fd_ = fd;
}

bool BufferedFileWriter::write(std::span<const std::byte> bytes)
{
    if (fd_ < 0 || failed_)
        return false;
    // Example with a 64-byte block holding 50 bytes: a 20-byte write flushes the 50 first and is
    // then copied in, while a 64-byte write flushes and then goes out directly.
    if (used_ + bytes.size() > block_.size() && !flush())
        return false;
    if (bytes.size() >= block_.size())
        return writeOut(bytes);
    std::memcpy(block_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
}

bool BufferedFileWriter::flush()
{
    const bool ok = writeOut(block_.first(used_));
    used_ = 0;
    return ok;
}

bool BufferedFileWriter::close()
{
    if (fd_ < 0)
        return !failed_;
    flush();
    if (::close(fd_) != 0)
        failed_ = true;
    fd_ = -1;
    return !failed_;
}

int& BufferedFileWriter::descriptor()
{
    flush();
    return fd_;
}

bool BufferedFileWriter::writeOut(std::span<const std::byte> bytes)
{
    while (!bytes.empty() && !failed_) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failed_ = true;
        else
            bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return !failed_;
}

} // namespace ulvex
