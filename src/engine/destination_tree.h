#pragma once

// The destination folder of one restore, with the folders below it that were
// opened last kept open: consecutive files of one folder are looked up and
// created without walking the path again.

#include "engine/restore_target.h"
#include "platform/file_descriptor.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// A file opened for restoring below a destination folder.
struct DestinationFile {
    int fd = -1;                 // -1 when it could not be opened
    bool folderRefused = false;  // a folder on the way is a link
    std::string failedFolder;    // a folder on the way that could not be made or opened
    std::string why;
};

// Below the destination no link is ever followed: every folder is opened
// without following a link, a folder that is a link refuses the file, and a
// file that is a link is replaced. A kept folder stays safe to write into
// because it was opened that way; before a file is opened in it, the kept
// path is checked to still lead to it, so a folder replaced during the run
// is walked (and refused) again.
class DestinationTree {
public:
    explicit DestinationTree(std::string folder);
    DestinationTree(const DestinationTree&) = delete;
    DestinationTree& operator=(const DestinationTree&) = delete;

    // What stands under `relative` now; nothing is created. Empty when the
    // folders on the way cannot be walked without following a link (the
    // caller looks the target up by its path then).
    std::optional<TargetStatus> lookUp(std::string_view relative);

    // Opens `relative` for writing (appending, or created or emptied),
    // creating the folders on the way. The caller owns the descriptor.
    DestinationFile open(std::string_view relative, bool append);

private:
    struct Level {
        std::string name;
        UniqueFd fd;
        FileIdentity identity;
    };
    enum class Walk { Reached, Missing, Failed };

    bool openRoot(bool create);
    // Makes levels_ the folders of `folders`, reusing the kept ones in
    // common (checked first when `check`); on Missing or Failed the failing
    // component is `folders[levels_.size()]`.
    Walk reach(const std::vector<std::string_view>& folders, bool create, bool check);
    bool keptPathStillLeadsTo(std::size_t count);
    int deepestFd() const;
    FileIdentity deepestIdentity() const;

    std::string folder_;
    UniqueFd root_;
    FileIdentity rootIdentity_;
    std::vector<Level> levels_; // open folders below the root, outermost first
};

} // namespace ulvex
