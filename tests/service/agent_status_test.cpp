/*
 * Pins the fixed-size status record exchanged with the agent. A hand-written byte image must equal
 * what EncodeAgentStatus produces and must decode back to the same fields. Over-long texts and
 * nonsense length bytes are cut to their fields, and a request carries only its command. Times
 * convert both ways to a day count taken in local time.
 */
#include "common/agent_status.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace ulvex {
namespace {

// A reply written out byte by byte from the record layout: busy, disk run,
// job "Docs", job 2 of 5 active (7 configured), incremental, 12 files,
// five thousand million bytes, start 2026-12-15 18:00, version "1.7.3".
std::vector<std::uint8_t> handWrittenReply()
{
    // Of the 155 bytes, the job name fills offsets 3 to 106 after its length byte, and the version
    // fills 148 to 154 after its length at 147. Multi-byte numbers are stored least significant
    // byte first, as the job number 2 at 107 and the command -2 at 143 show.
    std::vector<std::uint8_t> v(155, 0);
    v[0] = 1;                                    // busy
    v[1] = 1;                                    // disk run
    v[2] = 4;                                    // job name length
    v[3] = 'D'; v[4] = 'o'; v[5] = 'c'; v[6] = 's';
    v[107] = 2;                                  // job number
    v[111] = 7;                                  // configured jobs
    v[115] = 5;                                  // active jobs
    v[119] = 1;                                  // incremental
    v[120] = 12;                                 // files
    const std::uint8_t bytes[8] = {0x00, 0xf2, 0x05, 0x2a, 0x01, 0x00, 0x00, 0x00};
    for (int i = 0; i < 8; ++i) v[124 + i] = bytes[i];
    const std::uint8_t start[8] = {0x00, 0x00, 0x00, 0x00, 0x78, 0xa4, 0xe6, 0x40}; // 46371.75
    for (int i = 0; i < 8; ++i) v[132 + i] = start[i];
    v[140] = 0;                                  // FTP run
    v[141] = 1;                                  // immediate run
    v[143] = 0xfe; v[144] = 0xff; v[145] = 0xff; v[146] = 0xff; // command -2
    v[147] = 5;
    v[148] = '1'; v[149] = '.'; v[150] = '7'; v[151] = '.'; v[152] = '3';
    return v;
}

TAgentStatus fieldByField()
{
    TAgentStatus s;
    s.busy = true;
    s.diskRun = true;
    s.jobName = "Docs";
    s.jobNumber = 2;
    s.configuredJobs = 7;
    s.activeJobs = 5;
    s.incremental = true;
    s.files = 12;
    s.bytes = 5000000000LL;
    s.startTime = 46371.75;
    s.immediateRun = true;
    s.command = -2;
    s.version = "1.7.3";
    return s;
}

TEST(AgentStatus, EncodesTheExactWireLayout)
{
    const AgentStatusBytes encoded = EncodeAgentStatus(fieldByField());
    const std::vector<std::uint8_t> expected = handWrittenReply();
    // A size mismatch stops the test before the byte loop could index past either end.
    ASSERT_EQ(encoded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(encoded[i], expected[i]) << "byte " << i;
}

TEST(AgentStatus, DecodesTheHandWrittenRecord)
{
    AgentStatusBytes raw{};
    const auto v = handWrittenReply();
    std::copy(v.begin(), v.end(), raw.begin());
    EXPECT_EQ(DecodeAgentStatus(raw), fieldByField());
}

TEST(AgentStatus, TextsAreCutToTheirFieldsAndBadLengthBytesAreClamped)
{
    TAgentStatus s;
    s.jobName = std::string(120, 'j');
    s.version = "1.7.3-beta";
    const AgentStatusBytes encoded = EncodeAgentStatus(s);
    // The 120 characters are cut to the 104 the name field holds, and the version's ten to seven.
    EXPECT_EQ(encoded[2], 104);
    EXPECT_EQ(encoded[107], 0) << "the job name must not run into the job number";
    EXPECT_EQ(encoded[147], 7);
    const TAgentStatus back = DecodeAgentStatus(encoded);
    EXPECT_EQ(back.jobName, std::string(104, 'j'));
    EXPECT_EQ(back.version, "1.7.3-b");

    AgentStatusBytes garbage;
    garbage.fill(0xff);
    const TAgentStatus odd = DecodeAgentStatus(garbage);
    // Every length byte reads 255 here, yet the decoder clamps each to its field size. Busy takes
    // any nonzero byte as true, and the four 0xff bytes of the job number read as -1.
    EXPECT_EQ(odd.jobName.size(), 104u);
    EXPECT_EQ(odd.version.size(), 7u);
    EXPECT_TRUE(odd.busy);
    EXPECT_EQ(odd.jobNumber, -1);
}

TEST(AgentStatus, RequestCarriesOnlyTheCommand)
{
    const AgentStatusBytes request = EncodeAgentRequest(3);
    for (std::size_t i = 0; i < request.size(); ++i)
        EXPECT_EQ(request[i], i == 143 ? 3 : 0) << "byte " << i;
}

TEST(AgentStatus, DateTimeValueUsesLocalDaysSince1899)
{
    std::tm local{};
    // tm_mon counts from zero, so 11 is December; tm_isdst -1 lets mktime decide summer time
    // itself.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 18;
    local.tm_isdst = -1;
    const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&local));
    // Eighteen o'clock is three quarters of a day, hence the .75 after the whole days.
    EXPECT_DOUBLE_EQ(ToDateTimeValue(moment), 46371.75);
    EXPECT_EQ(FromDateTimeValue(46371.75), moment);
}

} // namespace
} // namespace ulvex
