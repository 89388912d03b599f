#pragma once

#include "backup/ftp_file_list.h"
#include "backup/ftp_run_hooks.h"

#include <string>
#include <vector>

namespace ulvex {

class TBackupFile;

// The engine settings of FTP archives: every file, best compression, volumes
// of 10,000,000 bytes, full paths, file IDs, archive attributes untouched,
// the job name as title, no counter or volume events. OnError and OnProgress
// are the caller's.
void SetFtpEngineSettings(TBackupFile& engine, const std::string& jobName);

inline constexpr long long kFtpVolumeSize = 10000000;

// Gives every active record an archive name of its own. A record keeps the
// name it had when that still belongs to its path and no record before it
// took it; otherwise it gets the safe name of its path and ".QBF", or, when
// another file of the list has that name already, "_2", "_3", ... before
// ".QBF". Names are compared without regard to case.
void AssignFtpArchiveNames(FtpFileList& list);

struct FtpArchiveOutcome {
    // Archives made; set to -1 by an engine error and counted on from there.
    int count = 0;
    bool aborted = false;
    // Files without a sound archive (the engine failed on them or left them
    // out): their records are no longer active and their scan time is
    // cleared, so the list does not record them as saved.
    std::vector<std::string> notSaved;

    // "Cannot compress files": no archive followed the last engine error.
    bool compressFailed() const { return count < 0; }
};

// Empties the work folder (after giving it time to appear) and writes one
// archive per active record into it, while no abort is requested. Clears the
// engine's SkippedList first; files the engine gave up are listed there. A
// file whose archive is incomplete has the archive removed and stays unsaved
// (see FtpArchiveOutcome::notSaved).
FtpArchiveOutcome MakeFtpArchives(TBackupFile& engine, FtpFileList& list, const std::string& workFolder,
                                  const std::string& jobName, const FtpRunHooks& hooks = {});

} // namespace ulvex
