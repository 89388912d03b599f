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
    // list
    bool walkEntries = false;
    // extract: below `dest`, or with `toOriginalPaths` to the stored paths
    std::string dest;
    bool toOriginalPaths = false;
    bool flat = false;
    TRestoreMode mode = rmAll;
};

// Parses the arguments after the program name; nothing with a message in
// `error` when they do not form a valid command.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error);

// The option word of a restore mode ("all", "no-overwrite", ...).
const char* restoreModeName(TRestoreMode mode);

// The synopsis of the commands, and what follows it in --help: every
// option and what applies without it.
extern const char* const UsageText;
extern const char* const HelpText;

} // namespace ulvex::tool
