#pragma once

#include "engine/backup_file.h"
#include "service/service_context.h"

#include <ctime>
#include <string>

namespace ulvex {

// The service's disk backup of every active disk job, full (bmAll) or
// incremental (bmIncremental), with its lines in the report. Afterwards the
// disk job list with the new last-run times is written to "Disk.csv".
//
// Jobs sharing a target folder: the first of them is backed up; each later
// one gets a failure line naming both and is left alone, so that no archive
// is overwritten and no job's removal of old archives works on another's.
void RunDiskBackup(ServiceContext& context, TBackupMode mode);

// The run's archive name, "yyyymmdd-hhnn" and ".QBU" (full) or ".QBI"
// (incremental), for the first minute from `start` on for which no target
// folder holds a file of that name stem yet, so an earlier archive of the
// same minute is never replaced.
std::string DiskArchiveName(const std::tm& start, TBackupMode mode,
                            const std::vector<std::string>& targetFolders);

// Free bytes of the file system that holds `folder`: -1 when the folder
// cannot be entered, -2 when the query fails.
std::int64_t FreeSpace(const std::string& folder);

} // namespace ulvex
