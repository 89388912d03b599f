#pragma once

#include "backup/ftp_run_hooks.h"

#include <ctime>
#include <string>
#include <vector>

namespace ulvex {

class FtpClient;

// The backup folders of one kind to remove. Candidates are the names whose
// first character is `prefix`, in ascending order; the newest minKeep + 1
// always stay (the folder the run just wrote is one of them); of the others,
// those not later than `prefix`, "_" and `now` less maxDays days (as
// "yyyymmdd_hh_nn") go. A negative minKeep counts as 0.
std::vector<std::string> SelectOldBackups(char prefix, std::vector<std::string> folderNames, int minKeep,
                                          int maxDays, const std::tm& now);

struct OldBackupRemoval {
    bool ok = false;   // both passes completed
    int removed = 0;   // folders removed, both passes together
};

// On an open connection standing in a job folder: removes the old full
// backup folders, then the old incremental ones, each by SelectOldBackups.
// A folder goes by entering it, deleting each of its files, leaving it and
// removing it. The first failure ends the work; folders removed stay
// removed. The service's report lines go to `hooks`.
OldBackupRemoval RemoveOldFtpBackups(FtpClient& client, int minKeep, int maxDays, const std::tm& now,
                                  const FtpRunHooks& hooks = {});

} // namespace ulvex
