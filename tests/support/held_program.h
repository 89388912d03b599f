#pragma once

#include <filesystem>

namespace ulvex::test {

// A program (a shell script) for a run that must last until the test lets it
// end: it waits until release() was called, at most a minute, and exits 0.
// A test thus sees the run in progress for as long as it needs, and never
// races a fixed duration.
class HeldProgram {
public:
    // Writes the script into `folder`.
    explicit HeldProgram(const std::filesystem::path& folder);

    const std::filesystem::path& path() const { return program_; }
    // Lets every run of the program end (now and later).
    void release() const;

private:
    std::filesystem::path program_;
    std::filesystem::path releaseFile_;
};

} // namespace ulvex::test
