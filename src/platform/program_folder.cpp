/*
 * Finds the running program's file through the /proc/self/exe link and its folder, both empty when
 * the link cannot be read.
 */
#include "platform/program_folder.h"

#include <system_error>
#include <filesystem>

namespace ulvex {

std::string programFilePath()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string programFolder()
{
    std::string path = programFilePath();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The slash is kept: "/opt/u/bin/app" gives "/opt/u/bin/".
    return path.substr(0, slash + 1);
}

} // namespace ulvex
