#pragma once

#include "engine/backup_file.h"

#include <ctime>
#include <string>
#include <vector>

namespace ulvex {

// The run's archive name, "yyyymmdd-hhnn" and ".QBU" (full) or ".QBI"
// (incremental), for the first minute from `start` on for which no target
// folder holds a file of that name stem yet, so an earlier archive of the
// same minute is never replaced.
std::string DiskArchiveName(const std::tm& start, TBackupMode mode,
                            const std::vector<std::string>& targetFolders);

} // namespace ulvex
