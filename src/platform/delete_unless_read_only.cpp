#include "platform/delete_unless_read_only.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ulvex {

bool DeleteUnlessReadOnly(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return false;
    // A symbolic link has no write bits of its own; only real files can be
    // read-only.
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return false;
    return ::unlink(path.c_str()) == 0;
}

} // namespace ulvex
