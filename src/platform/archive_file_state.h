#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace ulvex {

// What the archive-attribute store records of a file when its attribute is
// cleared; any difference later means the file changed.
struct ArchiveFileState {
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
};

// The state of a file now, by path or by an open descriptor, or as a stat
// call already showed it.
std::optional<ArchiveFileState> archiveFileState(const std::string& path);
std::optional<ArchiveFileState> archiveFileState(int fd);
ArchiveFileState archiveFileState(const struct stat& st);

} // namespace ulvex
