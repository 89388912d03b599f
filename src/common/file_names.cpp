#include "common/file_names.h"

#include "platform/data_folder.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace ulvex {

namespace {

bool createFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

// The program path without the extension of its file name ("/opt/u/prog.x"
// gives "/opt/u/prog"; a dot in a folder name is no extension).
std::string withoutExtension(std::string_view programPath)
{
    std::size_t slash = programPath.rfind('/');
    std::size_t dot = programPath.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ||
        dot == (slash == std::string_view::npos ? 0 : slash + 1))
        return std::string(programPath);
    return std::string(programPath.substr(0, dot));
}

std::string folderOf(std::string_view programPath)
{
    std::size_t slash = programPath.rfind('/');
    return slash == std::string_view::npos ? std::string()
                                           : std::string(programPath.substr(0, slash + 1));
}

void fillDataNames(TFenP& names)
{
    const std::string& d = names.dataFolder;
    names.settingsFile = d + "/ulvexbackup.cfg";
    names.serviceConfig = d + "/ulvexbackupservice.cfg";
    names.diskJobsFile = d + "/Disk.csv";
    names.ftpJobsFile = d + "/FTP.csv";
    names.imFoldersFile = d + "/IB.csv";
    names.imQueueFile = d + "/IBFiles.csv";
    names.scheduleFile = d + "/schedule.csv";
    names.notesFile = d + "/Notes.txt";
    names.ignoreListFile = d + "/Ignorelist.txt";
    names.languageFile = d + "/ulvexbackup.lan";
    names.helpFile = d + "/ulvexbackuphelp.rtf";
    names.helpFileDutch = d + "/ulvexbackuphelp_NL.rtf";
    names.reportFolder = d + "/Reports";
    names.tempFolder = d + "/Temp";
}

void fillProgramNames(TFenP& names, std::string_view programPath)
{
    names.serviceProgram.clear();
    names.legacy.clear();
    if (programPath.empty())
        return;
    names.serviceProgram = folderOf(programPath) + "UlvexBackupService";
    const std::string base = withoutExtension(programPath);
    names.legacy = {
        {std::string(kLegacySettingsFolder) + "/ulvexbackup.ini", names.settingsFile},
        {base + "IB.csv", names.imFoldersFile},
        {base + "IBFiles.csv", names.imQueueFile},
        {base + ".sch", names.scheduleFile},
        {base + ".csv", names.diskJobsFile},
        {base + "FTP.csv", names.ftpJobsFile},
        {base + ".not", names.notesFile},
        {base + ".ign", names.ignoreListFile},
        // The language file and the help documents are not moved: beside the
        // programs, "ulvexbackup.lan" and "ulvexbackuphelp*.rtf" are the shipped
        // copies, which are installed into the data folder when missing there.
        // Moving them would delete the installation's files, or, where that
        // folder is read-only, overwrite the user's copies at every start.
    };
}

} // namespace

int InitFileNames(TFenP& names, std::string_view programPath)
{
    int failed = 0;
    try {
        names.dataFolder = dataFolderPath();
        if (!createFolder(names.dataFolder))
            failed |= kDataFolderFailed;
        fillDataNames(names);
        fillProgramNames(names, programPath);
        if (!createFolder(names.tempFolder))
            failed |= kTempFolderFailed;
        if (!createFolder(names.reportFolder))
            failed |= kReportFolderFailed;
    } catch (...) {
        // Out of memory while building names: report every folder as failed.
        failed = kDataFolderFailed | kTempFolderFailed | kReportFolderFailed;
    }
    return failed;
}

} // namespace ulvex
