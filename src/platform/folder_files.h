#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ulvex {

// The names of the entries directly in `folder` that are not folders (hidden
// ones included), in the order the file system gives them. No value when the
// folder cannot be listed.
std::optional<std::vector<std::string>> FileNamesInFolder(const std::string& folder);

} // namespace ulvex
