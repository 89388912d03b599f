#include "ulvexarc/tool_data_folder.h"

#include "platform/file_attributes.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace ulvex::tool {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder()
{
    std::string home = environment("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()))
            home = pw->pw_dir ? pw->pw_dir : "";
    return home;
}

} // namespace

std::string resolveDataFolder()
{
    std::string folder = environment("ULVEXBACKUP_DATA_DIR");
    if (folder.empty()) {
        if (::geteuid() == 0) {
            folder = "/var/lib/ulvexbackup";
        } else if (const std::string xdg = environment("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') {
            folder = xdg + "/ulvexbackup";
        } else {
            const std::string home = homeFolder();
            if (home.empty())
                return {};
            folder = home + "/.local/share/ulvexbackup";
        }
    }
    return createFolders(folder) ? folder : std::string();
}

} // namespace ulvex::tool
