#pragma once

// Where the running program lies.

#include <string>

namespace ulvex {

// Full path of the running program file (/proc/self/exe); empty when it
// cannot be read.
std::string programFilePath();

// Folder of the running program file with a trailing "/"; empty when it
// cannot be read.
std::string programFolder();

} // namespace ulvex
