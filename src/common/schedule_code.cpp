/*
 * Builds the twelve-character code of each schedule row and decides, at a given minute, which code
 * fires. CalcScheduleCode normalises the Time cell, assembles the code from the Active, Day, Time
 * and five action cells, and stores it back in the row. At run time MakeDueKeys turns the clock
 * into two seven-character keys, IsDue matches a code's head against them, FindCodeToFire passes
 * over the code recorded by FiredKey, and RunFlagsOfCode reads positions 8 to 12.
 */
#include "common/schedule_code.h"

#include "platform/text_pieces.h"

#include "common/time_stamp.h"

#include <cstdio>

namespace ulvex {
namespace {

constexpr const char* kMidnight = "00:00";
constexpr const char* kUnreadableTime = "--:--";

// Callers check first that both characters are ASCII digits; "07" gives 7.
int TwoDigits(std::string_view text) {
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// "hh:nn" from "h:nn", "hh:nn" or "hh:nn:ss"; empty when the text is none
// of these or names no time of day.
std::string NormalisedTime(std::string_view text) {
    std::string padded(text);
    // Padding runs first, so "9:30:15" becomes "09:30:15" and the next step then cuts it to
    // "09:30".
    if (padded.size() >= 2 && padded[1] == ':') padded.insert(0, "0");
    if (padded.size() == 8 && padded[5] == ':' && isAsciiDigit(padded[6]) && isAsciiDigit(padded[7])) padded.resize(5);
    if (padded.size() != 5 || padded[2] != ':') return {};
    if (!isAsciiDigit(padded[0]) || !isAsciiDigit(padded[1]) || !isAsciiDigit(padded[3]) || !isAsciiDigit(padded[4])) return {};
    const std::string_view view = padded;
    // Digits alone are not enough: "24:00" and "12:60" give empty.
    if (TwoDigits(view.substr(0, 2)) > 23 || TwoDigits(view.substr(3, 2)) > 59) return {};
    return padded;
}

// The match is exact and case-sensitive: the name at index i gives '1' + i, so the eighth name
// (every day) gives '8', and no match gives '0'.
char DayDigit(const std::string& day, const ScheduleDayNames& dayNames) {
    for (std::size_t i = 0; i < dayNames.size(); ++i)
        if (day == dayNames[i]) return static_cast<char>('1' + i);
    return '0';
}

char Flag(const std::string& cell) {
    return cell == "Y" ? '1' : '0';
}

bool CodeFlag(std::string_view code, std::size_t position) {
    return code.size() >= position && code[position - 1] == '1';
}

} // namespace

std::string CalcScheduleCode(std::vector<std::string>& row, const ScheduleDayNames& dayNames) {
    if (row.size() < kScheduleColumnCount) row.resize(kScheduleColumnCount);

    std::string& timeCell = row[scTime];
    if (timeCell.empty()) timeCell = kMidnight;
    std::string time = NormalisedTime(timeCell);
    if (time.empty())
        time = kUnreadableTime;
    else
        timeCell = time;

    std::string code;
    code += Flag(row[scActive]);
    code += DayDigit(row[scDay], dayNames);
    code += time;
    // Example: active, Monday, "9:30" and full disk only give "1109:3010000"; the time part is
    // always five characters, which keeps the length at twelve.
    for (std::size_t column : {scFullDisk, scIncDisk, scFullFtp, scIncFtp, scShutDown}) code += Flag(row[column]);
    row[scCode] = code;
    return code;
}

void CalcSchedule(Table& schedule, const ScheduleDayNames& dayNames) {
    for (std::size_t row = 1; row < schedule.size(); ++row) CalcScheduleCode(schedule[row], dayNames);
}

DueKeys MakeDueKeys(const std::tm& now) {
    const std::string time = FormatLocalTime(now, "%H:%M");
    DueKeys keys;
    // On a Wednesday at 07:05 the keys are "1307:05" and "1807:05"; because they start with "1",
    // only active codes can match.
    keys.today = "1" + std::to_string(IsoWeekday(now)) + time;
    keys.everyDay = "18" + time;
    return keys;
}

bool IsDue(std::string_view code, const DueKeys& keys) {
    if (code.size() < kDueKeyLength) return false;
    const std::string_view head = code.substr(0, kDueKeyLength);
    return head == keys.today || head == keys.everyDay;
}

ScheduleRunFlags RunFlagsOfCode(std::string_view code) {
    ScheduleRunFlags flags;
    flags.fullDisk = CodeFlag(code, 8);
    flags.incrDisk = CodeFlag(code, 9);
    flags.fullFtp = CodeFlag(code, 10);
    flags.incrFtp = CodeFlag(code, 11);
    flags.shutDown = CodeFlag(code, 12);
    return flags;
}

std::string FiredKey(std::string_view code, const std::tm& now) {
    // Example: code "1109:3010000" on 3 March gives "1109:301000003-03".
    return std::string(code) + FormatLocalTime(now, "%d-%m");
}

int FindCodeToFire(const std::vector<std::string>& codes, const std::tm& now, std::string_view lastFiredKey) {
    const DueKeys keys = MakeDueKeys(now);
    int winner = -1;
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (IsDue(codes[i], keys) && FiredKey(codes[i], now) != lastFiredKey) winner = static_cast<int>(i);
    return winner;
}

} // namespace ulvex
