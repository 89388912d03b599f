#pragma once

#include <string>
#include <vector>

namespace ulvex::tool {

// One ENTRY argument of create and what the engine is given for it.
struct CreateEntry {
    std::string given;   // as typed
    std::string entry;   // absolute file path or folder mask; empty when the ENTRY names nothing
    std::string problem; // why it names nothing
};

// Resolves each ENTRY: a file stays a file, a bare folder becomes
// "FOLDER/*.* /s", a relative path becomes absolute, and an ENTRY that
// cannot name anything (a missing file or folder, a lone "/s") gets a
// problem instead.
std::vector<CreateEntry> resolveCreateEntries(const std::vector<std::string>& given);

} // namespace ulvex::tool
