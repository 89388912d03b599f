#pragma once

// The steps of a disk backup run that the desktop program and the service
// take the same way: what the engine is told, how one job's archive is made
// and cleaned up after a failure, and how two targets are compared.

#include "common/table.h"
#include "engine/backup_file.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// Every disk archive is cut into volumes of this size.
inline constexpr std::int64_t kDiskVolumeSize = 1000000000;

// A target folder in the form two targets are compared in: blanks around it
// and trailing slashes dropped, ASCII letters in upper case.
std::string DiskTargetKey(std::string_view folder);

// The job is active ("Y" in its first column, blanks ignored).
bool IsActiveDiskJob(const TableRow& row);

// The engine's file-list entry of a job: its source folder, "/", the mask
// ("*.*" when blank), and " /s" when it includes subfolders.
std::string DiskJobFileListEntry(const TableRow& row);

// Sets the engine for a disk run: the mode, fastest compression, full paths,
// file ids, archive flags cleared, the volume size and the ignore list.
void SetUpEngineForDiskRun(TBackupFile& engine, TBackupMode mode,
                           const std::vector<std::string>& ignoreList);

// The engine's temporary file-list file ("FID...tmp"), which progress events
// name but which is never part of a report.
bool IsEngineFileListFile(std::string_view path);

enum class JobArchiveResult {
    Written,         // the archive holds at least one file
    NothingSelected, // nothing to back up: the empty archive was deleted
    Failed,          // Backup failed or was stopped: what it wrote was deleted
};

// Backup(entry, archive), an exception counting as a failure. After a
// failure or an empty result the archive and its further volumes are
// deleted, so no incomplete archive is left behind.
JobArchiveResult MakeJobArchive(TBackupFile& engine, const std::string& entry,
                                const std::string& archive);

// Deletes the archive and the further volumes ("name.002", ...) that
// belong to it; missing files are no error.
void DeleteArchiveWithVolumes(const std::string& archive);

// Runs a program of the run (run-before, run-after) with `argument` and waits
// for it; its exit code, -1 when it cannot be started.
int RunDiskRunProgram(const std::string& program, const std::string& argument);

// The program argument of `now`: "yyyymmddhhnnss".
std::string RunProgramArgument(const std::tm& now);

} // namespace ulvex
