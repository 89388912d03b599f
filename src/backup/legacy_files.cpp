#include "backup/legacy_files.h"

#include "backup/copy_keep_attributes.h"

#include <filesystem>
#include <unistd.h>

namespace ulvex {

namespace {

// True when the folder of `file` lets this process delete entries in it.
bool canRemoveFrom(const std::string& file)
{
    std::string folder = std::filesystem::path(file).parent_path().string();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

void MigrateLegacyFiles(const TFenP& names)
{
    for (const LegacyFileMove& move : names.legacy) {
        // A legacy file that cannot be removed afterwards would be copied over
        // the current file at every start; it stays where it is instead.
        if (!canRemoveFrom(move.from))
            continue;
        CopyKeepAttributes(true, move.from, move.to);
    }
}

} // namespace ulvex
