/*
 * Sends a job's prepared files from the local work folder into a backup folder on the server.
 * MakeBackupFolders creates and enters the job and backup folders from the base folder, and
 * ChooseFreeBackupFolder picks a backup folder name that no earlier run left. Both upload styles
 * share runAttempts, which lists the work folder before each attempt and stops once it is empty,
 * on abort, or after kFtpUploadAttempts failures in a row. The work folder itself records
 * progress, since each sent file is deleted from it.
 */
#include "backup/ftp_upload.h"

#include "platform/folder_files.h"
#include "backup/ftp_backup_layout.h"
#include "backup/ftp_listings.h"
#include "platform/join_path.h"
#include "ftp/ftp_client.h"

#include <functional>
#include <system_error>

namespace ulvex {
namespace {

// True only when a file was actually deleted; a missing file and an error both give false, which
// the upload code reads as an unfinished send.
bool removeLocalFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::remove(path, ec) && !ec;
}

// The files still waiting in the work folder; nothing when it cannot be listed.
std::optional<std::vector<std::string>> waitingFiles(const std::string& workFolder)
{
    return FileNamesInFolder(workFolder);
}

// A folder that cannot be listed counts as not empty, so a pass is never taken as finished without
// a listing.
bool workFolderEmpty(const std::string& workFolder)
{
    const auto files = waitingFiles(workFolder);
    return files && files->empty();
}

// One upload attempt on the files still waiting; true when it got far enough
// to give the server a fresh count of attempts.
using UploadAttempt = std::function<bool(const std::vector<std::string>& waiting, FtpUploadResult& result)>;

// Repeats attempts while the work folder holds a file, no abort is requested
// and fewer than kFtpUploadAttempts attempts in a row have failed. The
// connection is closed after every attempt. A work folder that cannot be
// listed costs an attempt.
FtpUploadResult runAttempts(FtpClient& client, const std::string& workFolder, const FtpRunHooks& hooks,
                            const UploadAttempt& attempt)
{
    FtpUploadResult result;
    int failedInRow = 0;
    // Done is checked before the abort request, so a run whose last file went out still ends as
    // Done even if an abort was asked meanwhile. With kFtpUploadAttempts at 5, the pass after five
    // failed attempts returns Failed without trying again.
    for (;;) {
        const auto files = waitingFiles(workFolder);
        if (files && files->empty()) {
            result.outcome = FtpUploadOutcome::Done;
            return result;
        }
        if (hooks.aborted()) {
            result.outcome = FtpUploadOutcome::Aborted;
            return result;
        }
        if (failedInRow >= kFtpUploadAttempts) {
            result.outcome = FtpUploadOutcome::Failed;
            return result;
        }
        // The count rises before the attempt and is reset only when the attempt reports progress;
        // a failed listing skips the attempt but still costs one.
        ++failedInRow;
        if (files && attempt(*files, result))
            failedInRow = 0;
        // Every attempt ends disconnected, whatever its result, so the next one starts from its
        // own connect step.
        client.disconnect();
    }
}

} // namespace

bool MakeBackupFolders(FtpClient& client, const FtpBackupTarget& target, JobFolderRule rule,
                       const FtpRunHooks& hooks)
{
    const std::string both = target.jobFolder + "/" + target.backupFolder;
    hooks.debug("Must Mk/CD dir " + both);
    if (!client.connected()) {
        hooks.important("Could not Mk/CD dir " + both + ", connection lost?");
        return false;
    }

    hooks.pause(kFtpCommandPauseMs);
    hooks.debug("CreateDIR " + target.jobFolder);
    // A failed MKD is only logged, because the folder may already exist; the following CWD
    // decides.
    if (!client.makeDir(target.jobFolder))
        hooks.debug("Could NOT Create, maybe exists, thats ok");

    hooks.pause(kFtpCommandPauseMs);
    hooks.debug("Change to DIR " + target.jobFolder);
    bool inBackupFolder = false;
    const bool inJobFolder = static_cast<bool>(client.changeDir(target.jobFolder));
    if (!inJobFolder && rule == JobFolderRule::Fail)
        hooks.important("Could NOT Change to DIR, maybe not existing, Fail");

    // Under GoOn, when the job folder is refused, the backup folder is made and entered wherever
    // the connection stands. Under Fail these steps are skipped, so inBackupFolder stays false and
    // the call fails.
    if (inJobFolder || rule == JobFolderRule::GoOn) {
        hooks.pause(kFtpCommandPauseMs);
        hooks.debug("CreateDIR " + target.backupFolder);
        if (!client.makeDir(target.backupFolder))
            hooks.debug("Could not CreateDIR, maybe exists??? Should not!");

        hooks.pause(kFtpCommandPauseMs);
        hooks.debug("Change to DIR " + target.backupFolder);
        inBackupFolder = static_cast<bool>(client.changeDir(target.backupFolder));
        if (!inBackupFolder)
            hooks.important("Could NOT Change to DIR " + target.backupFolder);
    }

    hooks.pause(kFtpCommandPauseMs);
    hooks.debug("Get CurrentDIR ");
    std::string current;
    const bool known = static_cast<bool>(client.printWorkingDir(current));
    if (!known)
        hooks.important("Could NOT Get CurrentDIR ");

    // All three must hold: the CWD into the backup folder succeeded, PWD answered, and its text
    // contains the backup folder name anywhere, e.g. "run" inside "/base/job/run".
    if (inBackupFolder && known && current.find(target.backupFolder) != std::string::npos)
        return true;
    hooks.important("NOT in right DIRECTORY, name? rights");
    return false;
}

bool ReconnectToSlot(FtpClient& client, const FtpServerSlot& slot, const FtpRunHooks& hooks)
{
    hooks.debug("(Re-)connecting to " + slot.name);
    const SlotConnectResult result = ConnectToSlot(client, slot);
    // Only the stage is used; the client's message is dropped, and a bad port is reported the same
    // way as an unreachable server.
    switch (result.stage) {
    case SlotConnectStage::Connected:
        hooks.debug("CHDIR to basedir: " + slot.baseDir);
        return true;
    case SlotConnectStage::BaseDirRefused:
        hooks.debug("CHDIR to basedir: " + slot.baseDir);
        hooks.debug("Could not CHDIR to basedir: " + slot.baseDir);
        return false;
    case SlotConnectStage::BadPort:
    case SlotConnectStage::NoConnection:
        break;
    }
    hooks.debug("Could not reconnect to basedir: " + slot.baseDir);
    return false;
}

std::string ChooseFreeBackupFolder(FtpClient& client, const std::string& jobFolder, const std::string& wanted,
                                   const FtpRunHooks& hooks)
{
    if (!client.changeDir(jobFolder))
        return wanted;  // no job folder yet, so no earlier backup folder either
    std::vector<std::string> existing;
    const bool listed = ListFolders(client, "", existing, hooks);
    // Going up one level after entering the job folder returns the connection to where it stood,
    // whether or not the listing worked.
    client.changeDirUp();
    // A job folder that cannot be listed falls back to `wanted` instead of failing the run.
    return listed ? FreeFtpBackupFolderName(wanted, existing) : wanted;
}

FtpUploadResult UploadOneFilePerConnection(FtpClient& client, const FtpServerSlot& slot,
                                           const FtpBackupTarget& target, const std::string& workFolder,
                                           const FtpFileList& list, const FtpRunHooks& hooks)
{
    return runAttempts(client, workFolder, hooks, [&](const std::vector<std::string>& waiting, FtpUploadResult& result) {
        // Each file gets its own connection. A failed connect stays recorded in the result even if
        // later attempts succeed.
        if (!ConnectToSlot(client, slot)) {
            result.reconnectFailed = true;
            return false;
        }
        if (!MakeBackupFolders(client, target, JobFolderRule::GoOn, hooks))
            return false;
        // `waiting` is never empty here, because runAttempts returns Done on an empty listing
        // before it calls the attempt.
        const std::string& name = waiting.front();
        // The record is looked up only for the display; when no record matches, the archive name
        // itself is shown.
        const FtpFileRecord* record = list.findByArchive(name);
        hooks.currentFile(record ? record->fqfn : name);
        // Image (binary) type is set before every put so that archives are sent byte for byte.
        client.setTransferType(FtpTransferType::Image);
        const std::string local = JoinPath(workFolder, name);
        // A file that cannot be deleted after sending would be sent
        // forever; it counts as a failed attempt instead.
        if (!client.put(local, name) || !removeLocalFile(local))
            return false;
        ++result.filesSent;
        return true;
    });
}

bool SendAllFiles(FtpClient& client, const std::string& workFolder, const FtpRunHooks& hooks, int& filesSent)
{
    hooks.debug("Starting filetransfer ");
    // A work folder that cannot be listed fails the pass before anything is sent.
    const auto files = waitingFiles(workFolder);
    if (!files)
        return false;
    const std::size_t total = files->size();
    hooks.debug("Filelist contains " + std::to_string(total) + " files");
    bool allSent = true;
    // A file that fails to send stays in the work folder for a later attempt, and the loop goes on
    // with the rest. For example, with 3 files where the second fails, two are sent and the result
    // is false.
    for (std::size_t i = 0; i < total; ++i) {
        const std::string& name = (*files)[i];
        const std::string path = JoinPath(workFolder, name);
        hooks.debug("Sending file " + std::to_string(i + 1) + "/" + std::to_string(total) + " " + path);
        client.setTransferType(FtpTransferType::Image);
        if (!client.put(path, name)) {
            hooks.important("Error Sending file " + path);
            allSent = false;
            continue;
        }
        ++filesSent;
        hooks.debug("Delete file " + path);
        // A failed delete is only logged and does not make the pass false; the caller's emptiness
        // check afterwards catches the leftover file.
        if (!removeLocalFile(path))
            hooks.important("Could not delete file " + path);
    }
    return allSent;
}

FtpUploadResult UploadAllFilesPerConnection(FtpClient& client, const FtpServerSlot& slot,
                                            const FtpBackupTarget& target, const std::string& workFolder,
                                            const FtpRunHooks& hooks)
{
    return runAttempts(client, workFolder, hooks, [&](const std::vector<std::string>&, FtpUploadResult& result) {
        if (!ReconnectToSlot(client, slot, hooks)) {
            result.reconnectFailed = true;
            return false;
        }
        // Files that were sent but could not be deleted would be sent again
        // and again; such a pass does not reset the count.
        return MakeBackupFolders(client, target, JobFolderRule::Fail, hooks) &&
               SendAllFiles(client, workFolder, hooks, result.filesSent) && workFolderEmpty(workFolder);
    });
}

} // namespace ulvex
