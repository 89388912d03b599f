#include "backup/copy_keep_attributes.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ulvex {

namespace {

bool copyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(to, std::string_view(buffer, static_cast<std::size_t>(got))))
            return false;
    }
}

// Copies the content over the target. The bytes go to a temporary file
// beside the target that then replaces it, so a failed copy leaves the old
// target as it was.
bool copyContent(const std::string& source, const std::string& target)
{
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string temp = target + ".XXXXXX";
    UniqueFd out(::mkstemp(temp.data()));
    if (out.get() < 0)
        return false;
    bool ok = copyBytes(in.get(), out.get()) && ::fsync(out.get()) == 0;
    ok = out.close() && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool setReadOnlyCleared(const std::string& path, const struct stat& st)
{
    if (st.st_mode & S_IWUSR)
        return true;
    return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// The attributes of the source: its permission bits and its modification time.
bool applyAttributes(const std::string& target, const struct stat& source)
{
    timespec times[2] = {source.st_atim, source.st_mtim};
    bool timesOk = ::utimensat(AT_FDCWD, target.c_str(), times, 0) == 0;
    bool modeOk = ::chmod(target.c_str(), source.st_mode & 07777) == 0;
    return timesOk && modeOk;
}

bool createParentFolder(const std::string& target)
{
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (folder.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

} // namespace

int CopyKeepAttributes(bool removeSource, const std::string& source, const std::string& target)
{
    struct stat sourceStat {};
    if (source.empty() || ::stat(source.c_str(), &sourceStat) != 0)
        return 0;

    struct stat targetStat {};
    bool targetExists = ::stat(target.c_str(), &targetStat) == 0;
    if (targetExists && targetStat.st_dev == sourceStat.st_dev &&
        targetStat.st_ino == sourceStat.st_ino)
        return 0; // one file under two names: copying would truncate it

    int result = 0;
    if (targetExists && !setReadOnlyCleared(target, targetStat))
        result |= kCopyTargetReadOnlyNotCleared;

    bool copied = false;
    if (!createParentFolder(target))
        result |= kCopyFolderNotCreated;
    else if (!(copied = copyContent(source, target)))
        result |= kCopyFailed;

    if (copied && !applyAttributes(target, sourceStat))
        result |= kCopyAttributesNotSet;
    if (!setReadOnlyCleared(source, sourceStat))
        result |= kCopySourceReadOnlyNotCleared;
    // Without a good copy the source is the only copy left: keep it.
    if (removeSource && copied && ::unlink(source.c_str()) != 0)
        result |= kCopySourceNotRemoved;
    return result;
}

} // namespace ulvex
