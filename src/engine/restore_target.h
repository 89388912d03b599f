#pragma once

#include "engine/backup_file.h"
#include "platform/dos_time.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace ulvex {

// The path a stored name is restored to. An empty destination gives the
// stored name; otherwise the destination (a '/' added when missing) followed
// by the file-name part of the name, or with `fullPath` by the whole name
// less its leading '/'.
std::string restoreTargetPath(const std::string& storedName, const std::string& destFolder, bool fullPath);

// The part of a stored name that lands below a destination folder: the
// file-name part, or with `fullPath` the whole name less its leading '/'.
std::string restoreRelativePath(const std::string& storedName, bool fullPath);

// Why a target cannot be a restored file (a name that is a folder, a name
// or path longer than the system allows); empty when it can.
std::string unrestorableTargetReason(const std::string& target);

// What identifies a file or folder while it exists, whatever its names.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path);

// What stands under a target's name before it is restored, links followed
// as a lookup by path follows them.
struct TargetStatus {
    bool present = false;
    struct stat info {};                // valid when present
    bool folderKnown = false;           // `folder` was looked up
    std::optional<FileIdentity> folder; // the folder holding the name; empty when it does not exist
};

// Looks `target` up by its path.
TargetStatus targetStatusOf(const std::string& target);

// The archive a restore reads, looked up once, to recognise a target that is
// the archive or one of its volumes (the same file, or its name in the
// archive's folder).
class OwnArchive {
public:
    explicit OwnArchive(const std::string& archiveName);
    bool isTarget(const std::string& target, const TargetStatus& status) const;

private:
    std::string name_;
    std::optional<FileIdentity> identity_;
    std::optional<FileIdentity> folder_;
};

// True when the part of `storedName` that lands below a destination folder
// could leave it: a ".." component, a zero byte, or a name that is only
// ".." or ".".
bool escapesDestination(const std::string& storedName, bool fullPath);

// The decision of a restore mode for a target with the given last-write
// time (-1 when the target does not exist) and an archived date `fa`.
bool restoreModeAllows(TRestoreMode mode, bool targetExists, DosDateTime targetDate, DosDateTime fa);

} // namespace ulvex
