/*
 * Chooses the data folder path. dataFolderPathFor holds the rule with every input passed in, so it
 * can be checked without touching the environment. dataFolderPath feeds it from the environment,
 * the effective user id and the home folder.
 */
#include "platform/data_folder.h"

#include "platform/user_account.h"

#include <cstdlib>
#include <unistd.h>

namespace ulvex {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeOrTmp()
{
    // /tmp stands in when no home folder can be found.
    std::string home = homeFolder();
    return home.empty() ? std::string("/tmp") : home;
}

std::string withoutTrailingSlash(std::string_view path)
{
    // The size check keeps a lone "/" as it is; "/data//" becomes "/data".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

} // namespace

std::string dataFolderPathFor(bool isRoot, std::string_view dataDir, std::string_view xdgDataHome,
                              std::string_view home)
{
    if (!dataDir.empty())
        return withoutTrailingSlash(dataDir);
    if (isRoot)
        return "/var/lib/ulvexbackup";
    // A relative XDG_DATA_HOME is invalid and is ignored.
    std::string dataHome = (!xdgDataHome.empty() && xdgDataHome.front() == '/')
                               ? withoutTrailingSlash(xdgDataHome)
                               : withoutTrailingSlash(home) + "/.local/share";
    // An XDG_DATA_HOME of "/" (or "///") would otherwise give "//ulvexbackup"; clearing it gives
    // "/ulvexbackup".
    if (dataHome == "/")
        dataHome.clear();
    return dataHome + "/ulvexbackup";
}

std::string dataFolderPath()
{
    std::string dataDir = environment("ULVEXBACKUP_DATA_DIR");
    bool isRoot = ::geteuid() == 0;
    if (!dataDir.empty() || isRoot)
        return dataFolderPathFor(isRoot, dataDir, {}, {});
    return dataFolderPathFor(false, {}, environment("XDG_DATA_HOME"), homeOrTmp());
}

} // namespace ulvex
