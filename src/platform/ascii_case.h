#pragma once

#include <string>
#include <string_view>

namespace ulvex {

// ASCII-only case folding: a-z and A-Z, never locale-dependent.
constexpr char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiUpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

} // namespace ulvex
