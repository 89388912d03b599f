#pragma once

#include "platform/text_pieces.h"

#include <string>
#include <string_view>

namespace ulvex {

// Removes blanks and control characters from the ends, as path entries are
// trimmed before they are stored.
inline std::string trimmed(std::string_view text)
{
    return std::string(trimControlsAndBlanks(text));
}

inline std::string trimmedRight(std::string_view text)
{
    return std::string(trimRightControlsAndBlanks(text));
}

} // namespace ulvex
