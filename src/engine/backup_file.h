#pragma once

#include "platform/dos_time.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ulvex {

class ArchiveFlagStore;
class ArchiveSink;
class ArchiveSource;
class BackupPipeline;
class ChunkInflater;
class InflatePipeline;
class EntryReadAhead;
struct EntryBatch;
struct ReadAheadEntry;
class OwnArchive;
class PendingFlagClears;
class DestinationTree;
struct TargetStatus;
class BufferedFileWriter;

enum TBackupMode { bmAll, bmIncremental };
enum TCompressionLevel { clFastest, clNone, clDefault, clMax };
enum TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

using TPercentage = int; // 0 to 100

class TBackupFile;

using TProgressEvent = std::function<void(TBackupFile& Sender, const std::string& Filename, TPercentage Percent,
                                          bool& Continue)>;
using TCounterEvent = std::function<void(TBackupFile& Sender, int ADirCount, int AFileCount, const std::string& ADir)>;
using TNeedDiskEvent = std::function<void(TBackupFile& Sender, std::uint16_t DiskID, bool& Continue)>;
using TRestoreFileEvent = std::function<void(TBackupFile& Sender, std::string& Filename, DosDateTime FA,
                                             bool& DoRestore)>;
// Stream is the file descriptor of the open target file.
using TFileRestoredEvent = std::function<void(TBackupFile& Sender, std::string& Filename, int& Stream)>;
using TBackupErrorEvent = std::function<void(TBackupFile& Sender, int Error, const std::string& ErrString)>;
// Size is the number of bytes the entry holds once inflated.
using TEntryTestedEvent = std::function<void(TBackupFile& Sender, const std::string& Name, DosDateTime FileDate,
                                             std::int64_t Size)>;

// What the last Restore did not restore, by reason; FilesDone counts the
// files it restored.
struct TRestoreTally {
    std::int64_t skippedByMode = 0;    // the restore mode passed over them
    std::int64_t skippedUnsafe = 0;    // their names would leave the destination
    std::int64_t skippedByHandler = 0; // OnRestoreFile declined them
    std::int64_t failed = 0;           // their folder or file could not be written
    std::int64_t skipped() const { return skippedByMode + skippedUnsafe + skippedByHandler; }
};

// Error codes reported through OnError.
enum : int {
    beNone = 0,
    beCannotReadFile = 1,
    beCannotReadArchive = 3,
    beCannotWriteArchive = 4,
    beInvalidArchive = 5,
    beCompressionError = 6,
    beCannotCreateTempFile = 7,
};

// The fixed English text of an error code; empty for 0 and unknown codes.
const char* BackupErrorText(int code);

// The archive engine: writes archives from lists of files and folder masks
// (Backup) and reads and restores them (ReadArchiveInfo, Restore,
// TestArchive). One instance per program; a run is synchronous on the
// caller's thread and raises every event there. Cancel() may be called from
// any thread.
class TBackupFile {
public:
    // Archive name that makes Backup write to OutStream and the readers read
    // from InStream.
    static constexpr const char* StreamName = ":STREAM";

    TBackupFile();
    ~TBackupFile();
    TBackupFile(const TBackupFile&) = delete;
    TBackupFile& operator=(const TBackupFile&) = delete;

    // ---- Settings ---------------------------------------------------------
    std::string Version() const { return "5.10"; }
    std::string BackupTitle;
    TCompressionLevel CompressionLevel = clFastest;
    TRestoreMode RestoreMode = rmAll;
    std::int64_t MaxSize = 0; // 0, or at least MinMaxSize
    bool SetArchiveFlag = false;
    bool RestoreFullPath = false;
    bool SaveFileID = false;
    // Threads that compress and inflate chunks; 0 uses one per core this
    // program may run on. The archive is the same bytes for any number.
    unsigned ThreadCount = 0;
    // Where the reader looks for the next volume: beside the current one
    // when empty; an OnNeedDisk handler sets it to the folder the user named.
    std::string VolumeFolder;

    TBackupMode BackupMode() const { return backupMode_; }
    // Assigning bmIncremental also sets SetArchiveFlag; bmAll leaves it.
    void setBackupMode(TBackupMode mode);

    static constexpr std::int64_t MinMaxSize = 65536;

    // The archive-attribute store used by bmIncremental and SetArchiveFlag,
    // owned by the caller. Without a store every file counts as changed and
    // clearing does nothing.
    void setArchiveFlagStore(ArchiveFlagStore* store) { flagStore_ = store; }
    ArchiveFlagStore* archiveFlagStore() const { return flagStore_; }

    // Streams used with the archive name ":STREAM" (caller-owned).
    std::ostream* OutStream = nullptr;
    std::istream* InStream = nullptr;

    // ---- Events -------------------------------------------------------------
    TProgressEvent OnProgress;
    TCounterEvent OnCounter;
    TNeedDiskEvent OnNeedDisk;
    TRestoreFileEvent OnRestoreFile;
    TFileRestoredEvent OnFileRestored;
    TBackupErrorEvent OnError;
    // Raised by TestArchive for each file entry once all its data is read
    // and found sound (the stored file list is no file entry).
    TEntryTestedEvent OnEntryTested;
    // Called at the writer's yield points (before each file is measured,
    // after each file's "-2" counter, around each chunk). A service that
    // runs the engine on its own thread processes its queue here.
    std::function<void()> OnYield;

    // ---- Lists ----------------------------------------------------------------
    // Files given up by Backup, links to folders its scan did not enter,
    // and what Restore passed over as unsafe or could not write; appended
    // to, never cleared by the engine.
    std::vector<std::string> SkippedList;
    // Path fragments (compared without ASCII case) excluded from folder scans.
    std::vector<std::string> ExcludeList;
    // The FileList entries of the last Backup that named no file and whose
    // scan found none (a missing folder, a mask that matches nothing).
    std::vector<std::string> EntriesMatchingNothing;

    // How SkippedList names a link to a folder that a scan did not enter.
    static constexpr const char* FolderLinkNotFollowed = "link to a folder, not followed: ";

    // ---- Operations -----------------------------------------------------------
    // Writes the archive; true when it was completed (EndMarker written).
    bool Backup(const std::vector<std::string>& FileList, const std::string& ArchiveName);

    // Restores the archive's files to their stored paths (DestFolder empty)
    // or below DestFolder. True when the run ended without error or stop.
    bool Restore(const std::string& ArchiveName, const std::string& DestFolder);

    // Reads title, counts and (when FileList is given) the stored file list,
    // which replaces FileList's contents when present. True when the header
    // was read.
    bool ReadArchiveInfo(const std::string& ArchiveName, std::vector<std::string>* FileList, std::string& Title);

    // Reads every entry and inflates every chunk across volumes, writing
    // nothing. True when the archive is sound; otherwise ErrorCode and
    // ErrorDetail name the first fault.
    bool TestArchive(const std::string& ArchiveName);

    // Clears the continue flag; safe from any thread.
    void Cancel() { continue_.store(false); }

    // ---- Run state ------------------------------------------------------------
    std::int64_t FileCount() const { return fileCount_; }
    std::int64_t FilesDone() const { return filesDone_; }
    std::int64_t TotalBytes() const { return totalBytes_; }
    std::int64_t BytesDone() const { return bytesDone_; }
    const std::string& CurrentFile() const { return currentFile_; }
    // The stored name of the entry being restored (CurrentFile is its target).
    const std::string& CurrentEntryName() const { return currentEntryName_; }
    const TRestoreTally& RestoreTally() const { return restoreTally_; }
    int ErrorCode() const { return errorCode_; }
    bool Continue() const { return continue_.load(); }
    // Where the error of the last run happened, when known (a path and an
    // archive offset for faults in an archive); empty otherwise.
    const std::string& ErrorDetail() const { return errorDetail_; }

private:
    struct ScanState;

    // Writer (backup_writer.cpp, backup_selection.cpp)
    void selectFiles(const std::vector<std::string>& fileList, const std::string& archiveName,
                     std::vector<std::string>& work);
    void scanMask(const std::string& mask, bool subfolders, std::vector<std::string>& work, ScanState& scan);
    void measureFiles(std::vector<std::string>& work, std::string& idText, std::vector<std::int64_t>& sizes);
    bool openArchiveForWriting(const std::string& archiveName);
    void writeHeader();
    void writeEntry(const std::vector<std::string>& work, size_t position, BackupPipeline& pipeline,
                    PendingFlagClears& clears);
    void writeDataSection(BackupPipeline& pipeline, bool& moreChunks);
    void writeChunk(BackupPipeline& pipeline, bool& moreChunks);
    void switchVolumeForWriting();
    bool finishArchive();

    // Reader (archive_reading.cpp, archive_restore.cpp, archive_info_and_test.cpp)
    enum class SectionTarget { Skip, Verify, File, Memory };
    struct RestoreEntry {
        bool started = false;
        bool doRestore = true;
        DosDateTime fileDate = 0;
        std::string target;
        // Set when the target lies below a destination folder, where no
        // link is followed.
        std::string destFolder;
        std::string relative;
    };
    bool openArchiveForReading(const std::string& archiveName);
    void closeArchiveSource();
    // Ends Restore and TestArchive: closes the archive, raises the final
    // progress and error events, and gives the run's result.
    bool finishReadingRun();
    void failInArchive(int code, const std::string& what);
    bool readHeader(std::string& title);
    bool readName(std::string& name, bool& end);
    // What the next name of the archive leads to: the end (the EndMarker, a
    // fault or a volume that cannot be had), an entry, or a data section
    // that continues the current file in the next volume, now open.
    enum class EntryStep { End, Entry, Continuation };
    EntryStep nextEntry(std::string& name);
    // Reads a data section's marker; a wrong one fails the run with
    // `wrongMarkerCode`.
    bool readSectionMarker(int wrongMarkerCode);
    bool readDataSection(SectionTarget target, BufferedFileWriter* file, std::string* memory);
    bool readChunk(SectionTarget target, BufferedFileWriter* file, std::string* memory, size_t size, bool raw);
    // Puts one chunk's data where the section goes; false (after failing the
    // run) when it cannot be written or did not inflate.
    bool takeChunkData(SectionTarget target, BufferedFileWriter* file, std::string* memory,
                       std::span<const std::byte> data, bool inflated, std::int64_t chunkOffset);
    bool openNextVolumeForReading(const std::string& switchName);
    void restoreEntries(const std::string& archiveName, const std::string& destFolder);
    void restoreEntriesOf(const std::string& archiveName, const std::string& destFolder);
    // What stands under the target of stored `name` before it is restored:
    // looked up through the destination's open folders when it lies below them.
    TargetStatus lookUpTarget(const std::string& name, const std::string& target);
    void restoreEntry(const std::string& name, const std::string& archiveName, const std::string& destFolder,
                      RestoreEntry& entry);
    // The rest of restoreEntry once the entry's date is known.
    void restoreDatedEntry(const std::string& name, const std::string& archiveName, const std::string& destFolder,
                           RestoreEntry& entry);
    // Restores the small entries read ahead at the current position; false
    // when the next entry is not one.
    bool restoreReadAheadEntries(const std::string& archiveName, const std::string& destFolder, RestoreEntry& entry);
    // Writes the data of the entry read ahead that is being restored.
    bool writeReadAheadData(BufferedFileWriter& file);
    bool targetAllowed(const std::string& name, const std::string& archiveName, const std::string& target,
                       const TargetStatus& status);
    bool openRestoreTarget(RestoreEntry& entry, bool append, BufferedFileWriter& file);
    void continueAcrossVolume(RestoreEntry& entry);
    // Creates the folder of a restore target; a failure is reported and
    // counted, and the file is passed over.
    bool createTargetFolder(const std::string& target);
    void reportFolderNotCreated(const std::string& folder, const std::string& reason, const std::string& target);
    void passOverSection();
    bool extractToTarget(RestoreEntry& entry, bool append);
    bool readStoredFileList(std::vector<std::string>& fileList);
    void verifyEntries();

    // Shared (backup_file.cpp)
    void beginRun();
    void fail(int code, std::string detail = {});
    // Records an error that spoils one file only: the run goes on.
    void failOneFile(int code, std::string detail);
    void raiseProgress(const std::string& filename, TPercentage percent);
    void raiseCounter(int dirCount, int fileCount, const std::string& dir);
    bool raiseNeedDisk(std::uint16_t diskId);
    void reportError();
    void yieldPoint();
    TPercentage percentDone() const;
    unsigned workerThreads() const;

    TBackupMode backupMode_ = bmAll;
    ArchiveFlagStore* flagStore_ = nullptr;

    std::int64_t fileCount_ = 0;
    std::int64_t filesDone_ = 0;
    std::int64_t totalBytes_ = 0;
    std::int64_t bytesDone_ = 0;
    std::string currentFile_;
    std::string currentEntryName_;
    TRestoreTally restoreTally_;
    int errorCode_ = 0;
    std::string errorDetail_;
    std::atomic<bool> continue_{true};

    // Working data of the run in progress.
    std::uint16_t volume_ = 1;
    bool useVolumes_ = false;
    bool hasFileList_ = false;
    std::string volumePath_;
    std::unique_ptr<ArchiveSink> sink_;
    std::unique_ptr<ArchiveSource> source_;
    std::unique_ptr<ChunkInflater> inflater_;
    std::unique_ptr<InflatePipeline> inflatePipeline_; // during Restore and TestArchive
    std::unique_ptr<EntryReadAhead> entryReadAhead_;   // during Restore
    // The entry being restored when it was read ahead: its data section is
    // in the batch, no longer in the archive source.
    const ReadAheadEntry* readAheadEntry_ = nullptr;
    const EntryBatch* readAheadBatch_ = nullptr;
    // During Restore, owned by restoreEntries: the destination's open
    // folders (null without a destination) and the archive being read.
    DestinationTree* destination_ = nullptr;
    const OwnArchive* ownArchive_ = nullptr;
    std::vector<std::byte> pieceBuffer_;
    std::vector<std::byte> outputBuffer_;
    std::vector<std::byte> blockBuffer_; // source reads and restore writes
};

} // namespace ulvex
