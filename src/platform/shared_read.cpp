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

SharedReadFile::SharedReadFile(SharedReadFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool SharedReadFile::open(const std::string& path)
{
    close();
    // O_NONBLOCK keeps a FIFO that took the place of a file from blocking the
    // run; it has no effect on regular files.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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
    struct stat st{};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

DosDateTime SharedReadFile::dosDateTime() const
{
    return fd_ < 0 ? -1 : fileDosDateTime(fd_);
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

} // namespace ulvex
