#pragma once

// Version archives of the immediate backup and their catalogue.
//
// A version archive holds one saved version of one file. Its name is the time
// stamp of the save ("yyyy-mm-dd__hh_nn_ss"), "_", the safe name of the
// file's full path and ".QBU". The catalogue "filelist.lst" in the same
// folder is a table with one record per version: the full path, the time
// stamp and the archive's file name.

#include "common/table.h"
#include "platform/process.h"

#include <ctime>
#include <string>
#include <string_view>

namespace ulvex {

inline constexpr const char* kCatalogueFileName = "filelist.lst";

// Catalogue columns.
enum CatalogueColumn : std::size_t {
    ccOriginalName = 0,
    ccDateTime = 1,
    ccBackupName = 2,
};
inline constexpr std::size_t kCatalogueColumnCount = 3;

// The header row a new catalogue gets: the desktop program writes
// "DateTime", the service "Date Time" in column 1.
enum class CatalogueHeader { Desktop, Service };

// `time` as "yyyy-mm-dd__hh_nn_ss".
std::string VersionTimeStamp(const std::tm& time);

// stamp + "_" + SafeName(path) + ".QBU".
std::string VersionArchiveName(std::string_view stamp, std::string_view path);

// The archive name for a version saved in `folder`: VersionArchiveName when
// no file of that name exists there yet; otherwise (two paths with the same
// safe name saved in the same second) the first free name with "_2", "_3",
// ... before ".QBU", so that no saved version replaces another.
std::string NewVersionArchiveName(const std::string& folder, std::string_view stamp, std::string_view path);

// The time stamp below which versions are removed: `now` less
// `removeMinutes` minutes.
std::string VersionRemovalLimit(const std::tm& now, int removeMinutes);

// An empty catalogue: only its header row.
Table NewCatalogue(CatalogueHeader header);

// Reads "filelist.lst" of `folder`, keeping the header row it has. A missing
// file gives a new catalogue; a file that cannot be read gives an empty one
// (with a new header row).
Table ReadCatalogue(const std::string& folder, CatalogueHeader header);

// Writes the catalogue to "filelist.lst" of `folder`. False when it could not
// be written; the file is then left as it was.
bool WriteCatalogue(const std::string& folder, const Table& catalogue, TableStyle style = TableStyle::QuoteEmpty);

// Appends the record of one saved version.
void AddCatalogueRecord(Table& catalogue, std::string_view path, std::string_view stamp,
                        std::string_view archiveName);

// Removes the records whose time stamp is less than `limit` and deletes their
// archives in `folder` (a failure to delete is ignored; the record goes all
// the same). Only plain file names in the BackupName cell are deleted, never
// a path that leads elsewhere. `beforeEach` runs before each record. Returns
// the number of records removed.
int RemoveOldVersions(const std::string& folder, Table& catalogue, std::string_view limit,
                      const PendingWork& beforeEach = {});

} // namespace ulvex
