/*
 * Picks the name for a new job by appending one character at a time to the base name and keeping
 * the first candidate that no existing name contains.
 */
#include "common/new_job_name.h"

#include "platform/ascii_case.h"

namespace ulvex {

std::string NewJobName(const Table& jobs, std::size_t nameColumn, std::string_view base)
{
    for (int c = '1'; c < 256; ++c) {
        const std::string candidate = std::string(base) + static_cast<char>(c);
        const std::string lower = asciiLowerCase(candidate);
        bool taken = false;
        // Row 0 is the title row and is skipped, and a row too short to have the name column never
        // blocks a candidate. The test is by substring: with base "Job" and an existing name "Job1
        // old", "Job1" is taken and "Job2" comes next.
        for (std::size_t i = 1; i < jobs.size() && !taken; ++i)
            taken = nameColumn < jobs[i].size() && asciiLowerCase(jobs[i][nameColumn]).find(lower) != std::string::npos;
        if (!taken)
            return candidate;
    }
    return std::string(base);
}

} // namespace ulvex
