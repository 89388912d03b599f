#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ulvex {

// The system folder for temporary files: $TMPDIR, else /tmp.
std::string tempFolder();

// Creates a uniquely named file <tempFolder>/<prefix>XXXXXX<suffix> (mode
// 0600), writes `content` into it and closes it. Returns its path, or nothing
// when it cannot be created or written (a partial file is removed).
std::optional<std::string> writeTempFile(std::string_view prefix, std::string_view suffix,
                                         std::string_view content);

} // namespace ulvex
