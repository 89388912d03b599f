/*
 * Closes owned descriptors and writes whole buffers to a descriptor, looping until every byte is
 * out.
 */
#include "platform/file_descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace ulvex {

void UniqueFd::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool UniqueFd::close()
{
    // `fd_` is cleared before closing so the destructor never closes the same number again, even
    // when close fails.
    int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write drops only the bytes written; the loop sends the rest.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace ulvex
