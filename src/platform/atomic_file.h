#pragma once

// Replacing a whole file so that a reader sees either the old or the new
// content, also after a crash.

#include <filesystem>
#include <string>
#include <string_view>

namespace ulvex {

// Who may read a file written by writeFileAtomically: Kept keeps an existing
// file's permission bits (a new file gets 0644); OwnerOnly always gives 0600,
// for files that hold backed-up names or content and reports.
enum class FilePermissions { Kept, OwnerOnly };

// Replaces the file with `content`: writes a temporary file in the same
// folder, flushes it to disk, renames it over the file and flushes the
// folder, with the given permissions. False (and `error`) when any step
// failed; the old file is then untouched.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                         std::string* error = nullptr,
                         FilePermissions permissions = FilePermissions::Kept);

} // namespace ulvex
