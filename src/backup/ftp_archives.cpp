/*
 * Makes the FTP run's per-file archives. AssignFtpArchiveNames first gives each active record a
 * case-insensitively unique name. MakeFtpArchives then empties the work folder, sets the engine,
 * clears its SkippedList and backs each active record into its own archive. SkippedList is state
 * shared with the engine: its size before each file shows whether that file was left out. Any
 * archive that is not sound is removed with its volumes, and its record is made inactive and
 * unsaved.
 */
#include "backup/ftp_archives.h"

#include "platform/ascii_case.h"

#include "backup/delete_files.h"
#include "backup/ftp_backup_layout.h"
#include "platform/join_path.h"
#include "backup/wait_for_folder.h"
#include "engine/backup_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <set>

namespace ulvex {
namespace {

void removeArchiveAndVolumes(const std::string& archive)
{
    std::error_code ec;
    std::filesystem::remove(archive, ec);
    // Removes volumes 2, 3, ... until remove reports that no such file existed, so the sweep stops
    // at the first missing number.
    for (int volume = 2; std::filesystem::remove(FtpVolumeName(archive, volume), ec); ++volume) {
    }
}

} // namespace

void SetFtpEngineSettings(TBackupFile& engine, const std::string& jobName)
{
    engine.setBackupMode(bmAll);
    engine.CompressionLevel = clMax;
    engine.MaxSize = kFtpVolumeSize;
    engine.RestoreFullPath = true;
    engine.RestoreMode = rmAll;
    engine.SaveFileID = true;
    engine.SetArchiveFlag = false;
    engine.BackupTitle = jobName;
    // No counter or volume events: an earlier run's handlers must not fire here.
    engine.OnCounter = nullptr;
    engine.OnNeedDisk = nullptr;
}

void AssignFtpArchiveNames(FtpFileList& list)
{
    std::set<std::string> taken;  // lower-case names
    std::vector<FtpFileRecord*> unnamed;
    for (FtpFileRecord& record : list.records) {
        // A name is kept only when it is non-empty, still fits the path and is the first claim on
        // it. Inactive records that pass these checks also reserve their names.
        const bool keeps = !record.backupFileName.empty() && IsFtpArchiveNameOf(record.backupFileName, record.fqfn) &&
                           taken.insert(asciiLowerCase(record.backupFileName)).second;
        if (!keeps && record.active)
            unnamed.push_back(&record);
    }
    for (FtpFileRecord* record : unnamed) {
        // n = 1 yields the plain name and n >= 2 the numbered ones; e.g. when "x.QBF" is taken the
        // record gets "x_2.QBF".
        for (int n = 1;; ++n) {
            std::string name = FtpArchiveName(record->fqfn, n);
            if (taken.insert(asciiLowerCase(name)).second) {
                record->backupFileName = std::move(name);
                break;
            }
        }
    }
}

FtpArchiveOutcome MakeFtpArchives(TBackupFile& engine, FtpFileList& list, const std::string& workFolder,
                                  const std::string& jobName, const FtpRunHooks& hooks)
{
    // The wait pauses through the caller's hooks in steps of kFolderWaitMs.
    WaitForFolder(workFolder, [&] { hooks.pause(kFolderWaitMs); });
    DeleteFilesInFolder(workFolder);
    hooks.status("Comprimeren...");
    SetFtpEngineSettings(engine, jobName);
    engine.SkippedList.clear();
    AssignFtpArchiveNames(list);

    FtpArchiveOutcome outcome;
    for (FtpFileRecord& record : list.records) {
        if (!record.active)
            continue;
        if (hooks.aborted()) {
            outcome.aborted = true;
            break;
        }
        // The size is taken before Backup so that a skip added while this one file is archived can
        // be told apart from earlier ones.
        const std::size_t skippedBefore = engine.SkippedList.size();
        const std::string archive = JoinPath(workFolder, record.backupFileName);
        const bool complete = engine.Backup({record.fqfn}, archive);
        // After an error the count becomes -1 and later successes count on from there; e.g. an
        // error followed by two archives leaves 1.
        if (engine.ErrorCode() != beNone)
            outcome.count = -1;
        else
            ++outcome.count;
        if (!complete || engine.ErrorCode() != beNone || engine.SkippedList.size() != skippedBefore ||
            engine.FilesDone() < 1) {
            // The file is not in a sound archive: nothing of it is sent, it
            // is not offered by a restore of this backup, and it is not
            // recorded as saved, so the next run tries it again.
            removeArchiveAndVolumes(archive);
            // The file is added only when the engine did not list it already, so it appears once
            // in the report.
            if (engine.SkippedList.size() == skippedBefore)
                engine.SkippedList.push_back(record.fqfn);  // so the report lists it
            record.active = false;
            record.now.clear();
            outcome.notSaved.push_back(record.fqfn);
        }
    }
    return outcome;
}

} // namespace ulvex
