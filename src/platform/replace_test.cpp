/*
 * Tests whether a file can be moved away and back. It renames the file onto an empty placeholder
 * made by mkstemp in the same folder, then back, and reports strerror text on failure.
 */
#include "platform/replace_test.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ulvex {

ReplaceTestResult testReplaceable(const std::string& path)
{
    const auto slash = path.rfind('/');
    // A path without a slash uses the current folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string parked = folder + ".ulvexbackup-replace-XXXXXX";
    const int fd = ::mkstemp(parked.data());
    if (fd < 0)
        return {false, std::strerror(errno)};
    ::close(fd);
    // rename() puts the file in place of the empty placeholder in one step.
    if (std::rename(path.c_str(), parked.c_str()) != 0) {
        const int error = errno;
        ::unlink(parked.c_str());
        return {false, std::strerror(error)};
    }
    if (std::rename(parked.c_str(), path.c_str()) != 0)
        return {false, std::string(std::strerror(errno)) + "; the file is now named " + parked};
    return {true, {}};
}

} // namespace ulvex
