#pragma once

// The desktop program's settings file "ulvexbackup.cfg": every option as a
// plain value, read with the first-start and missing-key values, written
// back with the Mail section erased and rewritten. No widget reads the file;
// the window edits a DesktopSettings and hands it back to SaveAllSettings.

#include "common/file_names.h"
#include "common/ftp_server_slot.h"
#include "common/job_lists.h"
#include "common/service_config.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// Internet access choice ([internet] toegang).
enum InternetAccess : int { iaNone = 0, iaDirect = 1, iaProxy = 2 };

// Every key of the settings file. The member defaults are the values for a
// file that exists but lacks the key (see FirstStartSettings for a missing
// file).
struct DesktopSettings {
    // [Gui]
    std::string language = "Nederlands";            // Taal

    // [General]
    bool detailsVisible = false;                    // DetailsVisible
    bool debugMode = false;                         // Debugmode
    bool systemAccount = true;                      // System
    std::string serviceAccount;                     // serviceaccount, scrambled in the file
    std::string servicePassword;                    // servicepassword, protected in the file

    // [internet]
    int internetAccess = iaDirect;                  // toegang: 0 none, 1 direct, 2 proxy
    std::string proxyServer;                        // proxyserver ("host:port")
    std::string proxyUserId;                        // UserID
    std::string proxyPassword;                      // Password, protected in the file
    std::string updateUrl;                          // UpdateURL: address of the update manifest

    // [Immediate]
    std::string imTargetDir;                        // TargetDir
    int imEvery = 5;                                // every, minutes (2 to 1000)
    int imRemove = 1440;                            // remove, minutes (10 to 10000)

    // [Reports]
    bool createReports = true;                      // create
    bool fileDetails = false;                       // filedetails
    bool saveReports = true;                        // savereports
    std::string reportFolder;                       // savedir; empty: the data folder's Reports
    int reportRemoveDays = 12;                      // removedays (1 to 1000)

    // [Backups]
    int diskMaxAge = 8;                             // MaxTijd, days (0 to 1000)
    int diskMinKeep = 6;                            // MinKeep (0 to 365)
    int shutdownDelay = 60;                         // SDDelay, seconds (5 to 999999)

    // [Doel]
    std::string defaultTarget;                      // DefaultDir, trimmed

    // [FullDiskBackup]
    std::string runBefore;                          // RunBefore, trimmed
    std::string runAfter;                           // RunAfter, trimmed

    // [FTP]
    int ftpMaxAge = 10;                             // MaxTijd (0 to 1000)
    int ftpMinKeep = 10;                            // MinKeep (0 to 365)

    // [FTP-1] ... [FTP-5]: Naam, Host, UserID, Password (protected), Port,
    // BaseDir, Passive, CanBeUsed; texts at most 100 characters.
    FtpServerSlots ftpServers;

    // [Mail]
    bool sendMail = false;                          // Verzenden
    std::string smtpServer;                         // SMTP
    std::string mailFrom;                           // From
    std::string subject;                            // Subject
    std::vector<std::string> recipients;            // To, To_1, To_2, ...

    // [Service]
    bool installService = false;                    // install
};

// The values in effect when the settings file does not exist.
DesktopSettings FirstStartSettings();

// Ranges of the numeric settings, as the settings page enforces them.
struct SettingRange {
    int min;
    int max;
};
inline constexpr SettingRange kImEveryRange{2, 1000};
inline constexpr SettingRange kImRemoveRange{10, 10000};
inline constexpr SettingRange kReportRemoveRange{1, 1000};
inline constexpr SettingRange kMaxAgeRange{0, 1000};
inline constexpr SettingRange kMinKeepRange{0, 365};
inline constexpr SettingRange kShutdownDelayRange{5, 999999};

struct DesktopSettingsLoad {
    DesktopSettings settings;
    bool firstStart = false; // the file did not exist
    bool ok = true;          // false: the file exists but could not be read (defaults used)
    std::string error;
};

// Reads names.settingsFile. Missing file: FirstStartSettings and firstStart.
// Missing section or key: the member default. An empty report folder becomes
// names.reportFolder. Recipients: "To" and every "To_i" (i = 1, 2, ...) up to
// the first missing one, each kept only when not blank after trimming.
DesktopSettingsLoad LoadDesktopSettings(const TFenP& names);

// Writes every key into names.settingsFile, keeping other sections and keys
// of an existing file; the Mail section is erased and written anew. Folder
// and program fields are trimmed. False (and `error`) when the file could not
// be written or a password could not be protected.
bool SaveDesktopSettings(const TFenP& names, const DesktopSettings& settings,
                         std::string* error = nullptr);

// The service configuration made from the settings, the lists and the
// language texts (text n at index n).
ServiceConfig MakeServiceConfig(const TFenP& names, const DesktopSettings& settings,
                                const JobLists& lists, std::span<const std::string> languageTexts);

// Grids whose column widths the window keeps, named as the per-user store
// names them.
enum class SettingsGrid { Disk, Ftp, ImFolders, ImQueue, ImRestore, Schedule };
std::string_view GridStoreName(SettingsGrid grid); // "BDGrid", "FTPGrid", ...

// The save-settings operation: Disk.csv, FTP.csv, IB.csv, IBFiles.csv,
// schedule.csv, then the service configuration, then Ignorelist.txt and
// Notes.txt, then the settings file. `afterTable` (when given) is called
// where each grid's column widths belong: after its table file (ImRestore
// after ImQueue, Schedule after the service configuration), so the window
// writes them in the same order. Every step is tried even when one fails;
// false (and the first `error`) when any failed.
bool SaveAllSettings(const TFenP& names, const DesktopSettings& settings, const JobLists& lists,
                     std::span<const std::string> languageTexts,
                     const std::function<void(SettingsGrid)>& afterTable = {},
                     std::string* error = nullptr);

} // namespace ulvex
