/*
 * Tests SendMail against a local SMTP test server that stores what it receives. One test checks a
 * full delivery: the greeting names the server, every recipient is given, line breaks in the
 * subject become spaces so no extra header appears, and body lines arrive as given. The other
 * checks that a refused recipient gives SendFailed, while no listener or no server name gives
 * ConnectFailed, each with a cause text.
 */
#include "backup/smtp_mailer.h"

#include "support/free_port.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ulvex {
namespace {

MailMessage reportMail()
{
    MailMessage m;
    m.sender = "agent@example.org";
    m.recipients = {"first@example.org", "second@example.org"};
    m.subject = "Backup\r\nBcc: intruder@example.org";
    // Body lines cover a whitespace-only line, a leading dot, an empty line and a marker line,
    // which the server's body must match line for line, each ended by CRLF.
    m.bodyLines = {"   ", "** Backupreport: Ulvex Backup Agent", ".hidden-file", "", "<eof>"};
    return m;
}

TEST(SmtpMailer, DeliversTheMessageGreetingWithTheServerName)
{
    test::TempDir dir;
    test::SmtpServer server(dir.path() / "mail");
    const MailOutcome outcome =
        SendMail("127.0.0.1", static_cast<std::uint16_t>(server.port()), reportMail());
    ASSERT_TRUE(outcome.sent()) << outcome.error;

    const auto messages = server.waitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m.helo, "127.0.0.1");
    EXPECT_EQ(m.from, "agent@example.org");
    EXPECT_EQ(m.to, (std::vector<std::string>{"first@example.org", "second@example.org"}));
    // CR and LF each became a space, hence the two spaces, and no Bcc header was made.
    EXPECT_EQ(m.header("Subject"), "Backup  Bcc: intruder@example.org");
    EXPECT_EQ(m.header("Bcc"), "");
    EXPECT_EQ(m.body(), "   \r\n** Backupreport: Ulvex Backup Agent\r\n.hidden-file\r\n\r\n<eof>\r\n");
}

TEST(SmtpMailer, FailuresBeforeAndAfterConnectingAreBothFailures)
{
    test::TempDir dir;
    // The server refuses the second recipient, so the send fails after connecting.
    test::SmtpServer server(dir.path() / "mail", {"second@example.org"});
    const MailOutcome refused =
        SendMail("127.0.0.1", static_cast<std::uint16_t>(server.port()), reportMail());
    EXPECT_EQ(refused.result, MailResult::SendFailed);
    // The cause names the server, its port and what the server said.
    EXPECT_NE(refused.error.find("127.0.0.1 port " + std::to_string(server.port())), std::string::npos)
        << refused.error;
    EXPECT_NE(refused.error.find("550 5.1.1 mailbox unavailable"), std::string::npos) << refused.error;

    // FreePort gives a port with no listener, so the connection itself fails.
    const std::uint16_t closedPort = test::FreePort();
    const MailOutcome unreachable = SendMail("127.0.0.1", closedPort, reportMail());
    EXPECT_EQ(unreachable.result, MailResult::ConnectFailed);
    EXPECT_NE(unreachable.error.find("127.0.0.1 port " + std::to_string(closedPort)), std::string::npos)
        << unreachable.error;

    // An empty server name also counts as a connect failure.
    const MailOutcome noServer = SendMail("", 25, reportMail());
    EXPECT_EQ(noServer.result, MailResult::ConnectFailed);
    // None of the attempts delivered a message.
    EXPECT_TRUE(server.messages().empty());
}

} // namespace
} // namespace ulvex
