/*
 * Thins out the archives of one folder. Full archive names are collected and sorted, which by the
 * fixed-width stamp is date order. The newest one and the minKeep before it are excluded, and the
 * newest remaining whose date is older than the cutoff becomes the boundary. Every archive name
 * that sorts at or below the boundary is deleted, read-only files excepted.
 */
#include "backup/disk_backup_retention.h"

#include "backup/delete_files.h"
#include "platform/folder_files.h"
#include "platform/join_path.h"
#include "common/time_stamp.h"

#include <algorithm>
#include <chrono>

namespace ulvex {
namespace {

// Beyond this age every date is older than any archive; the limit keeps the
// date arithmetic in range.
constexpr int kLongestAgeDays = 100000;

constexpr std::size_t kStampLength = 13; // "yyyymmdd-hhnn"

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// `upper` must already be uppercase; only ASCII a-z are folded.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

bool HasArchiveStamp(std::string_view name) {
    // Length 17: 13 stamp characters, the dot and a three-character extension, with '-' at
    // position 8.
    if (name.size() != kStampLength + 4 || name[8] != '-' || name[kStampLength] != '.') return false;
    for (std::size_t i = 0; i < kStampLength; ++i)
        if (i != 8 && !IsDigit(name[i])) return false;
    return true;
}

} // namespace

bool IsDiskArchiveName(std::string_view name) {
    if (!HasArchiveStamp(name)) return false;
    const std::string_view extension = name.substr(kStampLength + 1);
    if (EqualsIgnoringCase(extension, "QBU") || EqualsIgnoringCase(extension, "QBI")) return true;
    // Three digits mark a further volume, e.g. ".001".
    return std::all_of(extension.begin(), extension.end(), IsDigit);
}

bool IsFullArchiveName(std::string_view name) {
    return HasArchiveStamp(name) && EqualsIgnoringCase(name.substr(kStampLength + 1), "QBU");
}

std::string RemovalCutoff(const std::tm& today, int maxAgeDays) {
    // Negative ages act as 0, so the cutoff is today itself.
    const int age = std::clamp(maxAgeDays, 0, kLongestAgeDays);
    return FormatLocalTime(ShiftLocalTime(today, -std::chrono::days(age)), "%Y%m%d");
}

std::vector<std::string> RemovalCandidates(std::vector<std::string> fullArchives, int minKeep) {
    if (fullArchives.empty()) return {};
    std::sort(fullArchives.begin(), fullArchives.end());
    // After the sort the last name is the newest.
    fullArchives.pop_back(); // the newest full archive always stays
    const std::size_t keep = static_cast<std::size_t>(std::max(minKeep, 0));
    if (fullArchives.size() <= keep) return {};
    // Keeps the oldest ones: with A<B<C<D<E and minKeep 2, E is dropped, then C and D are kept,
    // leaving A and B.
    fullArchives.resize(fullArchives.size() - keep);
    return fullArchives;
}

std::string RemovalBoundary(const std::vector<std::string>& candidates, std::string_view cutoff) {
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if (std::string_view(*it).substr(0, 8) < cutoff) return *it;
    return {};
}

int RemoveOldDiskArchives(const std::string& folder, int maxAgeDays, int minKeep, const std::tm& today) {
    const auto names = FileNamesInFolder(folder);
    if (!names) return 0;

    std::vector<std::string> fullArchives;
    for (const std::string& name : *names)
        if (IsFullArchiveName(name)) fullArchives.push_back(name);

    const std::string boundary =
        RemovalBoundary(RemovalCandidates(std::move(fullArchives), minKeep), RemovalCutoff(today, maxAgeDays));
    if (boundary.empty()) return 0;

    int removed = 0;
    for (const std::string& name : *names)
        if (IsDiskArchiveName(name) && name <= boundary && DeleteUnlessReadOnly(JoinPath(folder, name)))
            ++removed;
    return removed;
}

int RemoveOldDiskArchives(const std::string& folder, int maxAgeDays, int minKeep) {
    return RemoveOldDiskArchives(folder, maxAgeDays, minKeep, LocalNow());
}

} // namespace ulvex
