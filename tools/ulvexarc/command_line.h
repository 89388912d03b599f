#pragma once

#include "engine/backup_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ulvex::tool {

enum class Command { Create, List, Test, Extract };

struct Options {
    Command command = Command::List;
    std::string archive;
    // create, test, extract: worker threads, 0 for one per core
    unsigned threads = 0;
    // create
    TCompressionLevel level = clFastest;
    bool incremental = false;
    std::int64_t volumeSize = 0;
    std::string title;
    bool fileList = false;
    std::vector<std::string> excludes;
    std::vector<std::string> entries;
    // extract
    std::string dest;
    bool fullPath = false;
    TRestoreMode mode = rmAll;
};

// Parses the arguments after the program name; nothing with a message in
// `error` when they do not form a valid command.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error);

extern const char* const UsageText;

} // namespace ulvex::tool
