/*
 * Reads and changes basic file facts through stat and chmod, and derives file names and absolute
 * paths from path text. Each attribute set comes from one stat call that follows links, while
 * "hidden" is judged from the name alone through fileNamePart.
 */
#include "platform/file_attributes.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace ulvex {

namespace {

bool nameIsHidden(const std::string& path)
{
    const std::string name = fileNamePart(path);
    // "." and ".." are left out so the current and parent folder never count as hidden; "/a/.cfg"
    // gives the name ".cfg" and is hidden.
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

} // namespace

std::optional<FileAttributes> readFileAttributes(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    FileAttributes a;
    a.directory = S_ISDIR(st.st_mode);
    a.hidden = nameIsHidden(path);
    // Only the owner's write bit is tested, so a file writable by its group alone still reads as
    // read-only.
    a.readOnly = (st.st_mode & S_IWUSR) == 0;
    return a;
}

bool fileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createFolders(const std::string& path, std::string* reason)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Success is judged by looking afterwards rather than by `ec`, so a folder that stood already
    // counts as created.
    if (folderExists(path))
        return true;
    if (reason)
        *reason = ec ? ec.message() : "not a folder";
    return false;
}

bool setReadOnlyAttribute(const std::string& path, bool readOnly)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits
    // before chmod.
    mode_t mode = st.st_mode & 07777;
    if (readOnly)
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    return ::chmod(path.c_str(), mode) == 0;
}

std::string fileNamePart(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "a/b/c.txt" gives "c.txt"; a path ending in '/' gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string expandFileName(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path.empty() ? "." : path, ec);
    // When the working folder cannot be read, the input comes back unchanged.
    if (ec)
        return path;
    std::string out = p.lexically_normal().string();
    // The '/' is appended only when the normalised text lacks one, so it is never doubled.
    if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/'))
        out += '/';
    return out;
}

} // namespace ulvex
