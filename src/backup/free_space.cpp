/*
 * Gives a folder's free bytes via statvfs, returning -1 for an unenterable folder and -2 for a
 * failed query.
 */
#include "backup/free_space.h"

#include <filesystem>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace ulvex {

std::int64_t FreeSpace(const std::string& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) || access(folder.c_str(), X_OK) != 0)
        return -1;
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        return -2;
    // Blocks available to unprivileged users times fragment size; e.g. 1000 × 4096 = 4,096,000.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

} // namespace ulvex
