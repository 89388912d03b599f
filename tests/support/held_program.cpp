/*
 * Writes a shell script that checks every 0.1 s for a release file beside it and exits once that
 * file exists or after 600 checks; release() creates the file, so runs already waiting and runs
 * started later both end.
 */
#include "support/held_program.h"

#include <fstream>

namespace ulvex::test {

HeldProgram::HeldProgram(const std::filesystem::path& folder)
    : program_(folder / "held.sh"), releaseFile_(folder / "held.released")
{
    std::filesystem::create_directories(folder);
    std::ofstream(program_) << "#!/bin/sh\n"
                               "i=0\n"
                               "while [ ! -e '"
                            << releaseFile_.string()
                            << "' ] && [ $i -lt 600 ]; do\n"
                               "  sleep 0.1\n"
                               "  i=$((i + 1))\n"
                               "done\n";
    // owner_all makes the script executable, which running it by its path requires.
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
}

void HeldProgram::release() const
{
    std::ofstream(releaseFile_) << "released\n";
}

} // namespace ulvex::test
