#pragma once

#include <string>

namespace ulvex {

// Deletes one file the way the backup rules expect: a read-only file (its
// owner's write bit clear) is left in place. A folder is never deleted.
// Returns true when the file is gone because of this call.
bool DeleteUnlessReadOnly(const std::string& path);

} // namespace ulvex
