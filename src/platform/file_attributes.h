#pragma once

#include <optional>
#include <string>

namespace ulvex {

// The attributes a folder listing reports for an entry. On Linux "hidden"
// means the name starts with a dot, "system" is never set, and "read-only"
// means the owner's write bit is clear. The archive attribute lives in the
// ArchiveFlagStore.
struct FileAttributes {
    bool directory = false;
    bool hidden = false;
    bool system = false;
    bool readOnly = false;
};

// Attributes of the entry at `path` (symbolic links followed); nothing when
// it does not exist.
std::optional<FileAttributes> readFileAttributes(const std::string& path);

// True when `path` names an existing regular file (not a folder).
bool fileExists(const std::string& path);

// True when `path` names an existing folder.
bool folderExists(const std::string& path);

// Creates `path` and every missing parent; true when the folder exists after.
// On failure `reason`, when given, receives the system's word for it.
bool createFolders(const std::string& path, std::string* reason = nullptr);

// Setting read-only clears all write bits; clearing it gives the owner's
// write bit back. Hidden cannot be changed on Linux: a no-op that succeeds.
bool setReadOnlyAttribute(const std::string& path, bool readOnly);

// Everything after the last '/' of a path.
std::string fileNamePart(const std::string& path);

// `path` made absolute against the working folder and lexically normalised;
// a trailing '/' is kept.
std::string expandFileName(const std::string& path);

} // namespace ulvex
