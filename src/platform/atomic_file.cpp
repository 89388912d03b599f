#include "platform/atomic_file.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvex {

namespace {

// Sets `error` (when given) to what failed, with the reason errno holds.
void reportFailure(std::string* error, const char* what, const std::filesystem::path& file)
{
    if (error)
        *error = std::string(what) + " " + file.string() + ": " + std::strerror(errno);
}

// Flushes the folder entry of `file` so that the rename survives a crash.
// A file system that cannot sync folders is no failure.
void syncFolderOf(const std::filesystem::path& file)
{
    std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                         std::string* error, FilePermissions permissions)
{
    std::string temp = file.string() + ".XXXXXX";
    UniqueFd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) {
        reportFailure(error, "cannot create", temp);
        return false;
    }
    mode_t mode = permissions == FilePermissions::OwnerOnly ? 0600 : 0644;
    struct stat st {};
    if (permissions == FilePermissions::Kept && ::stat(file.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), content) &&
              ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        reportFailure(error, "cannot write", file);
        ::unlink(temp.c_str());
        return false;
    }
    syncFolderOf(file);
    return true;
}

} // namespace ulvex
