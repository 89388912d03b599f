#pragma once

#include <cstdint>
#include <string>

namespace ulvex {

// Local calendar time of a listing entry, to the minute, as the server gave it.
struct FtpListTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;

    bool operator==(const FtpListTime&) const = default;
};

enum class FtpEntryKind { File, Folder };

// One entry of a LIST reply. Symbolic links are files; their name is the
// part before " -> ".
struct FtpListEntry {
    std::string name;
    FtpEntryKind kind = FtpEntryKind::File;
    std::int64_t size = 0;
    FtpListTime modified;
    std::string ownerName;
    std::string groupName;
    std::string ownerPermissions;  // e.g. "rwx"; empty for MS-DOS listings
    std::string groupPermissions;
    std::string userPermissions;   // everybody else

    bool isFolder() const { return kind == FtpEntryKind::Folder; }
};

} // namespace ulvex
