#pragma once

// The full names of every file and folder the two programs share, computed
// once at start by InitFileNames and read-only afterwards.

#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// A file of an older installation and where it moves to.
struct LegacyFileMove {
    std::string from;
    std::string to;
};

struct TFenP {
    std::string dataFolder;       // the data folder, no trailing "/"
    std::string settingsFile;     // ulvexbackup.cfg: desktop settings
    std::string serviceConfig;    // ulvexbackupservice.cfg
    std::string diskJobsFile;     // Disk.csv
    std::string ftpJobsFile;      // FTP.csv
    std::string imFoldersFile;    // IB.csv
    std::string imQueueFile;      // IBFiles.csv
    std::string scheduleFile;     // schedule.csv
    std::string notesFile;        // Notes.txt
    std::string ignoreListFile;   // Ignorelist.txt
    std::string languageFile;     // ulvexbackup.lan
    std::string helpFile;         // ulvexbackuphelp.rtf (English)
    std::string helpFileDutch;    // ulvexbackuphelp_NL.rtf
    std::string reportFolder;     // Reports
    std::string tempFolder;       // Temp

    // Depend on the program path; empty when InitFileNames got none.
    std::string serviceProgram;        // UlvexBackupService beside the program
    std::vector<LegacyFileMove> legacy; // in the order they are moved
};

// Failure bits of InitFileNames.
inline constexpr int kDataFolderFailed = 1;
inline constexpr int kTempFolderFailed = 2;
inline constexpr int kReportFolderFailed = 4;

// The folder of the legacy settings file (the Windows folder of old).
inline constexpr std::string_view kLegacySettingsFolder = "/etc";

// Fills `names` from the data folder (see platform/data_folder.h) and the
// given program path, and creates the data folder, "Temp" and "Reports".
// Returns the bits of the folders that could not be created; 0 when all
// three exist. Never throws.
int InitFileNames(TFenP& names, std::string_view programPath);

} // namespace ulvex
