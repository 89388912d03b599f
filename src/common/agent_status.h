#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ulvex {

// The record exchanged on the status link between the desktop program and the
// service. Every message in either direction is one record of exactly
// kAgentStatusSize bytes: packed, integers little-endian, texts as a length
// byte followed by the characters.
struct TAgentStatus {
    bool busy = false;          // the service runs anything
    bool diskRun = false;       // a disk backup runs
    std::string jobName;        // job being processed (at most 104 bytes on the wire)
    std::int32_t jobNumber = 0; // running number of the active job, from 1
    std::int32_t configuredJobs = 0;
    std::int32_t activeJobs = 0;
    bool incremental = false;
    std::int32_t files = 0;
    std::int64_t bytes = 0;
    double startTime = 0.0;     // days since 30 December 1899, local time
    bool ftpRun = false;
    bool immediateRun = false;
    std::int32_t command = 0;   // in a request: what to start; 0 in a reply
    std::string version;        // at most 7 bytes on the wire

    bool operator==(const TAgentStatus&) const = default;
};

inline constexpr std::size_t kAgentStatusSize = 155;
inline constexpr std::size_t kAgentStatusJobNameMax = 104;
inline constexpr std::size_t kAgentStatusVersionMax = 7;

// Field offsets within the record.
namespace agent_status_offset {
inline constexpr std::size_t kBusy = 0;
inline constexpr std::size_t kDiskRun = 1;
inline constexpr std::size_t kJobName = 2;
inline constexpr std::size_t kJobNumber = 107;
inline constexpr std::size_t kConfiguredJobs = 111;
inline constexpr std::size_t kActiveJobs = 115;
inline constexpr std::size_t kIncremental = 119;
inline constexpr std::size_t kFiles = 120;
inline constexpr std::size_t kBytes = 124;
inline constexpr std::size_t kStartTime = 132;
inline constexpr std::size_t kFtpRun = 140;
inline constexpr std::size_t kImmediateRun = 141;
inline constexpr std::size_t kReserved = 142;
inline constexpr std::size_t kCommand = 143;
inline constexpr std::size_t kVersion = 147;
} // namespace agent_status_offset

using AgentStatusBytes = std::array<std::uint8_t, kAgentStatusSize>;

// Texts longer than their field are cut; unused text bytes and the reserved
// byte are zero.
AgentStatusBytes EncodeAgentStatus(const TAgentStatus& status);

// Any non-zero boolean byte reads as true; a length byte larger than its
// field reads as the whole field.
TAgentStatus DecodeAgentStatus(std::span<const std::uint8_t, kAgentStatusSize> bytes);

// A request: all zero except the command.
AgentStatusBytes EncodeAgentRequest(std::int32_t command);

// A moment as a date-time value (days since 30 December 1899 in local time,
// the fraction being the time of day), and back.
double ToDateTimeValue(std::chrono::system_clock::time_point moment);
std::chrono::system_clock::time_point FromDateTimeValue(double value);

} // namespace ulvex
