#pragma once

#include "engine/backup_file.h"
#include "ulvexarc/progress_bar.h"

#include <atomic>
#include <string>

namespace ulvex::tool {

// Connects the engine's progress and error events to the terminal, and
// stops the run once an interrupt arrived.
class EngineReporting {
public:
    EngineReporting(TBackupFile& engine, const std::atomic<bool>& interrupted);

    // Prints one "ulvexarc: " line (the progress bar cleared first).
    void printError(const std::string& message);
    // Prints each line of the engine's SkippedList after `prefix`.
    void printSkipped(const TBackupFile& engine, const std::string& prefix);
    // Prints the error that ended the run, or that it was stopped.
    void printRunError(const TBackupFile& engine);
    // The skipped lines and the run's error; the exit status (0 or 1).
    int finish(const TBackupFile& engine, bool ok);

    const std::string& errorText() const { return errorText_; }

private:
    const std::atomic<bool>& interrupted_;
    ProgressBar bar_;
    std::string errorText_;
};

} // namespace ulvex::tool
