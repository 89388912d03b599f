#pragma once

// What the shared text files (tables, INI files, line files) are read and
// written with: whole-file reading (platform/whole_file.h), atomic
// replacement (platform/atomic_file.h), line splitting
// (platform/text_pieces.h), and joining lines with CR LF.

#include "platform/atomic_file.h"
#include "platform/text_pieces.h"
#include "platform/whole_file.h"

#include <string>
#include <vector>

namespace ulvex {

// The lines, each ended by CR LF.
std::string joinLines(const std::vector<std::string>& lines);

} // namespace ulvex
