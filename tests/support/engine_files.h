#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ulvex::test {

// Bytes that do not compress (a fixed pseudo-random sequence per seed).
std::string noiseBytes(size_t size, std::uint32_t seed);

// Text that compresses well.
std::string textBytes(size_t size);

// Sets a file's modification time to a local time (seconds since the epoch
// as mktime gives them).
void setModificationTime(const std::string& path, std::time_t when);

// A local time on a 2-second boundary, as archives store it.
std::time_t localStamp(int year, int month, int day, int hour, int minute, int second);

// Modification time in seconds.
std::time_t modificationTime(const std::string& path);

} // namespace ulvex::test
