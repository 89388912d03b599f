#pragma once

#include <string>
#include <vector>

namespace ulvex::test {

struct ProcessResult {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` (the environment is inherited) in
// `workingFolder` (empty: this process's own), waits for it and collects
// standard output and standard error.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder = {});

} // namespace ulvex::test
