#include "backup/ftp_scan.h"

#include "platform/ascii_case.h"

#include "common/job_lists.h"
#include "platform/join_path.h"
#include "platform/folder_listing.h"

#include <unordered_map>
#include <sys/stat.h>

namespace ulvex {
namespace {

// The list's records by path without regard to ASCII case, so that a scan of
// many files finds each record at once. A path listed twice keeps its first
// record, as a search from the top would find it.
class RecordIndex {
public:
    explicit RecordIndex(FtpFileList& list) : list_(list)
    {
        for (std::size_t i = 0; i < list.records.size(); ++i)
            byPath_.emplace(asciiLowerCase(list.records[i].fqfn), i);
    }

    // Sets a file's size and scan time, appending a record for a new path.
    void record(const std::string& fullPath, std::int64_t size, const std::string& modified)
    {
        const auto [at, added] = byPath_.emplace(asciiLowerCase(fullPath), list_.records.size());
        if (added)
            list_.records.emplace_back();
        FtpFileRecord& r = list_.records[at->second];
        r.fqfn = fullPath;
        r.size = size;
        r.now = modified;
    }

private:
    FtpFileList& list_;
    std::unordered_map<std::string, std::size_t> byPath_;
};

void scanFolder(RecordIndex& index, const std::string& folder, const std::string& mask, bool subfolders,
                const std::vector<std::string>& ignoreList, int depth)
{
    // Links to folders are never followed, so only a pathologically deep
    // tree reaches this bound.
    constexpr int kMaxDepth = 256;
    if (subfolders && depth < kMaxDepth) {
        for (const FolderEntry& sub : listFolder(folder, "*", ListingKind::Folders))
            scanFolder(index, JoinPath(folder, sub.name), mask, subfolders, ignoreList, depth + 1);
    }
    for (const FolderEntry& file : listFolder(folder, mask, ListingKind::Files)) {
        const std::string path = JoinPath(folder, file.name);
        if (IsIgnoredPath(path, ignoreList))
            continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            continue;  // gone since the listing
        std::tm local{};
        localtime_r(&info.st_mtim.tv_sec, &local);
        index.record(path, static_cast<std::int64_t>(info.st_size), FtpListTimeText(local));
    }
}

} // namespace

void ScanFtpSource(FtpFileList& list, const std::string& folder, const std::string& mask, bool subfolders,
                   const std::vector<std::string>& ignoreList)
{
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    RecordIndex index(list);
    scanFolder(index, root, mask.empty() ? "*.*" : mask, subfolders, ignoreList, 0);
}

} // namespace ulvex
