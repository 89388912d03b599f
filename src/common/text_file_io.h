#pragma once

// Whole-file reading and writing for the shared text files (tables, INI
// files, line files), and the line splitting they share. Writing goes
// through writeFileAtomically (platform/atomic_file.h).

#include "platform/atomic_file.h"
#include "platform/text_pieces.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

enum class FileReadStatus { Ok, Missing, Failed };

// Reads the whole file into `content`. Missing when the file does not exist.
FileReadStatus readWholeFile(const std::filesystem::path& file, std::string& content,
                             std::string* error = nullptr);

// The lines, each ended by CR LF.
std::string joinLines(const std::vector<std::string>& lines);

} // namespace ulvex
