/*
 * Makes folders only their owner can enter. createPrivateFolders builds a path one component at a
 * time with mode 0700, and PrivateWorkFolder makes a folder with an unpredictable name through
 * mkdtemp and removes it recursively when destroyed.
 */
#include "platform/private_folders.h"

#include <cstdlib>
#include <sys/stat.h>
#include <system_error>

namespace ulvex {

bool createPrivateFolders(const std::filesystem::path& folder)
{
    std::filesystem::path path;
    for (const auto& part : folder.lexically_normal()) {
        path /= part;
        // mkdir results are ignored: a component that stands already fails and keeps its mode, and
        // the final is_directory test decides the result.
        if (!part.empty() && part != "/")
            ::mkdir(path.c_str(), 0700);
    }
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

PrivateWorkFolder::PrivateWorkFolder(const std::filesystem::path& parent, const std::string& prefix)
{
    // mkdtemp replaces the six X's and creates the folder with mode 0700; on failure `path_` stays
    // empty.
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

PrivateWorkFolder::~PrivateWorkFolder()
{
    std::error_code ec;
    // Removal errors are ignored, since a destructor has no way to report them.
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

} // namespace ulvex
