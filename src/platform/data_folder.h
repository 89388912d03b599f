#pragma once

// The machine-wide data folder shared by the desktop program and the service.

#include <string>
#include <string_view>

namespace ulvex {

// The data folder's path, without a trailing "/":
// ULVEXBACKUP_DATA_DIR when set and not empty; /var/lib/ulvexbackup for
// root; otherwise $XDG_DATA_HOME/ulvexbackup, where XDG_DATA_HOME defaults
// to the home folder's .local/share. Nothing is created here.
std::string dataFolderPath();

// The same rule from given values (empty text: not set); `home` is the
// home folder to use when XDG_DATA_HOME is not set or not absolute.
std::string dataFolderPathFor(bool isRoot, std::string_view dataDir, std::string_view xdgDataHome,
                              std::string_view home);

} // namespace ulvex
