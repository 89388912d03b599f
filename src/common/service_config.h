#pragma once

// The service configuration file: everything the service needs, written by
// the desktop program from its settings and lists (WriteServiceConfig) and
// read once by the service when it starts (LoadConfiguration).

#include "common/file_names.h"
#include "common/ftp_server_slot.h"
#include "common/language.h"
#include "common/table.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace ulvex {

inline constexpr std::size_t kFtpServerSlots = kFtpSlotCount;
// Longest FTP server text the service keeps; longer ones are cut.
inline constexpr std::size_t kMaxServerTextLength = 100;
// Recipients the service reads: "To" and "To_1" to "To_5".
inline constexpr std::size_t kMaxServiceRecipients = 6;

// Every value of the file. The defaults are those the service uses for a
// missing file, section or key.
struct ServiceConfig {
    // General
    std::string dataPath;          // read side: "path", with a trailing "/"
    std::string programVersion = "??";
    std::string computerName;      // written only
    bool debugMode = false;
    bool systemAccount = true;     // written only
    std::string serviceAccount;    // plain; written scrambled, not read
    std::string servicePassword;   // plain; written protected, not read

    // Schedule: the code of each schedule line, in table order.
    std::vector<std::string> scheduleCodes;

    // DiskBackup
    std::string defaultTarget;
    std::string runBefore;
    std::string runAfter;
    int diskRemoveAfter = 2;
    int diskMinKeep = 2;
    int shutdownDelay = 5;
    Table diskJobs; // row 0: column captions; 7 columns

    // FTP
    FtpServerSlots ftpServers;
    int ftpRemoveAfter = 2;
    int ftpMinKeep = 2;
    Table ftpJobs; // 6 columns

    // ImBackup
    std::string imTarget;
    int imEvery = 2;
    int imRemove = 2;
    Table imFolders; // 4 columns

    // Internet
    int internetAccess = 0;
    std::string proxyServer;
    std::string proxyUserId;
    std::string proxyPassword; // plain; protected in the file

    // Misc
    std::string language = "Nederlands";

    // Reports
    bool createReports = true;
    bool fileDetails = false;
    bool saveReports = true;
    std::string reportPath; // read side default: the data folder's "Reports"
    int reportRemove = 10;
    bool sendMail = false;
    std::string smtpServer;
    std::string mailFrom;
    std::vector<std::string> recipients; // written all; read: at most six, not blank
    std::string subject;

    // Ignore
    std::vector<std::string> ignoreList;

    // Language: text n at index n.
    std::vector<std::string> languageTexts;
};

// Writes the file names.serviceConfig from `config`, updating an existing
// file in place (untouched sections and keys stay). "path" is the data
// folder with a trailing "/"; the service account name is scrambled
// (ScrambleText) and passwords are stored protected. False (and
// `error`) when the file could not be written or a password could not be
// protected (that password is then written empty).
bool WriteServiceConfig(const TFenP& names, const ServiceConfig& config,
                        std::string* error = nullptr);

// Reads the file names.serviceConfig the way the service does: every value
// missing or not a whole number gets its default, counts are bounded by the
// keys the section holds, server texts are cut to 100 characters, at most
// six recipients, passwords unprotected (a plain older value is kept as it
// is), and the language table holds every number up to at least 382 (a
// missing text is "// missing text N //"). A file that exists but cannot
// be read also gives the defaults; `error` (when given) then tells why.
ServiceConfig LoadConfiguration(const TFenP& names, std::string* error = nullptr);

} // namespace ulvex
