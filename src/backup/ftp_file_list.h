#pragma once

#include "common/table.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// One file of a job's source as the FTP file list records it.
struct FtpFileRecord {
    bool active = false;         // "Active": saved in this run
    std::string fqfn;            // "FQFN": full path
    std::int64_t size = 0;       // "Size": bytes
    std::string last;            // "Last": time when last saved, "yyyy-mm-dd hh:nn"
    std::string now;             // "Now": time found by this run's scan
    std::string backupFileName;  // "BackupFileName": the file's latest archive

    bool operator==(const FtpFileRecord&) const = default;
};

// Totals of the records marked for saving.
struct FtpChangeSummary {
    int files = 0;
    std::int64_t bytes = 0;
};

// The FTP file list of one job: a table of six columns, row 0 the header
// ("Active", "FQFN", "Size", "Last", "Now", "BackupFileName").
class FtpFileList {
public:
    std::vector<FtpFileRecord> records;

    // A new list: no records, or one empty record as the desktop program
    // writes it at the start of a full run.
    static FtpFileList Empty(bool withEmptyRecord);

    // Reads a stored list; the headers are set anew and missing cells are
    // empty. An archive name that is not a single path component ("/" in it,
    // "." or "..") is dropped. Missing and Failed leave the list unchanged.
    TableFileStatus load(const std::filesystem::path& file, std::string* error = nullptr);
    // Writes the whole list; the old file stays intact when writing fails.
    // The desktop program writes empty cells as "", the service bare.
    TableFileStatus save(const std::filesystem::path& file, TableStyle style = TableStyle::QuoteEmpty,
                         std::string* error = nullptr) const;

    Table toTable() const;
    static FtpFileList fromTable(const Table& table);

    // The record of a path (compared without regard to ASCII case), or null.
    FtpFileRecord* find(std::string_view fullPath);
    // The record whose archive is `archiveName`, or null.
    const FtpFileRecord* findByArchive(std::string_view archiveName) const;

    // Drops records with an empty "Now" or "FQFN" (files that are gone, and
    // the empty record), marks every record whose "Now" is later than its
    // "Last" (plain text order) as active, and returns their count and bytes.
    FtpChangeSummary markChanged();

    // After a successful job: "Now" becomes "Last" and "Now" is emptied.
    void commitScanTimes();
};

// A modification time as the file list writes it: "yyyy-mm-dd hh:nn".
std::string FtpListTimeText(const std::tm& localTime);

} // namespace ulvex
