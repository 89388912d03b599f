/*
 * Matches file names against wildcard masks in one forward pass, folding ASCII case on both sides.
 */
#include "platform/file_mask.h"

#include "platform/ascii_case.h"

namespace ulvex {

bool matchesFileMask(std::string_view name, std::string_view mask)
{
    // Checked first because the general loop would demand a dot in the name.
    if (mask == "*.*")
        return true;

    // Greedy matching with one backtrack point: the last `*` seen. Linear in
    // practice, never exponential.
    size_t n = 0, m = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || asciiUpper(mask[m]) == asciiUpper(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            // On a mismatch after a star, the star takes one more name character and matching
            // resumes; "ab.c" against "*.c" retries from 'b', then from '.', and succeeds.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "abc" matches "abc*".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace ulvex
