#pragma once

#include "engine/backup_file.h"
#include "platform/dos_time.h"

#include <string>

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

// True when `target` is the archive `archiveName` or one of its volumes
// (the same file, or its name in the archive's folder).
bool isArchiveOrVolume(const std::string& archiveName, const std::string& target);

// A file opened for restoring below a destination folder.
struct DestinationFile {
    int fd = -1;                 // -1 when it could not be opened
    bool folderRefused = false;  // a folder on the way is a link
    std::string failedFolder;    // a folder on the way that could not be made or opened
    std::string why;
};

// Opens `relative` below the folder `destFolder` for writing (appending, or
// created or emptied), creating the folders on the way. Below the
// destination no link is ever followed: a folder that is a link refuses the
// file, a file that is a link is replaced. The caller owns the descriptor.
DestinationFile openBelowDestination(const std::string& destFolder, const std::string& relative, bool append);

// True when the part of `storedName` that lands below a destination folder
// could leave it: a ".." component, a zero byte, or a name that is only
// ".." or ".".
bool escapesDestination(const std::string& storedName, bool fullPath);

// The decision of a restore mode for a target with the given last-write
// time (-1 when the target does not exist) and an archived date `fa`.
bool restoreModeAllows(TRestoreMode mode, bool targetExists, DosDateTime targetDate, DosDateTime fa);

} // namespace ulvex
