#pragma once

#include "common/file_names.h"

namespace ulvex {

// Moves every legacy file that exists into the data folder, in table order,
// overwriting the new file and removing the legacy one (CopyKeepAttributes).
// A legacy file in a folder this process may not delete from is left alone,
// so that it cannot overwrite the current file again at every start.
// Results are not looked at.
void MigrateLegacyFiles(const TFenP& names);

} // namespace ulvex
