#pragma once

#include <string>

namespace ulvex {

// Deletes one file the way the backup rules expect: a read-only file (its
// owner's write bit clear) is left in place. A folder is never deleted.
// Returns true when the file is gone because of this call.
bool DeleteUnlessReadOnly(const std::string& path);

// Deletes every file directly in `folder` (hidden files too); sub-folders and
// their content stay. True when every file could be deleted, also for an
// empty or missing folder; false when a file stayed or the folder exists but
// cannot be listed.
bool DeleteFilesInFolder(const std::string& folder);

} // namespace ulvex
