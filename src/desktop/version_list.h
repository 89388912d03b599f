#pragma once

// The list of the immediate restore page: the catalogue's records ordered by
// source path (without regard to case) and, within one path, by time stamp,
// and the "Show only:" filter.

#include "common/table.h"

#include <string_view>

namespace ulvex::desktop {

// The catalogue's records (without its header row), in list order; every
// record gets exactly the three catalogue columns.
Table OrderedVersions(const Table& catalogue);

// The records whose source path contains `filter` (trimmed) without regard
// to case; all of them when the filter is empty.
Table FilteredVersions(const Table& versions, std::string_view filter);

} // namespace ulvex::desktop
