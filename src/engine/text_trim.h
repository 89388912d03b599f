#pragma once

#include <string>
#include <string_view>

namespace ulvex {

// Removes blanks and control characters from the ends, as path entries are
// trimmed before they are stored.
inline std::string trimmed(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

inline std::string trimmedRight(std::string_view text)
{
    size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(0, e));
}

} // namespace ulvex
