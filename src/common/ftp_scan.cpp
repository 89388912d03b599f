/*
 * Walks a local folder, and its subfolders when asked, and passes each file that matches the mask
 * and no ignore-list fragment to FtpFileList::recordScan. Each file goes with its full path, its
 * size in bytes and its local modification time as FtpListTimeText gives it. Subfolders are walked
 * before the folder's own files, so files deeper down are recorded first.
 */
#include "common/ftp_scan.h"

#include "common/join_path.h"
#include "platform/folder_listing.h"

#include <algorithm>
#include <sys/stat.h>

namespace ulvex {
namespace {

// Folds only A to Z; every other byte, including non-ASCII ones, compares as it is.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool containsNoCase(std::string_view text, std::string_view fragment)
{
    // An empty fragment matches nothing here, so a blank ignore-list entry excludes no file.
    if (fragment.empty())
        return false;
    return std::search(text.begin(), text.end(), fragment.begin(), fragment.end(), [](char a, char b) {
               return asciiLower(a) == asciiLower(b);
           }) != text.end();
}

void scanFolder(FtpFileList& list, const std::string& folder, const std::string& mask, bool subfolders,
                const std::vector<std::string>& ignoreList, int depth)
{
    // Links to folders are never followed, so only a pathologically deep
    // tree reaches this bound.
    constexpr int kMaxDepth = 256;
    if (subfolders && depth < kMaxDepth) {
        // Subfolders are listed with "*" whatever the mask, so the mask filters only files and
        // never stops the walk from going deeper.
        for (const FolderEntry& sub : listFolder(folder, "*", ListingKind::Folders))
            scanFolder(list, JoinPath(folder, sub.name), mask, subfolders, ignoreList, depth + 1);
    }
    for (const FolderEntry& file : listFolder(folder, mask, ListingKind::Files)) {
        const std::string path = JoinPath(folder, file.name);
        if (IgnoreListMatches(ignoreList, path))
            continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            continue;  // gone since the listing
        std::tm local{};
        localtime_r(&info.st_mtim.tv_sec, &local);
        list.recordScan(path, static_cast<std::int64_t>(info.st_size), FtpListTimeText(local));
    }
}

} // namespace

bool IgnoreListMatches(const std::vector<std::string>& ignoreList, std::string_view path)
{
    return std::any_of(ignoreList.begin(), ignoreList.end(),
                       [&](const std::string& fragment) { return containsNoCase(path, fragment); });
}

void ScanFtpSource(FtpFileList& list, const std::string& folder, const std::string& mask, bool subfolders,
                   const std::vector<std::string>& ignoreList)
{
    // Trailing slashes are dropped but a lone "/" stays: "/data//" becomes "/data", and "/" stays
    // "/".
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // An empty mask means every file.
    scanFolder(list, root, mask.empty() ? "*.*" : mask, subfolders, ignoreList, 0);
}

} // namespace ulvex
