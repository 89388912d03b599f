#pragma once

// Small text helpers every layer uses: digit test, trimming, line splitting
// and the plain-file-name test. ASCII case is in platform/ascii_case.h.

#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

inline constexpr std::string_view kBlanksAndTabs = " \t";
// What std::isspace counts as white space in the "C" locale.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

constexpr bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// `text` without the characters of `chars` at either end.
constexpr std::string_view trimView(std::string_view text, std::string_view chars = kBlanksAndTabs)
{
    const std::size_t first = text.find_first_not_of(chars);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

// `text` without the characters of `chars` at its end.
constexpr std::string_view trimRight(std::string_view text, std::string_view chars = kBlanksAndTabs)
{
    const std::size_t last = text.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// `text` without blanks and control characters (bytes up to 0x20) at the
// end, or at both ends.
constexpr std::string_view trimRightControlsAndBlanks(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(0, end);
}

constexpr std::string_view trimControlsAndBlanks(std::string_view text)
{
    text = trimRightControlsAndBlanks(text);
    std::size_t begin = 0;
    while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    return text.substr(begin);
}

// Splits text into lines; CR, LF and CR LF each end a line. Text after the
// last line end is a line of its own; a final line end starts no new line.
std::vector<std::string_view> splitLines(std::string_view text);

// A name of a file inside one folder: not empty, not "." or "..", no "/"
// and no NUL, so that it cannot lead out of the folder.
constexpr bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace ulvex
