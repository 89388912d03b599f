#pragma once

// Thinning out the disk archives of a job's target folder: old full archives
// go together with the incremental archives and volume files that sort
// before them, while the newest full archive and a minimum number of older
// ones always stay.
//
// Archive names: "yyyymmdd-hhnn." followed by "QBU" (full), "QBI"
// (incremental) or three digits (a further volume). Other files are never
// touched.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// True for a name of the disk archive pattern (full, incremental or volume).
bool IsDiskArchiveName(std::string_view name);

// True for a full archive name of that pattern (extension QBU in any case).
bool IsFullArchiveName(std::string_view name);

// The cutoff date: `today` less `maxAgeDays` days, as "yyyymmdd".
std::string RemovalCutoff(const std::tm& today, int maxAgeDays);

// The full archives that may go, oldest first: `fullArchives` (any order)
// without the newest one and without the `minKeep` newest of the rest.
std::vector<std::string> RemovalCandidates(std::vector<std::string> fullArchives, int minKeep);

// The newest candidate whose date (its first eight characters) is older than
// the cutoff; empty when none is.
std::string RemovalBoundary(const std::vector<std::string>& candidates, std::string_view cutoff);

// Removes the old archives of `folder` as of `today` and returns the number
// of files deleted. Read-only files and files that cannot be deleted stay and
// are not counted. A missing or unreadable folder gives 0.
int RemoveOldDiskArchives(const std::string& folder, int maxAgeDays, int minKeep, const std::tm& today);

// The same as of the current local date.
int RemoveOldDiskArchives(const std::string& folder, int maxAgeDays, int minKeep);

} // namespace ulvex
