/*
 * Runs the create, list and test commands on a TBackupFile engine and turns each result into
 * printed lines and an exit status of 0 or 1. Each runner builds its own engine, copies the fields
 * it needs from Options, and installs either callbacks (OnEntryTested, OnError) or an
 * EngineReporting before calling one engine operation. create resolves its ENTRY arguments first
 * and, after a successful backup, reports the entries that matched nothing. list prints the
 * archive header and then either the stored file list or a full entry walk.
 */
#include "ulvexarc/commands.h"

#include "engine/backup_file.h"
#include "engine/stored_file_list.h"
#include "platform/archive_flag_store.h"
#include "platform/file_attributes.h"
#include "ulvexarc/create_entries.h"
#include "ulvexarc/engine_reporting.h"
#include "ulvexarc/printable_text.h"
#include "ulvexarc/tool_data_folder.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace ulvex::tool {

namespace {

// The text stays "-" when the DOS value cannot be converted or local time fails; a full
// "YYYY-MM-DD HH:MM:SS" needs 19 characters of the 32.
std::string formatDosDateTime(DosDateTime value)
{
    std::time_t t = 0;
    std::tm tm{};
    char text[32] = "-";
    if (fromDosDateTime(value, t) && localtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// A stored list line with its date made readable.
void printStoredLine(const std::string& line)
{
    // A line the parser cannot split is printed whole, through printableText, rather than dropped.
    const auto parts = ParseStoredFileListLine(line);
    if (!parts) {
        std::printf("%s\n", printableText(line).c_str());
        return;
    }
    std::printf("%s\t%s\t%s\n", printableText(std::string(parts->path)).c_str(),
                formatDosDateTime(parts->modified.value_or(-1)).c_str(),
                printableText(std::string(parts->size)).c_str());
}

// list --entries: every entry with its date and size, read and checked.
int walkEntries(const Options& options)
{
    // Listing entries runs a full test, so every entry is read and checked, and each is printed
    // from OnEntryTested as it passes. If the test fails, the lines printed so far stay and exit
    // status is 1.
    TBackupFile engine;
    engine.OnEntryTested = [](TBackupFile&, const std::string& name, DosDateTime date, std::int64_t size) {
        std::printf("%s\t%s\t%lld\n", printableText(name).c_str(), formatDosDateTime(date).c_str(),
                    static_cast<long long>(size));
    };
    std::string errorText;
    // Only the last error text reported is kept for the message.
    engine.OnError = [&errorText](TBackupFile&, int, const std::string& text) { errorText = text; };
    if (engine.TestArchive(options.archive))
        return 0;
    std::fprintf(stderr, "ulvexarc: %s (%s)\n", errorText.c_str(), printableText(engine.ErrorDetail()).c_str());
    return 1;
}

// Checked before any engine is built, so a missing archive gives the engine's cannot-read text
// together with the path.
bool archiveMissing(const Options& options)
{
    if (fileExists(options.archive))
        return false;
    std::fprintf(stderr, "ulvexarc: %s (no archive %s)\n", BackupErrorText(beCannotReadArchive),
                 options.archive.c_str());
    return true;
}

} // namespace

namespace {

// Prints an error line for each ENTRY that names nothing; the entries the
// engine is to scan are returned.
std::vector<std::string> entriesToBackUp(const std::vector<CreateEntry>& entries)
{
    // An empty `entry` marks an ENTRY that names nothing, whose problem is printed here; only the
    // others are passed on to the engine.
    std::vector<std::string> scanned;
    for (const CreateEntry& e : entries) {
        if (e.entry.empty())
            std::fprintf(stderr, "ulvexarc: %s: %s\n", e.given.c_str(), e.problem.c_str());
        else
            scanned.push_back(e.entry);
    }
    return scanned;
}

// Prints an error line for each ENTRY whose scan found no file; the number
// of such entries.
size_t reportEntriesMatchingNothing(const std::vector<CreateEntry>& entries, const TBackupFile& engine)
{
    // Maps each scan string the engine reports back to the ENTRY as typed. The break counts each
    // reported string once, so when two ENTRY resolve to the same string only the first is named.
    size_t count = 0;
    for (const std::string& unmatched : engine.EntriesMatchingNothing)
        for (const CreateEntry& e : entries)
            if (e.entry == unmatched) {
                std::fprintf(stderr, "ulvexarc: %s: matches no file\n", e.given.c_str());
                ++count;
                break;
            }
    return count;
}

} // namespace

int runCreate(const Options& options, const std::atomic<bool>& interrupted)
{
    const std::vector<CreateEntry> entries = resolveCreateEntries(options.entries);
    const std::vector<std::string> scanned = entriesToBackUp(entries);
    // With nothing to scan no engine is built and no archive file is written.
    if (scanned.empty()) {
        std::fprintf(stderr, "ulvexarc: no ENTRY names a file or folder; no archive written\n");
        return 1;
    }

    TBackupFile engine;
    engine.CompressionLevel = options.level;
    engine.ThreadCount = options.threads;
    engine.MaxSize = options.volumeSize;
    engine.BackupTitle = options.title;
    engine.SaveFileID = options.fileList;
    engine.ExcludeList = options.excludes;

    // The store is owned here and handed to the engine as a raw pointer; it stays open until
    // runCreate returns, past the Backup call.
    std::unique_ptr<ArchiveFlagStore> store;
    if (options.incremental) {
        const std::string folder = resolveDataFolder();
        std::string reason;
        // An empty data folder skips the open, and the message then names "the data folder".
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
    const bool ok = engine.Backup(scanned, options.archive);
    // A failed or interrupted backup returns here, before the unmatched-entry report and the
    // totals line.
    const int status = reporting.finish(engine, ok);
    if (status != 0)
        return status;
    const size_t unmatched = reportEntriesMatchingNothing(entries, engine);
    // Entries rejected before the scan count as matching nothing too: of 3 ENTRY, 1 rejected and 1
    // reported by the engine, the message is "2 of 3", with exit 1 though the archive is written.
    const size_t unnamed = entries.size() - scanned.size();
    std::printf("%s: %lld files, %lld bytes\n", options.archive.c_str(), static_cast<long long>(engine.FilesDone()),
                static_cast<long long>(engine.TotalBytes()));
    if (unmatched + unnamed == 0)
        return 0;
    std::fprintf(stderr, "ulvexarc: %zu of %zu entries matched nothing; the archive holds the files of the others\n",
                 unmatched + unnamed, entries.size());
    return 1;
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
        std::fprintf(stderr, "ulvexarc: %s (%s)\n", errorText.c_str(), printableText(engine.ErrorDetail()).c_str());
        return 1;
    }
    std::printf("Title: %s\nFiles: %lld\nBytes: %lld\n", printableText(title).c_str(),
                static_cast<long long>(engine.FileCount()), static_cast<long long>(engine.TotalBytes()));
    // The entry walk opens the archive again with a fresh engine, after the header has been
    // printed.
    if (options.walkEntries)
        return walkEntries(options);
    for (const std::string& line : files)
        printStoredLine(line);
    // The hint is shown only when the archive has files but no stored list; an empty archive
    // prints just the header.
    if (files.empty() && engine.FileCount() > 0)
        std::printf("The archive holds no stored file list (it was made without --file-list);\n"
                    "ulvexarc list --entries %s walks its entries instead.\n",
                    options.archive.c_str());
    return 0;
}

int runTest(const Options& options, const std::atomic<bool>& interrupted)
{
    TBackupFile engine;
    engine.ThreadCount = options.threads;
    std::int64_t sound = 0, bytes = 0;
    // The counters are bumped only for entries that pass the check; they feed the summary line.
    engine.OnEntryTested = [&](TBackupFile&, const std::string&, DosDateTime, std::int64_t size) {
        ++sound;
        bytes += size;
    };
    EngineReporting reporting(engine, interrupted);
    const bool ok = engine.TestArchive(options.archive);
    const int status = reporting.finish(engine, ok);
    // The failed count is 0 or 1 because one fault ends the test.
    std::printf("Summary: %lld files sound, %lld bytes, %d failed%s\n", static_cast<long long>(sound),
                static_cast<long long>(bytes), status == 0 ? 0 : 1,
                status == 0 ? "" : "; the test stops at the first fault");
    return status;
}

} // namespace ulvex::tool
