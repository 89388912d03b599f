// The selection step of Backup: which files an archive will hold, in order.
#include "engine/backup_file.h"

#include "engine/subfolder_mark.h"
#include "platform/archive_flag_store.h"
#include "platform/ascii_case.h"
#include "platform/file_attributes.h"
#include "platform/folder_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace ulvex {

struct TBackupFile::ScanState {
    int dirCount = 0;
    int fileCount = 0;
    std::string lastVisited;
    std::string archiveName;         // as the caller gave it
    std::string expandedArchiveName; // made absolute, so a relative name is also kept out
    std::vector<std::string> excludeUpper;
    // Folders the scan is inside (device, inode): a link back to one of them
    // is not entered again, so links cannot make the scan loop.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> openFolders;
    // Links to folders already named, so that overlapping entries name each once.
    std::unordered_set<std::string> namedFolderLinks;
};

namespace {

bool isExcluded(const std::string& path, const std::vector<std::string>& excludeUpper)
{
    const std::string upper = asciiUpperCase(path);
    for (const std::string& fragment : excludeUpper)
        if (upper.find(fragment) != std::string::npos)
            return true;
    return false;
}

} // namespace

void TBackupFile::selectFiles(const std::vector<std::string>& fileList, const std::string& archiveName,
                              std::vector<std::string>& work)
{
    ScanState scan;
    scan.archiveName = archiveName;
    if (archiveName != StreamName)
        scan.expandedArchiveName = expandFileName(archiveName);
    for (const std::string& fragment : ExcludeList)
        if (!fragment.empty()) // an empty fragment would exclude everything
            scan.excludeUpper.push_back(asciiUpperCase(fragment));

    // Every lookup of the scan in one read transaction of the store.
    const bool reading = backupMode_ == bmIncremental && flagStore_ && flagStore_->beginReading();
    EntriesMatchingNothing.clear();
    for (const std::string& entry : fileList) {
        if (!continue_.load())
            break;
        if (fileExists(entry)) {
            work.push_back(entry);
            continue;
        }
        std::string mask;
        const bool subfolders = splitSubfolderMark(entry, mask);
        const int filesBefore = scan.fileCount;
        scanMask(mask, subfolders, work, scan);
        if (scan.fileCount == filesBefore && continue_.load())
            EntriesMatchingNothing.push_back(entry);
    }
    if (reading)
        flagStore_->endReading();
    raiseCounter(scan.dirCount, scan.fileCount, "-1");
}

void TBackupFile::scanMask(const std::string& mask, bool subfolders, std::vector<std::string>& work,
                           ScanState& scan)
{
    raiseCounter(scan.dirCount, scan.fileCount, scan.lastVisited);

    const auto slash = mask.rfind('/');
    const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
    std::string folder = expandFileName(slash == std::string::npos ? "./" : mask.substr(0, slash + 1));
    if (folder.empty() || folder.back() != '/')
        folder += '/';

    // One pass over the folder; the state of each file is read there only
    // when an incremental run must compare it with the store.
    const bool compareWithStore = backupMode_ == bmIncremental && flagStore_;
    const FolderScan listing = scanFolder(folder, pattern, compareWithStore);
    if (subfolders) {
        struct stat st{};
        const bool known = ::stat(folder.c_str(), &st) == 0;
        if (known)
            scan.openFolders.emplace_back(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
        for (const FolderEntry& sub : listing.folders) {
            if (!continue_.load())
                break;
            if (std::find(scan.openFolders.begin(), scan.openFolders.end(), std::make_pair(sub.device, sub.inode)) !=
                scan.openFolders.end())
                continue;
            const std::string subMask = folder + sub.name + "/" + pattern;
            ++scan.dirCount;
            scan.lastVisited = subMask;
            scanMask(subMask, true, work, scan);
        }
        if (known)
            scan.openFolders.pop_back();
        // A link to a folder is never entered: it could lead anywhere, up to
        // the root of the file system, and would store linked trees twice.
        for (const std::string& link : listing.folderLinks) {
            const std::string path = folder + link;
            if (!isExcluded(path + "/", scan.excludeUpper) && scan.namedFolderLinks.insert(path).second)
                SkippedList.push_back(FolderLinkNotFollowed + path);
        }
    }

    for (const ScannedFile& file : listing.files) {
        if (!continue_.load())
            break;
        ++scan.fileCount;
        std::string path = folder + file.name;
        scan.lastVisited = path;
        if (path == scan.archiveName || path == scan.expandedArchiveName)
            continue;
        if (isExcluded(path, scan.excludeUpper))
            continue;
        // A file gone since the listing has no state and counts as changed.
        if (compareWithStore && file.state && !flagStore_->isArchiveSet(path, *file.state))
            continue;
        work.push_back(std::move(path));
    }
}

} // namespace ulvex
