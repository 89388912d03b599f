#pragma once

#include <cstdint>
#include <string>

namespace ulvex {

// Free bytes of the file system that holds `folder`: -1 when the folder
// cannot be entered, -2 when the query fails.
std::int64_t FreeSpace(const std::string& folder);

} // namespace ulvex
