/*
 * Writes one line at error level to syslog and the same line to standard error, flushed at once.
 */
#include "service/service_log.h"

#include <cstdio>
#include <string>
#include <syslog.h>

namespace ulvex {

void LogServiceError(std::string_view text)
{
    const std::string line(text);
    syslog(LOG_ERR, "%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace ulvex
