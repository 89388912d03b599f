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

} // namespace ulvex
