#pragma once

// Replacing a whole file so that a reader sees either the old or the new
// content, also after a crash.

#include <filesystem>
#include <string>
#include <string_view>

namespace ulvex {

// Replaces the file with `content`: writes a temporary file in the same
// folder, flushes it to disk, renames it over the file and flushes the
// folder. An existing file's permission bits are kept (a new file gets
// 0644). False (and `error`) when any step failed; the old file is then
// untouched.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                         std::string* error = nullptr);

} // namespace ulvex
