#pragma once

// Whole-file reading and writing for the shared text files (tables, INI
// files, line files), and the line splitting they share.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

enum class FileReadStatus { Ok, Missing, Failed };

// Who may read a file written by writeFileAtomically: Kept keeps an existing
// file's permission bits (a new file gets 0644); OwnerOnly always gives 0600,
// for files that hold backed-up names or content and reports.
enum class FilePermissions { Kept, OwnerOnly };

// Reads the whole file into `content`. Missing when the file does not exist.
FileReadStatus readWholeFile(const std::filesystem::path& file, std::string& content,
                             std::string* error = nullptr);

// Replaces the file with `content`: writes a temporary file in the same
// folder, flushes it to disk and renames it over the file, with the given
// permissions. False (and `error`) when any step failed; the old
// file is then untouched.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                         std::string* error = nullptr,
                         FilePermissions permissions = FilePermissions::Kept);

// Splits text into lines; CR, LF and CR LF each end a line. Text after the
// last line end is a line of its own; a final line end starts no new line.
std::vector<std::string_view> splitLines(std::string_view text);

} // namespace ulvex
