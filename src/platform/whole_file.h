#pragma once

// Reading a whole file into memory. (Replacing one: atomic_file.h.)

#include <filesystem>
#include <string>

namespace ulvex {

enum class FileReadStatus { Ok, Missing, Failed };

// Reads the whole file into `content`. Missing when the file (or a folder on
// its path) does not exist; Failed, with `error` set when given, when it
// cannot be opened or read or is a folder. `content` is left alone unless
// the result is Ok.
FileReadStatus readWholeFile(const std::filesystem::path& file, std::string& content,
                             std::string* error = nullptr);

} // namespace ulvex
