/*
 * Checks the protocol log. Sent lines get the "->> " prefix and received ones "<<-". A reply
 * holding several lines is split at its line ends, and the argument of a PASS command is masked. A
 * sink sees each line as stored, without that prefix. A free-space figure is read from "N kBytes
 * available" in the reply lines, or -1 when there is none.
 */
#include "ftp/ftp_protocol_log.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

TEST(ProtocolLog, PrefixesSplitsAndMasks)
{
    FtpProtocolLog log;
    std::vector<std::string> copied;
    // The sink gets the direction and the line already masked but without the log's own prefix,
    // which is why copied[1] is "TX: pass ***".
    log.setSink([&](FtpLogDirection direction, std::string_view line) {
        copied.push_back((direction == FtpLogDirection::Sent ? "TX: " : "RX: ") + std::string(line));
    });
    log.sent("USER bob\r\n");
    // A lowercase "pass" is masked as well, so the command word is matched without regard to case.
    log.sent("pass hunter2\r\n");
    // One call holding two CRLF-ended lines gives two log entries.
    log.received("230-Welcome\r\n230 Logged in\r\n");
    // A lone trailing CR is stripped as a CRLF is.
    log.received("257 \"/\"\r");

    const std::vector<std::string> expected = {"->> USER bob", "->> pass ***", "<<-230-Welcome",
                                               "<<-230 Logged in", "<<-257 \"/\""};
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(copied[1], "TX: pass ***");
    EXPECT_EQ(copied[3], "RX: 230 Logged in");
    log.clear();
    EXPECT_TRUE(log.lines().empty());
}

TEST(ProtocolLog, MaskTouchesOnlyThePassCommand)
{
    EXPECT_EQ(MaskPassword("PASS secret"), "PASS ***");
    // A bare PASS still gains " ***". Only the exact first word counts, so PASV, PASSWORD and a
    // PASS that is merely an argument stay unchanged.
    EXPECT_EQ(MaskPassword("PASS"), "PASS ***");
    EXPECT_EQ(MaskPassword("PASV"), "PASV");
    EXPECT_EQ(MaskPassword("PASSWORD x"), "PASSWORD x");
    EXPECT_EQ(MaskPassword("USER PASS"), "USER PASS");
}

TEST(ProtocolLog, FreeSpaceFromReplyLines)
{
    struct Case {
        std::vector<std::string> lines;
        long long bytes;
    };
    const Case cases[] = {
        {{"->> LIST", "<<-226 Transfer complete. 123456 kBytes available"}, 126418944LL},
        {{"<<-226-available: 2048 kBytes", "<<-226 done"}, 2048LL * 1024},
        {{"<<-226 Transfer complete."}, -1},
        {{"<<-226 space available soon"}, -1},
        {{"<<-226 lots of kBytes available"}, -1},
        {{"<<-226 99999999999999999 kBytes available"}, -1},
        {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FreeSpaceFromLog(c.lines), c.bytes) << (c.lines.empty() ? "" : c.lines.back());
}

} // namespace
} // namespace ulvex
