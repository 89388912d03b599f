#pragma once

#include "platform/delete_unless_read_only.h"

#include <string>

namespace ulvex {

// Deletes every file directly in `folder` (hidden files too); sub-folders and
// their content stay. True when every file could be deleted, also for an
// empty or missing folder; false when a file stayed or the folder exists but
// cannot be listed.
bool DeleteFilesInFolder(const std::string& folder);

} // namespace ulvex
