#include "engine/restore_target.h"

#include "platform/file_attributes.h"

#include <string_view>

namespace ulvex {

namespace {

std::string relativePart(const std::string& storedName, bool fullPath)
{
    if (!fullPath)
        return fileNamePart(storedName);
    return (!storedName.empty() && storedName.front() == '/') ? storedName.substr(1) : storedName;
}

} // namespace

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
