/*
 * Names, catalogues and prunes version archives. Names come from VersionTimeStamp and
 * VersionArchiveName, and NewVersionArchiveName numbers a name that is taken. The catalogue
 * functions keep filelist.lst, whose first row is a header, in step with the archives. Pruning
 * compares the zero-padded stamps as plain strings, which sort in time order. RemoveOldVersions
 * drops records below a limit together with their files, and RemoveUncataloguedVersions deletes
 * matching archives that no record names.
 */
#include "backup/version_archive.h"

#include "platform/folder_files.h"
#include "platform/join_path.h"
#include "common/safe_name.h"
#include "common/time_stamp.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvex {
namespace {

constexpr std::string_view kArchiveExtension = ".QBU";
constexpr int kMostSameNameVersions = 10000;
// 100000 days in minutes, 144000000, well inside the range of int.
constexpr int kLongestAgeMinutes = 100000 * 24 * 60;

bool Exists(const std::string& path) {
    struct stat info{};
    // lstat does not follow links, so a symbolic link, even a dangling one, makes the name count
    // as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

// A catalogue read from disk may hold anything; only a plain name of a file
// in the folder itself may be deleted.
bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// "yyyy-mm-dd__hh_nn_ss", "_", anything, ".QBU": a name this program gives.
bool IsVersionArchiveName(std::string_view name) {
    constexpr std::string_view pattern = "dddd-dd-dd__dd_dd_dd_";
    // Besides the ending, at least one character must lie between the 21-character stamp prefix
    // and .QBU.
    if (name.size() <= pattern.size() + kArchiveExtension.size() || !name.ends_with(kArchiveExtension))
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (pattern[i] == 'd' ? !digit : name[i] != pattern[i]) return false;
    }
    return true;
}

std::string CatalogueFile(const std::string& folder) {
    return JoinPath(folder, kCatalogueFileName);
}

} // namespace

std::string VersionTimeStamp(const std::tm& time) {
    return FormatLocalTime(time, "%Y-%m-%d__%H_%M_%S");
}

std::string VersionArchiveName(std::string_view stamp, std::string_view path) {
    return std::string(stamp) + "_" + SafeName(path) + std::string(kArchiveExtension);
}

std::string NewVersionArchiveName(const std::string& folder, std::string_view stamp, std::string_view path) {
    const std::string plain = VersionArchiveName(stamp, path);
    std::string name = plain;
    // With X.QBU taken this tries X_2.QBU, X_3.QBU and so on. Once number passes 10000 the loop
    // stops and returns the last name tried.
    for (int number = 2; Exists(JoinPath(folder, name)) && number <= kMostSameNameVersions; ++number) {
        name = plain;
        name.insert(name.size() - kArchiveExtension.size(), "_" + std::to_string(number));
    }
    return name;
}

std::string VersionRemovalLimit(const std::tm& now, int removeMinutes) {
    // Negative minutes give the current time as the limit; 90 minutes gives the stamp of now less
    // an hour and a half.
    const int age = std::clamp(removeMinutes, 0, kLongestAgeMinutes);
    return VersionTimeStamp(ShiftLocalTime(now, -std::chrono::minutes(age)));
}

Table NewCatalogue(CatalogueHeader header) {
    return Table{{"Org.Name", header == CatalogueHeader::Service ? "Date Time" : "DateTime", "BackupName"}};
}

Table ReadCatalogue(const std::string& folder, CatalogueHeader header) {
    Table catalogue;
    if (readTableFile(CatalogueFile(folder), catalogue) != TableFileStatus::Ok || catalogue.empty())
        return NewCatalogue(header);
    // Cells past the catalogue's columns mean nothing. A damaged line of
    // thousands of commas would otherwise widen every record to match when
    // the catalogue is written back, a file hundreds of times its size.
    for (TableRow& row : catalogue)
        if (row.size() > kCatalogueColumnCount)
            row.resize(kCatalogueColumnCount);
    return catalogue;
}

bool WriteCatalogue(const std::string& folder, const Table& catalogue, TableStyle style) {
    return writeTableFile(CatalogueFile(folder), catalogue, style, nullptr, FilePermissions::OwnerOnly) ==
           TableFileStatus::Ok;
}

void AddCatalogueRecord(Table& catalogue, std::string_view path, std::string_view stamp,
                        std::string_view archiveName) {
    // A catalogue gets its header row first, so row 0 is always the header that RemoveOldVersions
    // keeps untested.
    if (catalogue.empty()) catalogue = NewCatalogue(CatalogueHeader::Desktop);
    catalogue.push_back(TableRow{std::string(path), std::string(stamp), std::string(archiveName)});
}

int RemoveOldVersions(const std::string& folder, Table& catalogue, std::string_view limit,
                      const PendingWork& beforeEach) {
    if (catalogue.empty()) return 0;
    Table kept;
    kept.reserve(catalogue.size());
    kept.push_back(std::move(catalogue.front()));
    int removed = 0;
    for (std::size_t row = 1; row < catalogue.size(); ++row) {
        if (beforeEach) beforeEach();
        TableRow& record = catalogue[row];
        const std::string_view stamp = record.size() > ccDateTime ? record[ccDateTime] : std::string_view();
        // String order matches time order because the stamps are fixed-width and zero-padded. A
        // record without a stamp cell compares as empty, which is below any non-empty limit, so it
        // is removed.
        if (!(stamp < limit)) {
            kept.push_back(std::move(record));
            continue;
        }
        const std::string_view archive = record.size() > ccBackupName ? record[ccBackupName] : std::string_view();
        if (IsPlainFileName(archive)) ::unlink(JoinPath(folder, archive).c_str());
        // Counted even when the name was not plain or unlink failed.
        ++removed;
    }
    catalogue = std::move(kept);
    return removed;
}

int RemoveUncataloguedVersions(const std::string& folder, const Table& catalogue, std::string_view notAfter) {
    const auto names = FileNamesInFolder(folder);
    if (!names) return 0;
    int removed = 0;
    for (const std::string& name : *names) {
        // Only the first notAfter.size() characters, the stamp part, are compared, so an archive
        // stamped exactly notAfter still qualifies.
        if (!IsVersionArchiveName(name) || std::string_view(name).substr(0, notAfter.size()) > notAfter) continue;
        const bool catalogued = std::any_of(catalogue.begin(), catalogue.end(), [&](const TableRow& record) {
            return record.size() > ccBackupName && record[ccBackupName] == name;
        });
        // Unlike RemoveOldVersions, only archives actually deleted are counted.
        if (!catalogued && ::unlink(JoinPath(folder, name).c_str()) == 0) ++removed;
    }
    return removed;
}

} // namespace ulvex
