/*
 * Case conversion and case-insensitive comparison that change only the letters a-z and A-Z, so
 * every other byte, including UTF-8 sequences, passes through unchanged.
 */
#pragma once

#include <string>
#include <string_view>

namespace ulvex {

// ASCII-only case folding: a-z and A-Z, never locale-dependent.
constexpr char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiUpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

inline std::string asciiLowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

// Different lengths are never equal. Otherwise both sides are folded to lowercase byte by byte, so
// "ABC" equals "abc" while non-ASCII bytes must match exactly.
constexpr bool asciiEqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

} // namespace ulvex
