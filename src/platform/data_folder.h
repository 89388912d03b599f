#pragma once

// The machine-wide data folder shared by the desktop program and the service.

#include <string>

namespace ulvex {

// The data folder's path, without a trailing "/":
// ULVEXBACKUP_DATA_DIR when set and not empty; /var/lib/ulvexbackup for
// root; otherwise $XDG_DATA_HOME/ulvexbackup, where XDG_DATA_HOME defaults
// to the home folder's .local/share. Nothing is created here.
std::string dataFolderPath();

} // namespace ulvex
