/*
 * Turns the text of an FTP LIST reply into FtpListEntry values, one line at a time. Each line is
 * cut into blank-separated tokens that remember where they end, so a name can be taken from the
 * raw line with its inner blanks intact. A line is tried first as a Unix listing, whose date
 * columns are searched for and whose missing year is inferred from a reading date, and then as an
 * MS-DOS listing; a line that fits neither yields nothing.
 */
#include "ftp/ftp_listing_parser.h"

#include "platform/text_pieces.h"

#include "platform/ascii_case.h"

#include <array>
#include <charconv>
#include <ctime>

namespace ulvex {
namespace {

// A blank-separated piece of a line; `end` lets callers take the rest of the line after it as raw
// text.
struct Token {
    std::string_view text;
    std::size_t end = 0;  // offset just past the token in the line
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits at runs of blanks and tabs and stops after maxTokens pieces, so the tail of a line (a
// name) is not cut further; an all-blank line gives no tokens.
std::vector<Token> tokenize(std::string_view line, std::size_t maxTokens)
{
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (tokens.size() < maxTokens) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        const std::size_t start = pos;
        while (pos < line.size() && !isBlank(line[pos]))
            ++pos;
        tokens.push_back({line.substr(start, pos - start), pos});
    }
    return tokens;
}

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// Digits only, so signs and blanks are rejected; a value too large for Int makes from_chars report
// an error and the result false.
template <typename Int>
bool toNumber(std::string_view text, Int& out)
{
    if (!allDigits(text))
        return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && ptr == text.data() + text.size();
}

// 1 for "jan" through 12 for "dec" in any letter case; 0 when the text is not one of the twelve
// three-letter names.
int monthNumber(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> names = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (asciiEqualsNoCase(text, names[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

// "hh:mm" with one or two hour digits; an optional AM/PM suffix when allowed.
bool parseClock(std::string_view text, bool allowAmPm, int& hour, int& minute)
{
    bool pm = false;
    bool am = false;
    if (allowAmPm && text.size() > 2) {
        const std::string_view suffix = text.substr(text.size() - 2);
        pm = asciiEqualsNoCase(suffix, "pm");
        am = asciiEqualsNoCase(suffix, "am");
        if (am || pm)
            text.remove_suffix(2);
    }
    const std::size_t colon = text.find(':');
    // Needs one or two hour digits and exactly two minute digits: "123:45" and "8:5" both fail.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon != 3)
        return false;
    if (!toNumber(text.substr(0, colon), hour) || !toNumber(text.substr(colon + 1), minute))
        return false;
    // Example: "08:15PM" loses its suffix, parses as 8 and 15, and becomes hour 20; "12:30AM"
    // becomes hour 0.
    if (am || pm) {
        if (hour < 1 || hour > 12)
            return false;
        hour = (hour % 12) + (pm ? 12 : 0);
    }
    return hour < 24 && minute < 60;
}

bool isPermissionChar(char c)
{
    return c == 'r' || c == 'w' || c == 'x' || c == '-' || c == 's' || c == 'S' || c == 't' ||
           c == 'T' || c == 'l' || c == 'L';
}

// Needs a file-type letter and nine permission characters; anything after the tenth character is
// not checked.
bool looksLikeUnixMode(std::string_view mode)
{
    if (mode.size() < 10)
        return false;
    static constexpr std::string_view kinds = "-dlbcpsD";
    if (kinds.find(mode[0]) == std::string_view::npos)
        return false;
    for (std::size_t i = 1; i < 10; ++i)
        if (!isPermissionChar(mode[i]))
            return false;
    return true;
}

// The year of an entry listed without one: this year, unless that puts it
// more than a day after the reading date.
int inferYear(int month, int day, const FtpListingDate& today)
{
    // Example: read on 2024-03-03 the limit is 304, so "Mar 4" (304) stays in 2024 while "Mar 5"
    // (305) and "Dec 31" (1231) go to 2023.
    const int entry = month * 100 + day;
    const int limit = today.month * 100 + today.day + 1;
    return entry > limit ? today.year - 1 : today.year;
}

std::optional<FtpListEntry> parseUnix(std::string_view line, const FtpListingDate& today)
{
    // Twelve tokens are enough to reach the date columns; the name is taken from the raw line, so
    // its own tokens are not needed.
    const std::vector<Token> tokens = tokenize(line, 12);
    if (tokens.size() < 7 || !looksLikeUnixMode(tokens[0].text))
        return std::nullopt;

    // Find "Mon dd hh:mm|yyyy" preceded by a size; owner and group come before.
    for (std::size_t i = 3; i + 2 < tokens.size(); ++i) {
        // Scans for the first position where a month name, a day of 1..31, a year or clock and a
        // preceding size all fit; a mismatch moves on instead of failing, so an owner that looks
        // like a month does not end the search.
        const int month = monthNumber(tokens[i].text);
        int day = 0;
        if (month == 0 || !toNumber(tokens[i + 1].text, day) || day < 1 || day > 31)
            continue;
        std::int64_t size = 0;
        if (!toNumber(tokens[i - 1].text, size))
            continue;

        FtpListEntry entry;
        FtpListTime& when = entry.modified;
        when.month = month;
        when.day = day;
        const std::string_view third = tokens[i + 2].text;
        // A four-digit column is the year and leaves the time at 00:00; a clock gives the time,
        // and the year then comes from inferYear.
        if (third.size() == 4 && allDigits(third)) {
            toNumber(third, when.year);
        } else if (parseClock(third, false, when.hour, when.minute)) {
            when.year = inferYear(month, day, today);
        } else {
            continue;
        }

        // The name starts one blank after the time or year column.
        const std::size_t nameStart = tokens[i + 2].end + 1;
        // Exactly one blank is skipped, so a name that starts with blanks keeps them; a line that
        // ends at the date column has no name and is rejected outright.
        if (nameStart >= line.size())
            return std::nullopt;
        std::string_view name = line.substr(nameStart);

        const char kind = tokens[0].text[0];
        // Only links lose the " -> target" part; a plain file whose name contains " -> " keeps it
        // whole.
        if (kind == 'l') {
            const std::size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos)
                name = name.substr(0, arrow);
        }
        if (name.empty())
            return std::nullopt;

        entry.name = std::string(name);
        // Links and every type letter other than d and D count as files.
        entry.kind = (kind == 'd' || kind == 'D') ? FtpEntryKind::Folder : FtpEntryKind::File;
        entry.size = size;
        const std::string_view mode = tokens[0].text;
        entry.ownerPermissions = std::string(mode.substr(1, 3));
        entry.groupPermissions = std::string(mode.substr(4, 3));
        entry.userPermissions = std::string(mode.substr(7, 3));
        // From index 5 on, the two tokens before the size are owner and group; nearer the mode
        // only one token, two before the month, is taken as owner.
        if (i >= 5) {
            entry.ownerName = std::string(tokens[i - 3].text);
            entry.groupName = std::string(tokens[i - 2].text);
        } else {
            entry.ownerName = std::string(tokens[i - 2].text);
        }
        return entry;
    }
    return std::nullopt;
}

// "mm-dd-yy" or "mm-dd-yyyy".
bool parseDosDate(std::string_view text, FtpListTime& when)
{
    if (text.size() != 8 && text.size() != 10)
        return false;
    if (text[2] != '-' || text[5] != '-')
        return false;
    int year = 0;
    if (!toNumber(text.substr(0, 2), when.month) || !toNumber(text.substr(3, 2), when.day) ||
        !toNumber(text.substr(6), year))
        return false;
    // Example: "03-03-24" is month 3, day 3, year 24, which becomes 2024; "12-31-99" becomes 1999.
    if (text.size() == 8)
        year += year < 70 ? 2000 : 1900;
    when.year = year;
    return when.month >= 1 && when.month <= 12 && when.day >= 1 && when.day <= 31;
}

std::optional<FtpListEntry> parseDos(std::string_view line)
{
    // Only three tokens are needed: date, clock, and size or <DIR>; the name is the raw rest of
    // the line.
    const std::vector<Token> tokens = tokenize(line, 3);
    if (tokens.size() < 3)
        return std::nullopt;

    FtpListEntry entry;
    if (!parseDosDate(tokens[0].text, entry.modified) ||
        !parseClock(tokens[1].text, true, entry.modified.hour, entry.modified.minute))
        return std::nullopt;

    const std::string_view third = tokens[2].text;
    if (asciiEqualsNoCase(third, "<DIR>")) {
        entry.kind = FtpEntryKind::Folder;
    } else {
        // Group separators are dropped, so "1,234" and "1.234" both give 1234; a column with
        // nothing else left fails toNumber.
        std::string digits;
        for (char c : third)
            if (c != ',' && c != '.')
                digits += c;
        if (!toNumber(std::string_view(digits), entry.size))
            return std::nullopt;
    }

    // Unlike the Unix form, every blank before the name is skipped, since the DOS columns are
    // padded.
    std::size_t nameStart = tokens[2].end;
    while (nameStart < line.size() && isBlank(line[nameStart]))
        ++nameStart;
    if (nameStart >= line.size())
        return std::nullopt;
    entry.name = std::string(line.substr(nameStart));
    return entry;
}

} // namespace

FtpListingDate FtpListingDate::today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form; tm_year counts from 1900 and tm_mon from 0, hence
    // the offsets.
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<FtpListEntry> ParseListLine(std::string_view line, const FtpListingDate& today)
{
    // Trailing CR and LF are cut so a line passed with its terminator parses the same as without.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty())
        return std::nullopt;
    // Unix first: a DOS line fails its mode check at once, while lines such as "total 12" fail
    // both parsers.
    if (auto entry = parseUnix(line, today))
        return entry;
    return parseDos(line);
}

std::vector<FtpListEntry> ParseListing(std::string_view reply, const FtpListingDate& today)
{
    std::vector<FtpListEntry> entries;
    std::size_t pos = 0;
    while (pos < reply.size()) {
        // CR and LF each end a line, so CR LF leaves an empty piece between them, which
        // ParseListLine drops.
        std::size_t end = reply.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = reply.size();
        if (auto entry = ParseListLine(reply.substr(pos, end - pos), today))
            entries.push_back(std::move(*entry));
        pos = end + 1;
    }
    return entries;
}

std::vector<FtpListEntry> ParseListing(std::string_view reply)
{
    // Uses the machine's local date for years missing from Unix entries.
    return ParseListing(reply, FtpListingDate::today());
}

} // namespace ulvex
