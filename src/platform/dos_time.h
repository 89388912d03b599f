#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ulvex {

// A date and time in the 32-bit DOS layout, local time, 2-second resolution:
// bits 0-4 seconds/2, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month,
// 25-31 years since 1980. Stored and compared as a signed 32-bit value.
using DosDateTime = std::int32_t;

// Converts a point in time; times before 1980 give 1980-01-01 00:00:00 and
// times after 2107 give the last value the layout can hold.
DosDateTime toDosDateTime(std::time_t seconds);

// The point in time a DOS value stands for in the local time zone (DST
// decided by the zone's rules). False when the value is not a valid date.
bool fromDosDateTime(DosDateTime value, std::time_t& seconds);

// Last-write time of a file as DOS date/time; -1 when it cannot be read.
DosDateTime fileDosDateTime(const std::string& path);
DosDateTime fileDosDateTime(int fd);

// Sets the last-write time of an open file; the access time is left alone.
bool setFileDosDateTime(int fd, DosDateTime value);

} // namespace ulvex
