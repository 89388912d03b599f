#include "engine/restore_target.h"

#include "engine/archive_format.h"
#include "platform/file_attributes.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace ulvex {

namespace {

std::string relativePart(const std::string& storedName, bool fullPath)
{
    if (!fullPath)
        return fileNamePart(storedName);
    return (!storedName.empty() && storedName.front() == '/') ? storedName.substr(1) : storedName;
}

// An open folder, closed when the walk moves on or ends.
class OpenFolder {
public:
    explicit OpenFolder(int fd) : fd_(fd) {}
    ~OpenFolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int get() const { return fd_; }
    void replace(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string errnoText()
{
    return std::strerror(errno);
}

// Opens (creating when missing) the folder `name` in `parent`, never through
// a link.
int openFolderIn(int parent, const std::string& name)
{
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && ::mkdirat(parent, name.c_str(), 0777) == 0)
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string restoreRelativePath(const std::string& storedName, bool fullPath)
{
    return relativePart(storedName, fullPath);
}

std::string unrestorableTargetReason(const std::string& target)
{
    const std::string name = fileNamePart(target);
    if (name.empty() || name == "." || name == "..")
        return "Folder name not restored: ";
    if (target.size() >= PATH_MAX)
        return "Name too long, not restored: ";
    std::string_view rest(target);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        if (rest.substr(0, slash).size() > NAME_MAX)
            return "Name too long, not restored: ";
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return {};
}

bool isArchiveOrVolume(const std::string& archiveName, const std::string& target)
{
    const auto archive = identityOf(archiveName);
    const auto existing = identityOf(target);
    if (archive && existing && *archive == *existing)
        return true;
    const auto archiveFolder = identityOf(folderOf(archiveName));
    if (!archiveFolder || archiveFolder != identityOf(folderOf(target)))
        return false;
    const std::string name = fileNamePart(target);
    if (name == fileNamePart(archiveName))
        return true;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 4)
        return false;
    const std::string digits = name.substr(dot + 1);
    return digits.find_first_not_of("0123456789") == std::string::npos &&
           fileNamePart(archive::volumePath(archiveName, digits)) == name;
}

DestinationFile openBelowDestination(const std::string& destFolder, const std::string& relative, bool append)
{
    DestinationFile result;
    OpenFolder folder(::open(destFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 && errno == ENOENT && createFolders(destFolder))
        folder.replace(::open(destFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        result.why = destFolder + ": " + errnoText();
        return result;
    }
    std::string_view rest(relative);
    for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        const std::string part(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
        if (part.empty() || part == ".")
            continue;
        const int next = openFolderIn(folder.get(), part);
        if (next < 0) {
            const std::string reason = errnoText();
            struct stat st {};
            if (::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                result.folderRefused = true;
                result.why = part + " is a link";
            } else {
                result.failedFolder = destFolder;
                if (result.failedFolder.back() != '/')
                    result.failedFolder += '/';
                result.failedFolder += relative.substr(0, relative.size() - rest.size());
                result.why = reason;
            }
            return result;
        }
        folder.replace(next);
    }
    const std::string name(rest);
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        ::unlinkat(folder.get(), name.c_str(), 0);
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    result.fd = ::openat(folder.get(), name.c_str(), flags, 0666);
    if (result.fd < 0)
        result.why = errnoText();
    return result;
}

std::string restoreTargetPath(const std::string& storedName, const std::string& destFolder, bool fullPath)
{
    if (destFolder.empty())
        return storedName;
    std::string target = destFolder;
    if (target.back() != '/')
        target += '/';
    return target + relativePart(storedName, fullPath);
}

bool escapesDestination(const std::string& storedName, bool fullPath)
{
    const std::string rel = relativePart(storedName, fullPath);
    // A zero byte would cut the path short where the system reads it.
    if (rel.empty() || rel == "." || rel.find('\0') != std::string::npos)
        return true;
    std::string_view rest(rel);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part == "..")
            return true;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

bool restoreModeAllows(TRestoreMode mode, bool targetExists, DosDateTime targetDate, DosDateTime fa)
{
    switch (mode) {
    case rmAll:
        return true;
    case rmNoOverwrite:
        return !targetExists;
    case rmNewer:
        return !targetExists || targetDate < fa;
    case rmExisting:
        return targetExists;
    case rmExistingNewer:
        return targetExists && targetDate < fa;
    }
    return false;
}

} // namespace ulvex
