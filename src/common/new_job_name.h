#pragma once

#include "common/table.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ulvex {

// The name of a job added to a job list: `base` followed by the first
// character from "1" upward for which no record's name (column `nameColumn`)
// contains the candidate, compared without regard to ASCII case.
std::string NewJobName(const Table& jobs, std::size_t nameColumn, std::string_view base);

} // namespace ulvex
