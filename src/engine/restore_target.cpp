/*
 * Decides where an archived name is restored and whether it may be. Paths are built from a
 * destination folder and the stored name, and names that could climb out of the destination or
 * exceed system limits are turned away. OwnArchive looks up the archive and its folder by device
 * and inode once, at construction. isTarget then compares each target's TargetStatus, taken by
 * targetStatusOf, against those identities, so a restore never writes over its own archive or
 * volumes. restoreModeAllows turns a restore mode and the two dates into a yes or no.
 */
#include "engine/restore_target.h"

#include "engine/archive_format.h"
#include "platform/file_attributes.h"

#include <climits>
#include <optional>
#include <sys/stat.h>

#include <string_view>

namespace ulvex {

namespace {

// Without fullPath only the file-name part is kept. With it just one leading '/' is dropped, so
// "/home/a.txt" gives "home/a.txt" and "//x" gives "/x".
std::string relativePart(const std::string& storedName, bool fullPath)
{
    if (!fullPath)
        return fileNamePart(storedName);
    return (!storedName.empty() && storedName.front() == '/') ? storedName.substr(1) : storedName;
}

// Folder part of a path: "." when there is no '/', "/" for a name right under the root ("/a" gives
// "/"), otherwise everything before the last '/' ("a/b/c" gives "a/b").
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

// Each reason ends in ": " so the target can follow it in a message; a final part that is empty,
// "." or ".." counts as a folder name.
std::string unrestorableTargetReason(const std::string& target)
{
    const std::string name = fileNamePart(target);
    if (name.empty() || name == "." || name == "..")
        return "Folder name not restored: ";
    // PATH_MAX counts the terminating zero, so a path of exactly PATH_MAX characters is already
    // too long.
    if (target.size() >= PATH_MAX)
        return "Name too long, not restored: ";
    // Each '/'-separated component is held against NAME_MAX; an empty component from a doubled or
    // trailing '/' passes.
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

// Device and inode of the path, links followed; none when stat fails for any reason, such as a
// missing file or no permission.
std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// info is only meaningful when present is true; folderKnown stays false, so OwnArchive::isTarget
// looks the folder up itself.
TargetStatus targetStatusOf(const std::string& target)
{
    TargetStatus status;
    status.present = ::stat(target.c_str(), &status.info) == 0;
    return status;
}

OwnArchive::OwnArchive(const std::string& archiveName)
    : name_(archiveName), identity_(identityOf(archiveName)), folder_(identityOf(folderOf(archiveName)))
{
}

bool OwnArchive::isTarget(const std::string& target, const TargetStatus& status) const
{
    // A target that already is the archive file matches whatever name reaches it, through a hard
    // link, a symlink or another spelling of the path.
    if (identity_ && status.present && *identity_ == FileIdentity{status.info.st_dev, status.info.st_ino})
        return true;
    if (!folder_)
        return false;
    const std::string name = fileNamePart(target);
    bool volumeName = name == fileNamePart(name_);
    if (!volumeName) {
        // A volume candidate ends in a dot and three characters, e.g. "backup.003": dot at size
        // minus 4, digits "003". It counts only when archive::volumePath for those digits gives
        // the same file-name part.
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || name.size() - dot != 4)
            return false;
        const std::string digits = name.substr(dot + 1);
        volumeName = digits.find_first_not_of("0123456789") == std::string::npos &&
                     fileNamePart(archive::volumePath(name_, digits)) == name;
    }
    // Only a name the archive could have is worth a look at its folder.
    if (!volumeName)
        return false;
    // Folders are compared by identity, so "./x" and an absolute path to the same place match
    // alike; a target folder that cannot be looked up gives none, which never equals the known
    // folder_.
    const auto folder = status.folderKnown ? status.folder : identityOf(folderOf(target));
    return folder_ == folder;
}

// An empty destination restores to the stored name unchanged, leading '/' included. With dest
// "out" and stored "/a/b.txt", fullPath gives "out/a/b.txt", otherwise "out/b.txt".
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
    // Only a component that is exactly ".." escapes; names such as "a..b" or "..x" pass.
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

// Dates compare as plain numbers, so newer means a strictly larger archived value; rmNewer tests
// targetExists first, so a missing target's date is never read there.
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
    // Reached only for a value outside the listed modes.
    return false;
}

} // namespace ulvex
