#pragma once

// The restore of chosen files from one FTP backup folder: each chosen file's
// archive (and its volumes) is fetched into the Temp folder, tested, and
// restored with the archive engine; Temp is left empty. Qt-free; runs on any
// thread on a connection that stands in the slot's base folder, and reaches
// the window through its display, report and question hooks.

#include "backup/archive_restore_run.h"
#include "backup/ftp_backup_run.h"
#include "backup/ftp_file_list.h"

#include <string>
#include <vector>

namespace ulvex {

class FtpClient;
class TBackupFile;

struct FtpRestoreRequest {
    std::string jobFolder;
    std::string backupFolder;
    std::string workFolder;                 // the desktop program's Temp folder
    FtpFileList list;                       // the backup folder's own file list
    std::vector<std::string> chosenPaths;   // full paths of the ticked files, in tree order
    int filesInList = 0;                    // files the dialog offered
    RestoreMethod method = RestoreMethod::Always;
    RestoreDestination destination;
};

struct FtpRestoreResult {
    bool lastSucceeded = false;
    int handled = 0;    // archives restored
    int skipped = 0;    // files not restored (answered No, not replaceable, not fetched, damaged)
    int inUse = 0;      // targets that could not be replaced
    std::string resultLine;
};

struct FtpRestoreHooks {
    FtpRunDisplay display;
    FtpRunReport report;
    std::function<bool()> shouldContinue;
    std::function<ReplaceAnswer(const std::string& question)> askReplace;
    // A target in use: shown to the user (unless silent).
    std::function<void(const std::string& message)> showInUse;
};

FtpRestoreResult RunFtpRestore(TBackupFile& engine, FtpClient& client, const FtpRestoreRequest& request,
                               const FtpRunTextOf& text, const FtpRestoreHooks& hooks);

// On an open connection standing in the base folder: fetches the file list
// of `jobFolder`/`backupFolder` into `workFolder` and reads it into `list`,
// then returns to the base folder. False (and `list` untouched) on failure.
bool FetchFtpBackupFileList(FtpClient& client, const std::string& jobFolder, const std::string& backupFolder,
                            const std::string& workFolder, FtpFileList& list, const FtpRunHooks& hooks = {});

} // namespace ulvex
