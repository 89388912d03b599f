/*
 * Copies `text` and replaces each byte outside ASCII 0-9, A-Z and a-z with "_", so each byte of a
 * UTF-8 character becomes one "_".
 */
#include "common/safe_name.h"

namespace ulvex {

std::string SafeName(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        const bool letterOrDigit =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letterOrDigit) c = '_';
    }
    return result;
}

} // namespace ulvex
