/*
 * Restores chosen files from an FTP backup. For each chosen path it looks up the path's archive in
 * the job's file list, downloads that archive and its further volumes into the Temp folder, tests
 * it and has the backup engine restore from it. The engine's callbacks route progress to the
 * display, ask or decide whether an existing file is replaced, and put back the read-only state of
 * files that had it. FetchFtpBackupFileList fetches a backup folder's file list, so a restore
 * knows which archive holds which path.
 */
#include "backup/ftp_restore_run.h"

#include "backup/delete_files.h"
#include "backup/ftp_backup_layout.h"
#include "engine/backup_file.h"
#include "ftp/ftp_client.h"
#include "platform/ascii_case.h"
#include "platform/file_attributes.h"
#include "platform/join_path.h"
#include "platform/replace_test.h"

#include <sys/stat.h>

#include <system_error>

namespace ulvex {
namespace {

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool entryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool readOnlyRegularFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

const FtpFileRecord* recordOf(const FtpFileList& list, const std::string& path)
{
    // Paths are compared after ASCII lowercasing, so the first record whose path differs only in
    // case is the one used.
    const std::string wanted = asciiLowerCase(path);
    for (const FtpFileRecord& record : list.records)
        if (asciiLowerCase(record.fqfn) == wanted)
            return &record;
    return nullptr;
}

class FtpRestore {
public:
    FtpRestore(TBackupFile& engine, FtpClient& client, const FtpRestoreRequest& request, const FtpRunTextOf& text,
               const FtpRestoreHooks& hooks)
        : engine_(engine), client_(client), request_(request), text_(text), hooks_(hooks)
    {
    }

    FtpRestoreResult run();

private:
    bool aborted() const { return hooks_.shouldContinue && !hooks_.shouldContinue(); }
    void line(std::string text) const
    {
        if (hooks_.report.line)
            hooks_.report.line(std::move(text));
    }
    // The total allows two steps per chosen path, one after the fetch and one after the test or
    // restore; a failed fetch advances only one step.
    void step()
    {
        if (hooks_.display.overall)
            hooks_.display.overall(++steps_, 2 * static_cast<int>(request_.chosenPaths.size()));
    }
    void setUpEngine();
    bool fetchArchive(const std::string& name);
    void restoreOne(const std::string& path);
    void onRestoreFile(std::string& filename, bool& doRestore);

    TBackupFile& engine_;
    FtpClient& client_;
    const FtpRestoreRequest& request_;
    const FtpRunTextOf& text_;
    const FtpRestoreHooks& hooks_;
    FtpRestoreResult result_;
    int steps_ = 0;
    bool restoreReadOnly_ = false;
};

void FtpRestore::setUpEngine()
{
    engine_.setBackupMode(bmAll);
    engine_.CompressionLevel = clMax;
    engine_.MaxSize = 0;
    engine_.SaveFileID = true;
    engine_.SetArchiveFlag = false;
    engine_.RestoreFullPath = request_.destination.keepStructure;
    engine_.RestoreMode = restoreModeOf(request_.method);
    engine_.OnCounter = nullptr;
    engine_.OnNeedDisk = nullptr;
    engine_.OnError = nullptr;
    // Each progress call reports the file and sets go from the continue flag, cancelling the
    // engine as soon as the caller asks to stop.
    engine_.OnProgress = [this](TBackupFile& sender, const std::string& file, TPercentage percent, bool& go) {
        if (hooks_.report.fileDetail)
            hooks_.report.fileDetail(file);
        if (hooks_.display.currentFile)
            hooks_.display.currentFile(file, percent);
        go = !aborted();
        if (!go)
            sender.Cancel();
    };
    engine_.OnRestoreFile = [this](TBackupFile&, std::string& filename, DosDateTime, bool& doRestore) {
        onRestoreFile(filename, doRestore);
    };
    // When the file was read-only before, its write bits are cleared again on the freshly written
    // file's descriptor.
    engine_.OnFileRestored = [this](TBackupFile&, std::string&, int& descriptor) {
        if (restoreReadOnly_ && descriptor >= 0) {
            struct stat st {};
            if (::fstat(descriptor, &st) == 0)
                ::fchmod(descriptor, st.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
        }
    };
}

void FtpRestore::onRestoreFile(std::string& filename, bool& doRestore)
{
    // Reset for each file, so a read-only flag from the previous file does not carry over.
    restoreReadOnly_ = false;
    bool decision = true;
    if (entryExists(filename)) {
        const bool readOnly = readOnlyRegularFile(filename);
        // Without an askReplace hook the answer is No and the file is skipped; the answer Cancel
        // also stops the engine.
        if (request_.method == RestoreMethod::AskEach) {
            const ReplaceAnswer answer = hooks_.askReplace
                                             ? hooks_.askReplace(text_(113) + ": " + filename + "\n" + text_(114))
                                             : ReplaceAnswer::No;
            decision = answer == ReplaceAnswer::Yes;
            if (answer == ReplaceAnswer::Cancel)
                engine_.Cancel();
        }
        // A file that testReplaceable reports as not replaceable is skipped, counted as in use and
        // reported.
        if (decision && !testReplaceable(filename).replaceable) {
            decision = false;
            ++result_.inUse;
            line(text_(115) + " " + filename);
            if (hooks_.showInUse)
                hooks_.showInUse(text_(116) + " " + filename + "\n" + text_(117));
        }
        // The read-only attribute is removed so the engine can overwrite the file, and
        // restoreReadOnly_ makes OnFileRestored put it back afterwards.
        if (decision && doRestore && readOnly) {
            setReadOnlyAttribute(filename, false);
            restoreReadOnly_ = true;
        }
    }
    // Files that the engine had already decided not to restore are counted as skipped here too.
    if (!(decision && doRestore))
        ++result_.skipped;
    doRestore = decision && doRestore;
}

bool FtpRestore::fetchArchive(const std::string& name)
{
    client_.setTransferType(FtpTransferType::Image);
    FtpRunHooks pause;
    pause.pause(kFtpCommandPauseMs);
    if (!client_.get(name, JoinPath(request_.workFolder, name), false))
        return false;
    // Volumes are fetched from 2 upward until the first one the server does not deliver, so a
    // single-volume archive ends after one failed get.
    for (int volume = 2;; ++volume) {
        pause.pause(kFtpCommandPauseMs);
        const std::string volumeName = FtpVolumeName(name, volume);
        if (!client_.get(volumeName, JoinPath(request_.workFolder, volumeName), false))
            break;
    }
    return true;
}

void FtpRestore::restoreOne(const std::string& path)
{
    const FtpFileRecord* record = recordOf(request_.list, path);
    // A path missing from the list, or one with an unusable archive name, is skipped without
    // contacting the server.
    if (!record || !IsSafeRemoteName(record->backupFileName)) {
        ++result_.skipped;
        return;
    }
    const std::string& name = record->backupFileName;
    const std::string archive = JoinPath(request_.workFolder, name);
    if (hooks_.display.currentFile)
        hooks_.display.currentFile(path, 0);
    const bool fetched = fetchArchive(name);
    step();
    if (!fetched) {
        ++result_.skipped;
        result_.lastSucceeded = false;
        line(text_(102) + " " + text_(101) + ": " + name + " (" + client_.currentDir() + ")");
        return;
    }
    // A damaged archive is reported and nothing of it is written.
    if (!engine_.TestArchive(archive)) {
        ++result_.skipped;
        result_.lastSucceeded = false;
        line(text_(118) + " " + std::to_string(engine_.ErrorCode()) + ": " + name + " " + engine_.ErrorDetail());
        step();
        return;
    }
    // With stored paths an empty target is passed instead of the destination folder.
    const std::string target = request_.destination.storedPaths ? std::string() : request_.destination.folder;
    result_.lastSucceeded = engine_.Restore(archive, target);
    if (result_.lastSucceeded)
        ++result_.handled;
    else
        line(text_(118) + " " + std::to_string(engine_.ErrorCode()) + ": " + path);
    step();
    // The archive's place in Temp is free again for the next one.
    DeleteFilesInFolder(request_.workFolder);
}

FtpRestoreResult FtpRestore::run()
{
    setUpEngine();
    DeleteFilesInFolder(request_.workFolder);
    FtpRunHooks pause;
    // The archives are read from the backup folder inside the job folder, which are entered in
    // that order.
    client_.changeDir(request_.jobFolder);
    pause.pause(kFtpCommandPauseMs);
    client_.changeDir(request_.backupFolder);
    pause.pause(kFtpCommandPauseMs);

    for (const std::string& path : request_.chosenPaths) {
        if (aborted())
            break;
        restoreOne(path);
    }
    // The callbacks capture this object, so they are cleared before it goes away.
    engine_.OnProgress = nullptr;
    engine_.OnRestoreFile = nullptr;
    engine_.OnFileRestored = nullptr;
    DeleteFilesInFolder(request_.workFolder);

    // lastSucceeded is set by each archive that is fetched or fails, so the result line follows
    // the last one; a path skipped for having no record leaves it untouched.
    result_.resultLine = result_.lastSucceeded ? text_(98) + ", " + std::to_string(result_.handled) + " " + text_(99) + "."
                                               : text_(102) + " " + text_(101);
    if (hooks_.display.result)
        hooks_.display.result(result_.resultLine);
    line(text_(104) + " " + std::to_string(request_.filesInList));
    line(text_(105) + " " + std::to_string(request_.chosenPaths.size()));
    line(text_(106) + " " + std::to_string(result_.handled));
    line(text_(107) + " " + std::to_string(result_.skipped));
    line(text_(108) + " " + std::to_string(result_.inUse));
    line(text_(109) + " " + text_(result_.lastSucceeded ? 97 : 101));
    line(text_(110));
    return result_;
}

} // namespace

FtpRestoreResult RunFtpRestore(TBackupFile& engine, FtpClient& client, const FtpRestoreRequest& request,
                               const FtpRunTextOf& text, const FtpRestoreHooks& hooks)
{
    return FtpRestore(engine, client, request, text, hooks).run();
}

bool FetchFtpBackupFileList(FtpClient& client, const std::string& jobFolder, const std::string& backupFolder,
                            const std::string& workFolder, FtpFileList& list, const FtpRunHooks& hooks)
{
    // Names with more than one path component are refused before any command is sent.
    if (!IsSafeRemoteName(jobFolder) || !IsSafeRemoteName(backupFolder))
        return false;
    const bool inJob = static_cast<bool>(client.changeDir(jobFolder));
    hooks.pause(kFtpCommandPauseMs);
    const bool inBackup = inJob && client.changeDir(backupFolder);
    hooks.pause(kFtpCommandPauseMs);
    // The list file is named after the job folder with ".FLQ" added.
    const std::string name = jobFolder + ".FLQ";
    const std::string local = JoinPath(workFolder, name);
    client.setTransferType(FtpTransferType::Image);
    const bool fetched = inBackup && client.get(name, local, true);
    // Back to the base folder, one level for each folder entered.
    hooks.pause(kFtpCommandPauseMs);
    // Leaving only the levels that were actually entered brings the client back to where it
    // started, even when a change of folder failed.
    if (inBackup)
        client.changeDirUp();
    hooks.pause(kFtpCommandPauseMs);
    if (inJob)
        client.changeDirUp();
    if (!fetched)
        return false;
    FtpFileList read;
    // The caller's list changes only when the file was both fetched and read; any failure leaves
    // it as it was.
    if (read.load(local) != TableFileStatus::Ok)
        return false;
    list = std::move(read);
    return true;
}

} // namespace ulvex
