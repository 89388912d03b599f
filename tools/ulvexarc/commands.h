#pragma once

#include "ulvexarc/command_line.h"

#include <atomic>

namespace ulvex::tool {

// Each command returns the exit status: 0 success, 1 failure.
int runCreate(const Options& options, const std::atomic<bool>& interrupted);
int runList(const Options& options);
int runTest(const Options& options, const std::atomic<bool>& interrupted);
int runExtract(const Options& options, const std::atomic<bool>& interrupted);

} // namespace ulvex::tool
