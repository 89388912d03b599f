/*
 * Names, finds and prunes backup report files, and formats pieces of report lines. A report name
 * is the prefix, a minute stamp from kStampFormat and the extension, with "_N" added before the
 * extension when that minute's name already exists. IsReportFileName accepts exactly that shape.
 * RemoveOldReports relies on name order following stamp order, so it can prune by plain string
 * comparison against a cutoff name. Label padding and thousands grouping shape the columns of
 * report lines.
 */
#include "common/report_file.h"

#include "platform/text_pieces.h"

#include "platform/delete_unless_read_only.h"
#include "platform/folder_files.h"
#include "platform/join_path.h"
#include "common/time_stamp.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

namespace ulvex {
namespace {

constexpr std::string_view kReportPrefix = "BackupReport_";
constexpr std::string_view kReportExtension = ".rep";
// Each 'd' must be an ASCII digit and every other character must match literally, so a stamp has
// the fixed width that kStampFormat produces.
constexpr std::string_view kStampPattern = "dddd_dd_dd__dd_dd";
constexpr const char* kStampFormat = "%Y_%m_%d__%H_%M";
constexpr const char* kFallbackSeparator = ".";
// This caps the numbered names tried, so the search always ends.
constexpr int kMostSameMinuteReports = 10000;
constexpr int kLongestAgeDays = 100000;

// UTF-8 continuation bytes have the form 10xxxxxx and do not start a new character.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool MatchesStamp(std::string_view text) {
    if (text.size() != kStampPattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kStampPattern[i] == 'd' ? !isAsciiDigit(text[i]) : text[i] != kStampPattern[i]) return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat info{};
    // lstat does not follow links, so a symbolic link counts as existing even when its target does
    // not.
    return ::lstat(path.c_str(), &info) == 0;
}

std::string SameMinuteName(const std::tm& time, int number) {
    std::string name = ReportFileName(time);
    // "_N" goes just before ".rep"; for example, number 3 turns "...__HH_MM.rep" into
    // "...__HH_MM_3.rep".
    name.insert(name.size() - kReportExtension.size(), "_" + std::to_string(number));
    return name;
}

// The thousands separator of the user's numeric locale, read without
// touching the program's global locale.
std::string LocaleSeparator() {
    locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return kFallbackSeparator;
    // The text is copied before freelocale, because the pointer belongs to that locale. An empty
    // separator falls back to ".".
    std::string separator = ::nl_langinfo_l(THOUSEP, locale);
    ::freelocale(locale);
    return separator.empty() ? kFallbackSeparator : separator;
}

} // namespace

std::string PadLabel(std::string_view label) {
    // Widths count characters, not bytes: a UTF-8 sequence is one column.
    std::string result;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (!IsContinuationByte(label[i])) {
            // The cut happens only at the lead byte of the next character, so the last kept
            // character keeps all its continuation bytes.
            if (characters == kPadLabelWidth) break;
            ++characters;
        }
        result += label[i];
    }
    // Padding alternates, with odd positions getting '.' and even ones ' ', which gives a dotted
    // leader to the ": ".
    for (; characters < kPadLabelWidth; ++characters) result += (characters % 2 == 1) ? '.' : ' ';
    return result + ": ";
}

std::string FormatThousands(std::int64_t value, std::string_view separator) {
    // Work on the magnitude as unsigned so that the smallest value has one.
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);

    std::string result = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it. For
        // 1234567 with ",", this happens at positions 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) result += separator;
        result += digits[i];
    }
    return result;
}

std::string FormatThousands(std::int64_t value) {
    return FormatThousands(value, LocaleSeparator());
}

std::string ReportFileName(const std::tm& time) {
    return std::string(kReportPrefix) + FormatLocalTime(time, kStampFormat) + std::string(kReportExtension);
}

bool IsReportFileName(std::string_view name) {
    if (!name.starts_with(kReportPrefix) || !name.ends_with(kReportExtension)) return false;
    std::string_view middle = name.substr(kReportPrefix.size());
    middle.remove_suffix(kReportExtension.size());
    // A middle shorter than the pattern is cut only to its own length, so MatchesStamp rejects it
    // on size. After the stamp, only nothing or "_" plus at least one digit is accepted.
    if (!MatchesStamp(middle.substr(0, std::min(middle.size(), kStampPattern.size())))) return false;
    const std::string_view suffix = middle.substr(kStampPattern.size());
    if (suffix.empty()) return true;
    return suffix.size() >= 2 && suffix[0] == '_' && std::all_of(suffix.begin() + 1, suffix.end(), isAsciiDigit);
}

std::string NewReportFilePath(const std::string& folder, const std::tm& time) {
    std::string path = JoinPath(folder, ReportFileName(time));
    // The plain name is tried first, then "_2", "_3" and so on.
    for (int number = 2; Exists(path) && number <= kMostSameMinuteReports; ++number)
        path = JoinPath(folder, SameMinuteName(time, number));
    return path;
}

int RemoveOldReports(const std::string& folder, int removeDays, const std::tm& now) {
    const auto names = FileNamesInFolder(folder);
    if (!names) return 0;
    // Negative days become 0, making the cutoff the current minute's name.
    const int age = std::clamp(removeDays, 0, kLongestAgeDays);
    const std::string cutoff = ReportFileName(ShiftLocalTime(now, -std::chrono::days(age)));

    int removed = 0;
    for (const std::string& name : *names)
        if (IsReportFileName(name) && name < cutoff && DeleteUnlessReadOnly(JoinPath(folder, name))) ++removed;
    return removed;
}

bool IsFileListTempFile(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the part after the last '/' is tested; for example, "/x/FID12.tmp" matches.
    return name.starts_with("FID") && name.ends_with("tmp");
}

std::string FileDetailLine(int count, std::string_view path) {
    char counter[16];
    // %6d right-aligns the count in six columns, so 42 gives "file     42: " followed by the path.
    // Sixteen bytes hold any int.
    std::snprintf(counter, sizeof counter, "%6d", count);
    return "file " + std::string(counter) + ": " + std::string(path);
}

} // namespace ulvex
