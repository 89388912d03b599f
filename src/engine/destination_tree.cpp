/*
 * Walks into a destination folder one level at a time through descriptors, opening each folder
 * relative to its parent with O_NOFOLLOW so a link in the path is never followed. levels_, the
 * chain of open folders, is kept between calls. reach reuses the longest leading run matching the
 * new path and opens only the rest, creating folders when asked. lookUp reports what stands at a
 * path without creating anything. open creates the missing folders and the file, first checking
 * from the root that the kept chain still leads to the same folders.
 */
#include "engine/destination_tree.h"

#include "platform/file_attributes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace ulvex {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A relative path cut into the folders on the way (empty and "." parts
// left out, viewing `relative`) and the file name after the last '/'.
struct PathParts {
    std::vector<std::string_view> folders;
    std::string name;
};

PathParts partsOf(std::string_view relative)
{
    PathParts parts;
    // Example: "a/./b//c.txt" gives the folders a and b and the name c.txt. A path ending in '/'
    // gives an empty name.
    for (auto slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/')) {
        const std::string_view part = relative.substr(0, slash);
        relative.remove_prefix(slash + 1);
        if (!part.empty() && part != ".")
            parts.folders.push_back(part);
    }
    parts.name = std::string(relative);
    return parts;
}

std::optional<FileIdentity> identityOfOpen(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool isLinkIn(int folder, const std::string& name)
{
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

DestinationTree::DestinationTree(std::string folder) : folder_(std::move(folder)) {}

bool DestinationTree::openRoot(bool create)
{
    if (root_.valid())
        return true;
    UniqueFd fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The root is created only when it is missing and create is true.
    if (!fd.valid() && errno == ENOENT && create && createFolders(folder_))
        fd = UniqueFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    const auto identity = identityOfOpen(fd.get());
    if (!identity)
        return false;
    root_ = std::move(fd);
    rootIdentity_ = *identity;
    return true;
}

int DestinationTree::deepestFd() const
{
    return levels_.empty() ? root_.get() : levels_.back().fd.get();
}

FileIdentity DestinationTree::deepestIdentity() const
{
    return levels_.empty() ? rootIdentity_ : levels_.back().identity;
}

bool DestinationTree::keptPathStillLeadsTo(std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += '/';
        path += levels_[i].name;
    }
    struct stat st {};
    // The kept path is checked by device and inode of its deepest level, so a folder replaced
    // since it was opened fails the check and the whole chain is reopened.
    return ::fstatat(root_.get(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileIdentity{st.st_dev, st.st_ino} == levels_[count - 1].identity;
}

DestinationTree::Walk DestinationTree::reach(const std::vector<std::string_view>& folders, bool create,
                                                   bool check)
{
    std::size_t common = 0;
    // Example: with levels a/b/c and new folders a/b/d, common is 2, c is dropped, and only d is
    // opened.
    while (common < levels_.size() && common < folders.size() && levels_[common].name == folders[common])
        ++common;
    if (check && common > 0 && !keptPathStillLeadsTo(common))
        common = 0;
    levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(common), levels_.end());
    while (levels_.size() < folders.size()) {
        const std::string name(folders[levels_.size()]);
        const int parent = deepestFd();
        UniqueFd fd(::openat(parent, name.c_str(), FolderFlags));
        if (!fd.valid() && errno == ENOENT) {
            if (!create)
                return Walk::Missing;
            if (::mkdirat(parent, name.c_str(), 0777) == 0)
                fd = UniqueFd(::openat(parent, name.c_str(), FolderFlags));
        }
        if (!fd.valid())
            return Walk::Failed;
        const auto identity = identityOfOpen(fd.get());
        if (!identity) {
            // errno is saved across the close, because callers read it for the reason of the
            // failure.
            const int error = errno;
            fd.reset();
            errno = error;
            return Walk::Failed;
        }
        levels_.push_back(Level{name, std::move(fd), *identity});
    }
    return Walk::Reached;
}

std::optional<TargetStatus> DestinationTree::lookUp(std::string_view relative)
{
    const PathParts parts = partsOf(relative);
    TargetStatus status;
    status.folderKnown = true;
    if (!openRoot(false))
        return errno == ENOENT ? std::optional(status) : std::nullopt;
    switch (reach(parts.folders, false, false)) {
    case Walk::Missing:
        return status;
    case Walk::Failed:
        return std::nullopt;
    case Walk::Reached:
        break;
    }
    status.folder = deepestIdentity();
    const int folder = deepestFd();
    if (::fstatat(folder, parts.name.c_str(), &status.info, AT_SYMLINK_NOFOLLOW) != 0)
        return status;
    // A link is looked at through, as its path would be.
    status.present = !S_ISLNK(status.info.st_mode) || ::fstatat(folder, parts.name.c_str(), &status.info, 0) == 0;
    return status;
}

DestinationFile DestinationTree::open(std::string_view relative, bool append)
{
    DestinationFile result;
    const PathParts parts = partsOf(relative);
    if (!openRoot(true)) {
        result.why = folder_ + ": " + std::strerror(errno);
        return result;
    }
    if (reach(parts.folders, true, true) != Walk::Reached) {
        const std::string reason = std::strerror(errno);
        // After a failed reach, levels_.size() is the index of the folder that could not be
        // opened.
        const std::string_view part = parts.folders[levels_.size()];
        if (isLinkIn(deepestFd(), std::string(part))) {
            result.folderRefused = true;
            result.why = std::string(part) + " is a link";
        } else {
            result.failedFolder = folder_;
            if (result.failedFolder.back() != '/')
                result.failedFolder += '/';
            // The failed path is the root plus the relative path through that folder, with a
            // trailing slash. For example, root "/r", relative "a/b/f" and a failure at b give
            // "/r/a/b/".
            result.failedFolder += relative.substr(0, static_cast<std::size_t>(part.data() - relative.data()) +
                                                          part.size() + 1);
            result.why = reason;
        }
        return result;
    }
    const int folder = deepestFd();
    const char* name = parts.name.c_str();
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    result.fd = ::openat(folder, name, flags, 0666);
    // A link under the name is replaced, never written through.
    if (result.fd < 0 && errno == ELOOP && isLinkIn(folder, parts.name) && ::unlinkat(folder, name, 0) == 0)
        result.fd = ::openat(folder, name, flags, 0666);
    if (result.fd < 0)
        result.why = std::strerror(errno);
    return result;
}

} // namespace ulvex
