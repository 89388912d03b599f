#pragma once

#include <string>

namespace ulvex::tool {

// The data folder shared by the programs: $ULVEXBACKUP_DATA_DIR when set;
// /var/lib/ulvexbackup for root; else $XDG_DATA_HOME/ulvexbackup or
// ~/.local/share/ulvexbackup. Created when missing; empty when it cannot be.
std::string resolveDataFolder();

} // namespace ulvex::tool
