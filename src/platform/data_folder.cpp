#include "platform/data_folder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ulvex {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder()
{
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return "/tmp";
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string dataFolderPath()
{
    std::string configured = environment("ULVEXBACKUP_DATA_DIR");
    if (!configured.empty())
        return withoutTrailingSlash(configured);
    if (::geteuid() == 0)
        return "/var/lib/ulvexbackup";
    // XDG: a relative XDG_DATA_HOME is invalid and is ignored.
    std::string dataHome = environment("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome.front() != '/')
        dataHome = withoutTrailingSlash(homeFolder()) + "/.local/share";
    return withoutTrailingSlash(dataHome) + "/ulvexbackup";
}

} // namespace ulvex
