#pragma once

// Report files of the backup runs: their names, the padded labels and
// number formatting of their lines, and the removal of old ones.
//
// A report file is named "BackupReport_", the time stamp
// "yyyy_mm_dd__hh_nn" and ".rep". A later report of the same minute gets
// "_2", "_3", ... before ".rep".

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace ulvex {

// Width of a padded label before its ": ".
inline constexpr std::size_t kPadLabelWidth = 40;

// `label` cut to its first 40 characters, then filled up to 40 characters
// with "." at odd and " " at even lengths, then ": ". The value that follows
// starts in column 43. Characters are counted as a terminal shows them: a
// UTF-8 sequence is one character, and a cut never splits one.
std::string PadLabel(std::string_view label);

// `value` in decimal with `separator` between groups of three digits:
// 1234567 with "." gives "1.234.567".
std::string FormatThousands(std::int64_t value, std::string_view separator);

// The same with the thousands separator of the user's numeric locale
// (LC_NUMERIC / LANG); "." when that locale has none.
std::string FormatThousands(std::int64_t value);

// True for the archive engine's temporary file-list file ("FID...tmp"),
// which the file details of a report leave out.
bool IsFileListTempFile(std::string_view path);

// A file-details line: "file ", `count` right-aligned in six characters,
// ": " and the path.
std::string FileDetailLine(int count, std::string_view path);

// "BackupReport_" + `time` as "yyyy_mm_dd__hh_nn" + ".rep".
std::string ReportFileName(const std::tm& time);

// True for a name of the report file form, with or without a "_N" suffix.
bool IsReportFileName(std::string_view name);

// The path of a new report file for `time` in `folder`: the plain name when
// no file has it yet, otherwise the first free of the "_2", "_3", ... names.
std::string NewReportFilePath(const std::string& folder, const std::tm& time);

// Deletes the report files of `folder` whose names sort before the name of a
// report made `removeDays` days before `now` (plain byte comparison). Files
// of another name, read-only files and files that cannot be deleted stay.
// Returns the number of files deleted.
int RemoveOldReports(const std::string& folder, int removeDays, const std::tm& now);

} // namespace ulvex
