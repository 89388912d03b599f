#pragma once

#include "backup/ftp_file_list.h"
#include "backup/ftp_run_hooks.h"
#include "backup/ftp_slot_connect.h"

#include <string>

namespace ulvex {

class FtpClient;

// Where one job's files go: the job folder below the base folder and the
// run's backup folder inside it.
struct FtpBackupTarget {
    std::string jobFolder;
    std::string backupFolder;
};

// How the job folder is treated when it cannot be entered while the folders
// are made: the desktop program goes on where the connection stands (and
// the check of the current folder decides), the service fails at once.
enum class JobFolderRule { GoOn, Fail };

// On an open connection standing in the base folder: makes the job folder
// and the backup folder (an existing one is fine) and enters both, 100 ms
// apart. Succeeds when the backup folder was entered and the server's
// current folder (PWD) contains its name. Service report lines go to `hooks`.
bool MakeBackupFolders(FtpClient& client, const FtpBackupTarget& target, JobFolderRule rule,
                       const FtpRunHooks& hooks = {});

// Connects to a slot for an upload attempt, with the service's report
// lines ("(Re-)connecting to ...", "CHDIR to basedir: ...").
bool ReconnectToSlot(FtpClient& client, const FtpServerSlot& slot, const FtpRunHooks& hooks = {});

// On an open connection standing in the base folder: the backup folder name
// to use for a job, `wanted` unless the job folder holds a folder of that name
// already (an earlier run in the same minute); then the next free minute.
// Leaves the connection in the base folder.
std::string ChooseFreeBackupFolder(FtpClient& client, const std::string& jobFolder, const std::string& wanted,
                                   const FtpRunHooks& hooks = {});

enum class FtpUploadOutcome {
    Done,      // the work folder is empty: every file was sent
    Failed,    // five attempts in a row failed
    Aborted,   // the run's abort request ended it
};

struct FtpUploadResult {
    FtpUploadOutcome outcome = FtpUploadOutcome::Failed;
    bool reconnectFailed = false;  // some attempt could not connect (service bit 800)
    int filesSent = 0;
};

inline constexpr int kFtpUploadAttempts = 5;

// The desktop program's upload: one file per connection. Each attempt
// connects, makes the folders and sends the first file of the work folder,
// deleting it locally when sent; a sent file resets the count of failed
// attempts. "Current file:" shows the full path of the file-list record the
// archive belongs to.
FtpUploadResult UploadOneFilePerConnection(FtpClient& client, const FtpServerSlot& slot,
                                           const FtpBackupTarget& target, const std::string& workFolder,
                                           const FtpFileList& list, const FtpRunHooks& hooks = {});

// The service's upload: each attempt reconnects, makes the folders (failing
// when the job folder cannot be entered) and sends every file of the work
// folder on that one connection; a failed file does not stop the others.
FtpUploadResult UploadAllFilesPerConnection(FtpClient& client, const FtpServerSlot& slot,
                                            const FtpBackupTarget& target, const std::string& workFolder,
                                            const FtpRunHooks& hooks = {});

// Sends every file of the work folder into the current remote folder, in
// folder-listing order, deleting each one sent. True when every file was
// sent. Used by UploadAllFilesPerConnection.
bool SendAllFiles(FtpClient& client, const std::string& workFolder, const FtpRunHooks& hooks, int& filesSent);

} // namespace ulvex
