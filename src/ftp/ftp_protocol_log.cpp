/*
 * Keeps the control-connection exchange as a bounded list of lines, masking the argument of each
 * sent PASS line, and hands each logged line to an optional sink. FreeSpaceFromLog later scans
 * those lines for a free-space figure in kilobytes, trying the number after the word "available"
 * and then the number before "kBytes".
 */
#include "ftp/ftp_protocol_log.h"

#include "platform/text_pieces.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace ulvex {
namespace {

template <typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            visit(text.substr(pos));
            return;
        }
        visit(text.substr(pos, end - pos));
        // CR LF counts as one break; a break at the very end gives no empty trailing line, but two
        // bare breaks in a row give an empty one; empty text visits nothing.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
}

// A whole number of kilobytes in `text` (trimmed), or -1.
long long kilobytes(std::string_view text)
{
    text = trimView(text, kWhiteSpace);
    long long value = -1;
    // from_chars accepts a leading minus, so negatives are rejected separately; the upper bound
    // keeps the later multiplication by 1024 from overflowing.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large to give in bytes is no number either.
    if (ec != std::errc{} || ptr != text.data() + text.size() || value < 0 ||
        value > std::numeric_limits<long long>::max() / 1024)
        return -1;
    return value;
}

// "... available: 123456 kBytes": the text after "available" and the
// character following it, up to "kBytes".
long long numberAfterWord(std::string_view line, std::size_t word)
{
    // Skips "available" and one more character such as a colon: "available: 123456 kBytes" leaves
    // " 123456 ", trimmed to 123456.
    const std::size_t start = word + std::string_view("available").size() + 1;
    const std::size_t unit = line.find("kBytes", start);
    if (start > line.size() || unit == std::string_view::npos)
        return -1;
    return kilobytes(line.substr(start, unit - start));
}

// "... 123456 kBytes available": the last word before "kBytes".
long long numberBeforeUnit(std::string_view line, std::size_t word)
{
    // Searches only at or before the word, so "kBytes" must come before "available"; a minus also
    // separates the number, so "free-123456 kBytes" gives 123456.
    const std::size_t unit = line.rfind("kBytes", word);
    if (unit == std::string_view::npos)
        return -1;
    const std::string_view before = trimView(line.substr(0, unit), kWhiteSpace);
    const std::size_t blank = before.find_last_of(" \t-");
    return kilobytes(blank == std::string_view::npos ? before : before.substr(blank + 1));
}

} // namespace

std::string MaskPassword(std::string_view commandLine)
{
    const std::string_view verb = commandLine.substr(0, 4);
    // OR-ing 0x20 folds ASCII upper case to lower, so "pass" and "PaSs" match; "PASSWORD" does
    // not, since a blank or the end must follow the four letters. The verb keeps its own case in
    // the result.
    const bool isPass = verb.size() == 4 && (verb[0] | 0x20) == 'p' && (verb[1] | 0x20) == 'a' &&
                        (verb[2] | 0x20) == 's' && (verb[3] | 0x20) == 's' &&
                        (commandLine.size() == 4 || commandLine[4] == ' ');
    if (!isPass)
        return std::string(commandLine);
    return std::string(verb) + " ***";
}

void FtpProtocolLog::sent(std::string_view text)
{
    forEachLine(text, [this](std::string_view line) {
        // Each line is masked separately, so a PASS inside a multi-line chunk is still caught.
        add(FtpLogDirection::Sent, MaskPassword(line));
    });
}

void FtpProtocolLog::received(std::string_view text)
{
    // Received lines are kept unmasked.
    forEachLine(text, [this](std::string_view line) { add(FtpLogDirection::Received, line); });
}

void FtpProtocolLog::note(std::string_view line)
{
    // Example: at 20000 lines the oldest 10000 go, leaving 10001 after the append.
    if (lines_.size() >= kMaxLines)
        lines_.erase(lines_.begin(), lines_.begin() + kMaxLines / 2);
    // Notes carry no prefix and never reach the sink.
    lines_.emplace_back(line);
}

void FtpProtocolLog::add(FtpLogDirection direction, std::string_view line)
{
    // The received prefix has no trailing blank; the sink gets the line without either prefix.
    const std::string_view prefix = direction == FtpLogDirection::Sent ? "->> " : "<<-";
    if (lines_.size() >= kMaxLines)
        lines_.erase(lines_.begin(), lines_.begin() + kMaxLines / 2);
    std::string entry;
    entry.reserve(prefix.size() + line.size());
    entry.append(prefix).append(line);
    lines_.push_back(std::move(entry));
    if (sink_)
        sink_(direction, line);
}

long long FreeSpaceFromLog(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        // Lines are scanned oldest first and the first one yielding a number wins; the after-word
        // form is tried before the before-unit form.
        const std::size_t word = line.find("available");
        if (word == std::string::npos)
            continue;
        long long kb = numberAfterWord(line, word);
        if (kb < 0)
            kb = numberBeforeUnit(line, word);
        if (kb >= 0)
            return kb * 1024;
    }
    return -1;
}

} // namespace ulvex
