// ReadArchiveInfo and TestArchive: reading an archive without restoring it.
#include "engine/backup_file.h"

#include "engine/archive_format.h"
#include "engine/archive_source.h"
#include "engine/chunk_codec.h"
#include "engine/inflate_pipeline.h"
#include "platform/file_attributes.h"

#include <new>
#include <optional>

namespace ulvex {

namespace {

// The lines of a stored file list; nothing when a line is longer than any
// stored name can be or when there are more names than an archive can hold.
std::optional<std::vector<std::string>> storedListLines(const std::string& text)
{
    // Splits on CR, LF or CRLF, with CRLF counting as a single break: "a\r\nb\n\nc" gives a, b,
    // "", c, and a final break adds no empty line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // Both bounds are checked before each line is stored, so a list that is too large fails
        // before it can build an oversized vector: no line may exceed 65535 bytes, and the list
        // may hold at most 4u << 20 lines.
        if (end - start > static_cast<size_t>(archive::MaxNameLength) ||
            lines.size() >= archive::MaxStoredListNames)
            return std::nullopt;
        lines.push_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

} // namespace

// ---- ReadArchiveInfo ----------------------------------------------------------

bool TBackupFile::ReadArchiveInfo(const std::string& ArchiveName, std::vector<std::string>* FileList,
                                  std::string& Title)
{
    beginRun();
    Title.clear();
    // The header counters are cleared first, so a failed read does not leave the values of an
    // earlier run.
    totalBytes_ = fileCount_ = filesDone_ = 0;
    // A missing archive file returns false with no error recorded or reported.
    if (ArchiveName != StreamName && !fileExists(ArchiveName))
        return false;
    if (!openArchiveForReading(ArchiveName)) {
        fail(beCannotReadArchive, ArchiveName);
        reportError();
        return false;
    }
    std::string title;
    bool ok = readHeader(title);
    if (ok)
        Title = title;
    else
        failInArchive(beInvalidArchive, "unreadable header");
    // Building the list in memory can throw bad_alloc on a corrupt archive; it is turned into an
    // invalid-archive error instead of escaping the call.
    if (ok && FileList) {
        try {
            ok = readStoredFileList(*FileList);
        } catch (const std::bad_alloc&) {
            fail(beInvalidArchive, "the stored file list does not fit in memory");
            ok = false;
        }
    }
    // The source is closed on every path that opened it, before the error is reported.
    closeArchiveSource();
    reportError();
    return ok;
}

bool TBackupFile::readStoredFileList(std::vector<std::string>& fileList)
{
    std::string name;
    bool end = false;
    if (!readName(name, end))
        return false;
    // An archive whose first entry is not the file list, or that ends at once, is valid with no
    // list; fileList is left untouched then.
    if (end || name != archive::FileListName)
        return true;
    // The list entry's date is read only to move past it.
    std::int32_t date = 0;
    std::string text;
    if (!source_->readInt32(date)) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    if (!readSectionMarker(beInvalidArchive))
        return false;
    // The Memory target appends every inflated chunk of the section to text.
    if (!readDataSection(SectionTarget::Memory, nullptr, &text)) {
        // Whatever went wrong in the list, the caller sees an invalid archive.
        errorCode_ = beInvalidArchive;
        return false;
    }
    auto lines = storedListLines(text);
    if (!lines) {
        failInArchive(beInvalidArchive, "stored file list with an impossible name");
        return false;
    }
    // fileList is replaced only after every line passed the bounds, so a rejected list leaves the
    // caller's vector as it was.
    fileList = std::move(*lines);
    return true;
}

// ---- TestArchive ----------------------------------------------------------------

bool TBackupFile::TestArchive(const std::string& ArchiveName)
{
    beginRun();
    filesDone_ = 0;
    std::string title;
    if (ArchiveName != StreamName && !fileExists(ArchiveName)) {
        fail(beCannotReadArchive, "no archive " + ArchiveName);
    } else if (!openArchiveForReading(ArchiveName)) {
        fail(beCannotReadArchive, ArchiveName);
    } else if (!readHeader(title)) {
        failInArchive(beInvalidArchive, "unreadable header");
    } else {
        bytesDone_ = 0;
        // Each test run gets a new pipeline, replacing any earlier one.
        inflatePipeline_ = std::make_unique<InflatePipeline>(workerThreads(), continue_);
        verifyEntries();
    }
    return finishReadingRun();
}

// Checks every data section of the archive without writing anything, counting entries and
// reporting each one with the number of bytes its sections produced.
void TBackupFile::verifyEntries()
{
    // The entry read last; it is reported once the next name shows that
    // none of its data follows in another volume.
    struct Pending {
        bool any = false;
        std::string name;
        DosDateTime date = 0;
        std::int64_t bytesBefore = 0;
    } pending;
    // The byte count is the growth of bytesDone_ since the entry began: 1000 at its start and 5000
    // when the next name arrives gives 4000.
    const auto reportPending = [&] {
        if (pending.any && OnEntryTested)
            OnEntryTested(*this, pending.name, pending.date, bytesDone_ - pending.bytesBefore);
        pending.any = false;
    };
    std::string name;
    // Clearing continue_ ends the loop and the pending entry is never reported.
    while (continue_.load()) {
        const EntryStep step = nextEntry(name);
        if (step == EntryStep::End) {
            // Only a clean end reports the last entry; after an error its data may be incomplete.
            if (errorCode_ == 0)
                reportPending();
            return;
        }
        // Steps other than Entry and End still read a data section below, and its bytes are added
        // to the pending entry's count.
        if (step == EntryStep::Entry) {
            reportPending();
            std::int32_t date = 0;
            if (!source_->readInt32(date)) {
                failInArchive(beInvalidArchive, "unexpected end of archive");
                return;
            }
            currentFile_ = name;
            // The stored file list is neither counted nor reported as an entry.
            if (name != archive::FileListName) {
                ++filesDone_;
                pending = {true, name, date, bytesDone_};
            }
        }
        // The marker check and the section reader record their own errors, so a failure here just
        // ends the walk.
        if (!readSectionMarker(beInvalidArchive) || !readDataSection(SectionTarget::Verify, nullptr, nullptr))
            return;
    }
}

} // namespace ulvex
