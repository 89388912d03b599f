/*
 * Lists the entries of one folder that are not folders, reading it through a DirectoryHandle and
 * checking each entry with lstat.
 */
#include "platform/folder_files.h"

#include "platform/directory_handle.h"
#include "platform/join_path.h"

#include <sys/stat.h>

namespace ulvex {
std::optional<std::vector<std::string>> FileNamesInFolder(const std::string& folder) {
    DirectoryHandle dir(folder);
    if (!dir) return std::nullopt;

    std::vector<std::string> names;
    while (const dirent* entry = dir.next()) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info{};
        // lstat does not follow links, so a link to a folder is listed as a name while a real
        // folder is skipped; an entry removed between listing and stat is dropped.
        if (::lstat(JoinPath(folder, name).c_str(), &info) != 0) continue; // gone meanwhile
        if (S_ISDIR(info.st_mode)) continue;
        names.push_back(name);
    }
    return names;
}

} // namespace ulvex
