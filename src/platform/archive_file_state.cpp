/*
 * Turns stat results into ArchiveFileState records, from a stat already made, by path (stat
 * follows symbolic links) or by open descriptor. The path and descriptor forms give nullopt when
 * the system call fails.
 */
#include "platform/archive_file_state.h"

#include <sys/stat.h>

namespace ulvex {

namespace {

std::int64_t nanoseconds(const struct timespec& t)
{
    // Seconds are widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

ArchiveFileState archiveFileState(const struct stat& st)
{
    ArchiveFileState out;
    out.device = static_cast<std::int64_t>(st.st_dev);
    out.inode = static_cast<std::int64_t>(st.st_ino);
    out.size = static_cast<std::int64_t>(st.st_size);
    out.mtimeNs = nanoseconds(st.st_mtim);
    out.ctimeNs = nanoseconds(st.st_ctim);
    return out;
}

std::optional<ArchiveFileState> archiveFileState(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return archiveFileState(st);
}

std::optional<ArchiveFileState> archiveFileState(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return archiveFileState(st);
}

} // namespace ulvex
