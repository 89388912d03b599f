/*
 * Chooses and deletes old backup folders on an FTP server. SelectOldBackups works on folder names
 * only: it sorts them, sets aside the newest ones to keep, and returns the rest that are older
 * than the age limit. RemoveOldFtpBackups runs a full-backup pass with prefix 'F' and then an
 * incremental pass with prefix 'I'. Each pass lists the folders, selects the old ones, then
 * empties and removes each chosen folder.
 */
#include "backup/ftp_old_backups.h"

#include "backup/ftp_listings.h"
#include "common/time_stamp.h"
#include "ftp/ftp_client.h"

#include <algorithm>
#include <chrono>

namespace ulvex {
namespace {

// Caps maxDays so that subtracting the days stays within what the date arithmetic can hold.
constexpr int kLongestAgeDays = 100000;

// The texts of one pass in the service's report.
struct PassTexts {
    char prefix;
    const char* noneToDelete;
    const char* toDelete;
    const char* up;
    const char* removing;
    bool pauseBeforeSteps;  // the incremental pass waits before entering and deleting
};

constexpr PassTexts kFullPass{'F', "No Full Backups to delete", "Old Full Backups to delete: ", "CHDIR up",
                              "Removing dir ", false};
constexpr PassTexts kIncrementalPass{'I', "No Incr. Backups to delete", "Old Incr Backups to delete: ", "CHDIR UP",
                                     "Removing DIR ", true};

bool removeFolder(FtpClient& client, const std::string& folder, const PassTexts& pass, const FtpRunHooks& hooks)
{
    if (pass.pauseBeforeSteps)
        hooks.pause(kFtpCommandPauseMs);
    hooks.debug("CHDIR " + folder);
    // On any failure from here on the client stays where it stopped, which may be inside the
    // folder.
    if (!client.changeDir(folder)) {
        hooks.important("Cannot CHDIR to " + folder);
        return false;
    }
    std::vector<std::string> files;
    if (!ListFiles(client, files)) {
        hooks.debug("Cannot get filelist from " + folder);
        return false;
    }
    for (const std::string& file : files) {
        if (pass.pauseBeforeSteps)
            hooks.pause(kFtpCommandPauseMs);
        hooks.debug("Deleting file " + file);
        if (!client.deleteFile(file)) {
            hooks.important("Cannot delete file " + file);
            return false;
        }
    }
    hooks.debug(pass.up);
    if (!client.changeDirUp()) {
        hooks.important("Cannot CHDIR to ..");
        return false;
    }
    hooks.debug(pass.removing + folder);
    if (!client.removeDir(folder)) {
        hooks.important("Cannot Remove dir " + folder);
        return false;
    }
    return true;
}

bool runPass(FtpClient& client, const PassTexts& pass, int minKeep, int maxDays, const std::tm& now,
             const FtpRunHooks& hooks, int& removed)
{
    std::vector<std::string> folders;
    if (!ListFolders(client, std::string(1, pass.prefix), folders, hooks)) {
        hooks.debug(std::string("Cannot get dirlist ") + pass.prefix);
        return false;
    }
    // The listing has already filtered by prefix; SelectOldBackups filters again and sorts.
    const std::vector<std::string> old = SelectOldBackups(pass.prefix, std::move(folders), minKeep, maxDays, now);
    if (old.empty()) {
        hooks.debug(pass.noneToDelete);
        return true;
    }
    hooks.debug(pass.toDelete + std::to_string(old.size()));
    for (const std::string& folder : old) {
        if (!removeFolder(client, folder, pass, hooks))
            return false;
        ++removed;
    }
    return true;
}

} // namespace

std::vector<std::string> SelectOldBackups(char prefix, std::vector<std::string> folderNames, int minKeep,
                                          int maxDays, const std::tm& now)
{
    std::erase_if(folderNames, [prefix](const std::string& name) { return name.empty() || name.front() != prefix; });
    std::sort(folderNames.begin(), folderNames.end());

    // Example: minKeep 2 keeps the last three names in sorted order; with five names the first two
    // become candidates, and with three or fewer names nothing goes.
    const std::size_t keep = static_cast<std::size_t>(std::max(minKeep, 0)) + 1;
    if (folderNames.size() <= keep)
        return {};
    folderNames.resize(folderNames.size() - keep);

    // A negative age keeps everything; a huge one is cut to what the date
    // arithmetic can hold.
    if (maxDays < 0)
        return {};
    const std::tm limitTime = ShiftLocalTime(now, -std::chrono::hours(24) * std::min(maxDays, kLongestAgeDays));
    // The limit is built in the folder name format, the prefix and "_" followed by
    // "yyyymmdd_hh_nn", so a plain text comparison orders names by their time.
    const std::string limit = std::string(1, prefix) + "_" + FormatLocalTime(limitTime, "%Y%m%d_%H_%M");
    // Names later than the limit are too young and stay; a name equal to the limit is removed.
    std::erase_if(folderNames, [&limit](const std::string& name) { return name > limit; });
    return folderNames;
}

OldBackupRemoval RemoveOldFtpBackups(FtpClient& client, int minKeep, int maxDays, const std::tm& now,
                                  const FtpRunHooks& hooks)
{
    hooks.debug("Start remove old backups");
    OldBackupRemoval result;
    // The incremental pass runs only when the full pass succeeded, and the count includes folders
    // removed before a failure.
    result.ok = runPass(client, kFullPass, minKeep, maxDays, now, hooks, result.removed) &&
                runPass(client, kIncrementalPass, minKeep, maxDays, now, hooks, result.removed);
    return result;
}

} // namespace ulvex
