/*
 * Builds and parses the names of FTP backups: job folders and file lists from the job's safe name,
 * backup folders from a kind letter and the run time, archives and volumes from each saved file's
 * path. FtpBackupFolderTime turns a folder name back into a time. FreeFtpBackupFolderName uses it
 * to step forward minute by minute past names already taken. IsFtpArchiveNameOf accepts exactly
 * the plain and numbered forms that FtpArchiveName produces. No state is kept.
 */
#include "backup/ftp_backup_layout.h"

#include "engine/archive_format.h"

#include "platform/ascii_case.h"

#include "common/safe_name.h"
#include "common/time_stamp.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace ulvex {
namespace {

bool parseNumber(std::string_view text, int& value)
{
    // Only a non-empty run of ASCII digits is accepted, so signs, blanks and other characters all
    // fail.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

bool taken(const std::string& name, const std::vector<std::string>& existing)
{
    for (const std::string& other : existing)
        if (asciiEqualsNoCase(name, other))
            return true;
    return false;
}

} // namespace

std::string FtpJobFolderName(std::string_view jobName) { return SafeName(jobName); }

std::string FtpFileListName(std::string_view jobName) { return SafeName(jobName) + ".FLQ"; }

std::string FtpBackupFolderName(bool full, const std::tm& runTime)
{
    return (full ? "F_" : "I_") + FormatLocalTime(runTime, "%Y%m%d_%H_%M");
}

std::optional<std::tm> FtpBackupFolderTime(std::string_view name)
{
    // X_yyyymmdd_hh_nn
    if (name.size() != 16 || name[1] != '_' || name[10] != '_' || name[13] != '_')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (!parseNumber(name.substr(2, 4), year) || !parseNumber(name.substr(6, 2), month) ||
        !parseNumber(name.substr(8, 2), day) || !parseNumber(name.substr(11, 2), hour) ||
        !parseNumber(name.substr(14, 2), minute))
        return std::nullopt;
    // Day is allowed up to 31 whatever the month; hour and minute need no lower bound because they
    // are digits only.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    return MakeLocalTime(year, month, day, hour, minute);
}

std::string FreeFtpBackupFolderName(const std::string& wanted, const std::vector<std::string>& existing)
{
    std::optional<std::tm> time = FtpBackupFolderTime(wanted);
    // A name that does not parse as a backup folder is returned unchanged even when it is taken.
    if (!time || !taken(wanted, existing))
        return wanted;
    // Bounded: a listing cannot hold more names than this.
    for (std::size_t step = 0; step <= existing.size(); ++step) {
        *time = ShiftLocalTime(*time, std::chrono::minutes(1));
        // The kind letter is kept; e.g. when "F_20240303_20_15" and "..._20_16" both exist, the
        // result is "F_20240303_20_17".
        std::string candidate = std::string(1, wanted.front()) + "_" + FormatLocalTime(*time, "%Y%m%d_%H_%M");
        if (!taken(candidate, existing))
            return candidate;
    }
    // Reached only when every tried minute was taken; the wanted name is returned as is.
    return wanted;
}

std::string FtpArchiveName(std::string_view fullPath) { return SafeName(fullPath) + ".QBF"; }

std::string FtpArchiveName(std::string_view fullPath, int n)
{
    // n = 1, as AssignFtpArchiveNames first asks, gives the plain name.
    if (n < 2)
        return FtpArchiveName(fullPath);
    return SafeName(fullPath) + "_" + std::to_string(n) + ".QBF";
}

bool IsFtpArchiveNameOf(std::string_view archiveName, std::string_view fullPath)
{
    const std::string base = SafeName(fullPath);
    // The prefix and ".QBF" are compared exactly here, with case mattering.
    if (archiveName.size() < base.size() + 4 || archiveName.substr(0, base.size()) != base ||
        archiveName.substr(archiveName.size() - 4) != ".QBF")
        return false;
    std::string_view middle = archiveName.substr(base.size(), archiveName.size() - base.size() - 4);
    if (middle.empty())
        return true;
    int n = 0;
    // The middle part must be "_" and digits with no leading zero, worth at least 2: "_2" passes,
    // while "_", "_1" and "_02" fail.
    return middle.front() == '_' && middle.size() > 1 && middle[1] != '0' && parseNumber(middle.substr(1), n) &&
           n >= 2;
}

std::string FtpVolumeName(std::string_view archiveName, int volume)
{
    // The volume number is turned into the archive engine's three-digit volume form, so these
    // names match what the engine writes.
    return archive::volumePath(std::string(archiveName), archive::volumeDigits(static_cast<unsigned>(volume)));
}
} // namespace ulvex
