// extract: restores an archive's files below a folder or to their stored
// paths, reports what it passed over, and ends with one summary line.
#include "ulvexarc/commands.h"

#include "engine/backup_file.h"
#include "platform/file_attributes.h"
#include "ulvexarc/engine_reporting.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ulvex::tool {

namespace {

// With --flat, files of different folders can share a name: the first one
// restored keeps it, and each later one is reported and not restored.
class FlatNameGuard {
public:
    explicit FlatNameGuard(TBackupFile& engine)
    {
        engine.OnRestoreFile = [this](TBackupFile& e, std::string& target, DosDateTime, bool& doRestore) {
            const auto first = restoredFrom_.find(target);
            if (!doRestore || first == restoredFrom_.end())
                return;
            doRestore = false;
            clashes_.push_back("name clash, not restored: " + e.CurrentEntryName() + " (" + target +
                               " was restored from " + first->second + " in this run)");
        };
        engine.OnFileRestored = [this](TBackupFile& e, std::string& target, int&) {
            restoredFrom_.emplace(target, e.CurrentEntryName());
        };
    }
    const std::vector<std::string>& clashes() const { return clashes_; }

private:
    std::map<std::string, std::string> restoredFrom_; // target -> stored name
    std::vector<std::string> clashes_;
};

std::string restoreSummary(const TBackupFile& engine, TRestoreMode mode)
{
    const TRestoreTally& t = engine.RestoreTally();
    std::string reasons;
    const auto add = [&reasons](std::int64_t n, const std::string& text) {
        if (n == 0)
            return;
        reasons += reasons.empty() ? " (" : ", ";
        reasons += std::to_string(n) + " " + text;
    };
    add(t.skippedByMode, std::string("by mode ") + restoreModeName(mode));
    add(t.skippedUnsafe, t.skippedUnsafe == 1 ? "unsafe name" : "unsafe names");
    add(t.skippedByHandler, t.skippedByHandler == 1 ? "name clash" : "name clashes");
    if (!reasons.empty())
        reasons += ")";
    return "Summary: " + std::to_string(engine.FilesDone()) + " restored, " + std::to_string(t.skipped()) +
           " skipped" + reasons + ", " + std::to_string(t.failed) + " failed";
}

// The error that ended or spoiled the run, in words that fit a restore:
// error 1 there means a target that could not be written, or a damaged
// data section of a file being restored.
void printRestoreError(EngineReporting& reporting, const TBackupFile& engine)
{
    if (engine.ErrorCode() == beCannotReadFile && engine.Continue())
        return; // the files concerned are named in the skipped lines
    if (engine.ErrorCode() == beCannotReadFile && engine.ErrorDetail() == engine.CurrentFile()) {
        reporting.printError("cannot write " + engine.ErrorDetail() + "; extract stopped");
        return;
    }
    if (engine.ErrorCode() == beCannotReadFile) {
        reporting.printError("damaged archive: " + engine.ErrorDetail());
        return;
    }
    reporting.printRunError(engine);
}

void printStopped(const std::string& why)
{
    std::printf("Summary: 0 restored, 0 skipped, 0 failed; nothing extracted: %s\n", why.c_str());
}

} // namespace

int runExtract(const Options& options, const std::atomic<bool>& interrupted)
{
    if (!fileExists(options.archive)) {
        std::fprintf(stderr, "ulvexarc: %s (no archive %s)\n", BackupErrorText(beCannotReadArchive),
                     options.archive.c_str());
        printStopped("no archive");
        return 1;
    }
    std::string reason;
    if (!options.dest.empty() && !createFolders(options.dest, &reason)) {
        std::fprintf(stderr, "ulvexarc: cannot create the destination folder %s: %s\n", options.dest.c_str(),
                     reason.c_str());
        printStopped("no destination folder");
        return 1;
    }

    TBackupFile engine;
    engine.RestoreMode = options.mode;
    engine.ThreadCount = options.threads;
    engine.RestoreFullPath = !options.flat;
    EngineReporting reporting(engine, interrupted);
    std::unique_ptr<FlatNameGuard> guard;
    if (options.flat)
        guard = std::make_unique<FlatNameGuard>(engine);
    const bool ok = engine.Restore(options.archive, options.toOriginalPaths ? std::string() : options.dest);

    reporting.printSkipped(engine, "");
    if (guard)
        for (const std::string& clash : guard->clashes())
            reporting.printError(clash);
    if (!ok)
        printRestoreError(reporting, engine);
    std::printf("%s\n", restoreSummary(engine, options.mode).c_str());
    return ok && engine.RestoreTally().failed == 0 ? 0 : 1;
}

} // namespace ulvex::tool
