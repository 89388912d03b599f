#pragma once

// Whether an existing file can be replaced: it is moved to a fresh unique
// name in its own folder (made with mkstemp) and back. No other file is ever
// touched, so a file the user keeps under any name is safe.

#include <string>

namespace ulvex {

struct ReplaceTestResult {
    bool replaceable = false;
    std::string error;   // why not, when known
};

ReplaceTestResult testReplaceable(const std::string& path);

} // namespace ulvex
