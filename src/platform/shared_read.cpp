/*
 * Wraps a read-only descriptor for a regular file and keeps the stat taken right after opening, so
 * size and time describe exactly the file that was opened. Moving hands the descriptor over and
 * leaves the source at -1, so only one object ever closes it. probeReadableFile answers the same
 * question with stat and an access check, without opening the file.
 */
#include "platform/shared_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace ulvex {

SharedReadFile::~SharedReadFile()
{
    close();
}

SharedReadFile::SharedReadFile(SharedReadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_)
{
}

SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept
{
    if (this != &other) {
        // Closes this object's own descriptor before taking over the other's, so it is not leaked.
        close();
        fd_ = std::exchange(other.fd_, -1);
        status_ = other.status_;
    }
    return *this;
}

bool SharedReadFile::open(const std::string& path)
{
    // Reopening first releases any descriptor held from an earlier open.
    close();
    // O_NONBLOCK keeps a FIFO that took the place of a file from blocking the
    // run; it has no effect on regular files.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // fstat runs on the descriptor, not the path, so a file swapped in after open() cannot report
    // different status. Anything but a regular file is closed and refused.
    if (::fstat(fd, &status_) != 0 || !S_ISREG(status_.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SharedReadFile::close()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

std::int64_t SharedReadFile::size() const
{
    return fd_ < 0 ? -1 : static_cast<std::int64_t>(status_.st_size);
}

DosDateTime SharedReadFile::dosDateTime() const
{
    return fd_ < 0 ? -1 : toDosDateTime(status_.st_mtim.tv_sec);
}

std::int64_t SharedReadFile::read(std::span<std::byte> buffer)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0)
            return static_cast<std::int64_t>(n);
        if (errno != EINTR)
            return -1;
    }
}

std::optional<ReadableFileInfo> probeReadableFile(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // The effective ids decide, as they do for open().
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return std::nullopt;
    return ReadableFileInfo{static_cast<std::int64_t>(st.st_size), toDosDateTime(st.st_mtim.tv_sec)};
}

} // namespace ulvex
