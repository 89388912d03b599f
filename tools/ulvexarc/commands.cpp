#include "ulvexarc/commands.h"

#include "engine/backup_file.h"
#include "platform/archive_flag_store.h"
#include "platform/file_attributes.h"
#include "ulvexarc/progress_bar.h"
#include "ulvexarc/tool_data_folder.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace ulvex::tool {

namespace {

void printError(ProgressBar& bar, const std::string& message)
{
    bar.clear();
    std::fprintf(stderr, "ulvexarc: %s\n", message.c_str());
}

// Connects the engine's progress and error events to the terminal, and
// stops the run once an interrupt arrived.
struct EngineReporting {
    ProgressBar bar;
    std::string errorText;

    EngineReporting(TBackupFile& engine, const std::atomic<bool>& interrupted)
    {
        engine.OnProgress = [this, &interrupted](TBackupFile&, const std::string& name, TPercentage percent,
                                                 bool& cont) {
            bar.show(percent, fileNamePart(name));
            if (interrupted.load())
                cont = false;
        };
        engine.OnError = [this](TBackupFile&, int, const std::string& text) { errorText = text; };
        // The scan raises only counter events: an interrupt stops it there.
        engine.OnCounter = [&interrupted](TBackupFile& e, int, int, const std::string&) {
            if (interrupted.load())
                e.Cancel();
        };
    }

    int finish(const TBackupFile& engine, bool ok, const std::atomic<bool>& interrupted)
    {
        bar.clear();
        for (const std::string& line : engine.SkippedList)
            std::fprintf(stderr, "ulvexarc: skipped: %s\n", line.c_str());
        if (ok)
            return 0;
        if (!errorText.empty()) {
            std::string message = errorText;
            if (!engine.ErrorDetail().empty())
                message += " (" + engine.ErrorDetail() + ")";
            printError(bar, message);
        } else {
            printError(bar, interrupted.load() ? "interrupted" : "stopped");
        }
        return 1;
    }
};

std::string formatDosDateTime(DosDateTime value)
{
    std::time_t t = 0;
    std::tm tm{};
    char text[32] = "-";
    if (fromDosDateTime(value, t) && localtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// A stored list line: path, TAB, DOS date, "=", size.
void printStoredLine(const std::string& line)
{
    const auto tab = line.rfind('\t');
    const auto eq = line.rfind('=');
    if (tab == std::string::npos || eq == std::string::npos || eq < tab) {
        std::printf("%s\n", line.c_str());
        return;
    }
    DosDateTime date = 0;
    try {
        date = static_cast<DosDateTime>(std::stol(line.substr(tab + 1, eq - tab - 1)));
    } catch (...) {
        date = -1;
    }
    std::printf("%s\t%s\t%s\n", line.substr(0, tab).c_str(), formatDosDateTime(date).c_str(),
                line.substr(eq + 1).c_str());
}

bool archiveMissing(const Options& options)
{
    if (fileExists(options.archive))
        return false;
    std::fprintf(stderr, "ulvexarc: %s (no archive %s)\n", BackupErrorText(beCannotReadArchive),
                 options.archive.c_str());
    return true;
}

} // namespace

int runCreate(const Options& options, const std::atomic<bool>& interrupted)
{
    TBackupFile engine;
    engine.CompressionLevel = options.level;
    engine.ThreadCount = options.threads;
    engine.MaxSize = options.volumeSize;
    engine.BackupTitle = options.title;
    engine.SaveFileID = options.fileList;
    engine.ExcludeList = options.excludes;

    std::unique_ptr<ArchiveFlagStore> store;
    if (options.incremental) {
        const std::string folder = resolveDataFolder();
        std::string reason;
        if (!folder.empty())
            store = ArchiveFlagStore::open(folder + "/archiveflags.db", &reason);
        if (!store) {
            std::fprintf(stderr, "ulvexarc: cannot open the archive-attribute store in %s%s%s\n",
                         folder.empty() ? "the data folder" : folder.c_str(), reason.empty() ? "" : ": ",
                         reason.c_str());
            return 1;
        }
        engine.setArchiveFlagStore(store.get());
        engine.setBackupMode(bmIncremental);
    }

    EngineReporting reporting(engine, interrupted);
    const bool ok = engine.Backup(options.entries, options.archive);
    return reporting.finish(engine, ok, interrupted);
}

int runList(const Options& options)
{
    if (archiveMissing(options))
        return 1;
    TBackupFile engine;
    std::string errorText;
    engine.OnError = [&errorText](TBackupFile&, int, const std::string& text) { errorText = text; };
    std::vector<std::string> files;
    std::string title;
    if (!engine.ReadArchiveInfo(options.archive, &files, title)) {
        std::fprintf(stderr, "ulvexarc: %s (%s)\n", errorText.c_str(), engine.ErrorDetail().c_str());
        return 1;
    }
    std::printf("Title: %s\nFiles: %lld\nBytes: %lld\n", title.c_str(),
                static_cast<long long>(engine.FileCount()), static_cast<long long>(engine.TotalBytes()));
    for (const std::string& line : files)
        printStoredLine(line);
    return 0;
}

int runTest(const Options& options, const std::atomic<bool>& interrupted)
{
    TBackupFile engine;
    engine.ThreadCount = options.threads;
    EngineReporting reporting(engine, interrupted);
    const bool ok = engine.TestArchive(options.archive);
    const int status = reporting.finish(engine, ok, interrupted);
    if (status == 0)
        std::printf("%s: %lld files, %lld bytes, sound\n", options.archive.c_str(),
                    static_cast<long long>(engine.FilesDone()), static_cast<long long>(engine.BytesDone()));
    return status;
}

int runExtract(const Options& options, const std::atomic<bool>& interrupted)
{
    if (archiveMissing(options))
        return 1;
    TBackupFile engine;
    engine.RestoreMode = options.mode;
    engine.ThreadCount = options.threads;
    engine.RestoreFullPath = options.fullPath;
    EngineReporting reporting(engine, interrupted);
    const bool ok = engine.Restore(options.archive, options.dest);
    return reporting.finish(engine, ok, interrupted);
}

} // namespace ulvex::tool
