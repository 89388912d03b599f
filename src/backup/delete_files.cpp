/*
 * Deletes each file listed directly in a folder and reports whether every deletion worked.
 */
#include "backup/delete_files.h"

#include "platform/folder_files.h"
#include "platform/join_path.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvex {

bool DeleteFilesInFolder(const std::string& folder) {
    const auto names = FileNamesInFolder(folder);
    if (!names) {
        struct stat info{};
        // A folder that cannot be listed counts as done only when stat fails with ENOENT, so it
        // does not exist.
        return ::stat(folder.c_str(), &info) != 0 && errno == ENOENT;
    }
    bool allDeleted = true;
    // The deletion comes before && so one failure never skips the files after it.
    for (const std::string& name : *names)
        allDeleted = DeleteUnlessReadOnly(JoinPath(folder, name)) && allDeleted;
    return allDeleted;
}

} // namespace ulvex
