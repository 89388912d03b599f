/*
 * Picks the archive name for a run by trying minute stamps from the start time onward. For each
 * stamp every target folder is scanned for a file whose name is the stamp followed by a dot, which
 * covers full, incremental and volume files. The first stamp free in all folders wins; nothing is
 * written.
 */
#include "backup/disk_archive_name.h"

#include "common/time_stamp.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace ulvex {

namespace {

bool hasFileWithStem(const std::string& folder, const std::string& stem)
{
    std::error_code ec;
    // A folder that cannot be read stops the scan and counts as holding no match.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
            name[stem.size()] == '.')
            return true;
    }
    return false;
}

} // namespace

std::string DiskArchiveName(const std::tm& start, TBackupMode mode,
                            const std::vector<std::string>& targetFolders)
{
    const char* extension = mode == bmAll ? ".QBU" : ".QBI";
    std::tm moment = start;
    // Seconds are dropped so each shift moves to the next whole minute.
    moment.tm_sec = 0;
    // A day of minutes is far more than same-minute runs can ever take.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const std::string stem = FormatLocalTime(moment, "%Y%m%d-%H%M");
        bool taken = false;
        for (const auto& folder : targetFolders)
            taken = taken || hasFileWithStem(folder, stem);
        if (!taken)
            return stem + extension;
        moment = ShiftLocalTime(moment, std::chrono::minutes(1));
    }
    // Only if all 1440 minutes are taken: the start minute's name, even though it exists.
    return FormatLocalTime(start, "%Y%m%d-%H%M") + extension;
}

} // namespace ulvex
