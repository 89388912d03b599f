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

// True when the part of `storedName` that lands below a destination folder
// could leave it: a ".." component, a zero byte, or a name that is only
// ".." or ".".
bool escapesDestination(const std::string& storedName, bool fullPath);

// The decision of a restore mode for a target with the given last-write
// time (-1 when the target does not exist) and an archived date `fa`.
bool restoreModeAllows(TRestoreMode mode, bool targetExists, DosDateTime targetDate, DosDateTime fa);

} // namespace ulvex
