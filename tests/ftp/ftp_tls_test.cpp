/*
 * Runs the FTP client against local test servers that speak plain FTP, offer TLS or require it.
 * Each test checks which pairings connect, whether the session ends up encrypted, what text a
 * refusal carries, and what the protocol log shows of AUTH TLS, PROT P and PASS. aimAt points a
 * client at one server with that server's credentials, passive mode, five-second timeouts, a TLS
 * choice and a pinned public key. logHas and logText search and dump the log the client writes
 * into. The tests also send a binary file up and back over encrypted connections, and fetch a
 * server's certificate so that its key can be pinned later.
 */
#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

#include "support/ftp_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ulvex {
namespace {

using test::FtpServerOptions;
using test::FtpServerTls;
using test::FtpTestServer;
using test::TempDir;
namespace fs = std::filesystem;

// Builds server options with only the TLS mode and the certificate path set; every other option
// keeps its default value.
FtpServerOptions tlsServer(FtpServerTls tls, fs::path certificate = {})
{
    FtpServerOptions options;
    options.tls = tls;
    options.certificate = std::move(certificate);
    return options;
}

// With an empty pin, a Required connection to the self-signed test server is refused as "cannot be
// verified". Passing the server's own pin is what lets the connection through.
void aimAt(FtpClient& client, const FtpTestServer& server, FtpTls tls, std::string pin)
{
    client.setHost("127.0.0.1");
    client.setPort(server.port());
    client.setUser(server.options().user);
    client.setPassword(server.options().password);
    client.setPassive(true);
    client.setReadTimeoutMs(5000);
    client.setConnectTimeoutMs(5000);
    client.setTls(tls);
    client.setPinnedPublicKey(std::move(pin));
}

// Searches each logged line for a substring, so "->> PASS" matches whatever argument follows the
// command.
bool logHas(const FtpProtocolLog& log, std::string_view text)
{
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Joins the log one line per entry, for use in failure messages.
std::string logText(const FtpProtocolLog& log)
{
    std::string text;
    for (const std::string& line : log.lines())
        text += line + "\n";
    return text;
}

// Every pairing of the client's choice with a server, on three servers: a
// plain one, one that requires TLS, and one that requires TLS with another
// key than the one accepted (its certificate was replaced).
TEST(FtpTls, ClientChoiceAgainstServers)
{
    FtpTestServer plain;
    FtpTestServer tls(tlsServer(FtpServerTls::Required));
    FtpTestServer replaced(tlsServer(FtpServerTls::Required));
    // An empty pin would make the pinned cases meaningless.
    ASSERT_FALSE(tls.publicKeyPin().empty());
    // Both Required servers must hold different keys, or the "certificate replaced" case would
    // connect.
    ASSERT_NE(tls.publicKeyPin(), replaced.publicKeyPin());
    const std::string accepted = tls.publicKeyPin();

    struct Case {
        const char* name;
        const FtpTestServer& server;
        FtpTls choice;
        std::string pin;
        bool connects;
        bool encrypted;
        // An empty text matches any message, since find("") returns 0.
        const char* message;  // part of the failure's text
    };
    // With IfOffered, a plain server falls back to a session in the clear. With Required, the same
    // server is refused. The last row, Off against a server that requires TLS, fails with no
    // particular text expected.
    const Case cases[] = {
        {"none, plain server", plain, FtpTls::Off, "", true, false, ""},
        {"if offered, plain server", plain, FtpTls::IfOffered, "", true, false, ""},
        {"required, plain server", plain, FtpTls::Required, "", false, false,
         "does not offer encryption"},
        {"if offered, TLS server, accepted key", tls, FtpTls::IfOffered, accepted, true, true, ""},
        {"required, TLS server, accepted key", tls, FtpTls::Required, accepted, true, true, ""},
        {"required, self-signed certificate not accepted", tls, FtpTls::Required, "", false, false,
         "cannot be verified"},
        {"required, certificate replaced", replaced, FtpTls::Required, accepted, false, false,
         "its key has changed"},
        {"none, server requires TLS", tls, FtpTls::Off, "", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpClient client;
        FtpProtocolLog log;
        client.setProtocolLog(&log);
        aimAt(client, c.server, c.choice, c.pin);
        const FtpResult result = client.connect();
        EXPECT_EQ(result.ok, c.connects) << result.message << "\n" << c.server.log();
        EXPECT_EQ(client.connected(), c.connects);
        EXPECT_EQ(client.encrypted(), c.encrypted);
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        // AUTH TLS is sent for every choice except Off, even to a plain server; the plain server's
        // reply to it is how IfOffered and Required learn that TLS is lacking.
        EXPECT_EQ(logHas(log, "->> AUTH TLS"), c.choice != FtpTls::Off);
        if (c.connects) {
            std::vector<FtpListEntry> entries;
            // The listing also proves the data connection works, which on the TLS server is
            // protected too.
            EXPECT_TRUE(client.list(entries).ok);
        }
        // A refused server never saw the password.
        if (!c.connects && c.choice != FtpTls::Off) {
            EXPECT_FALSE(logHas(log, "->> PASS")) << c.name;
        }
    }
}

// Files go up and come back whole over encrypted control and data
// connections: the server refuses both in the clear.
TEST(FtpTls, RoundTripOnAServerThatRequiresTls)
{
    FtpTestServer server(tlsServer(FtpServerTls::Required));
    TempDir dir;
    // 300 KiB of a byte pattern that is not text and has a zero at its start. Any change made by a
    // text-mode transfer or a short read would show in the comparisons below.
    std::string content(300 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    dir.write("archive.QBF", content);

    FtpClient client;
    FtpProtocolLog log;
    client.setProtocolLog(&log);
    aimAt(client, server, FtpTls::Required, server.publicKeyPin());
    ASSERT_TRUE(client.connect().ok) << server.log();
    EXPECT_TRUE(client.encrypted());
    // PROT P in the log shows that the data channel was switched to protected.
    EXPECT_TRUE(logHas(log, "->> PROT P"));
    // Image type sends the bytes unchanged.
    client.setTransferType(FtpTransferType::Image);
    // A fresh folder makes the uploaded file the only entry in the listing.
    ASSERT_TRUE(client.makeDir("F_20240101_10_00").ok);
    ASSERT_TRUE(client.changeDir("F_20240101_10_00").ok);
    const FtpResult put = client.put(dir.path() / "archive.QBF", "archive.QBF");
    ASSERT_TRUE(put.ok) << put.message << "\n" << server.log() << "\n" << logText(log);

    std::vector<FtpListEntry> entries;
    ASSERT_TRUE(client.list(entries).ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "archive.QBF");
    // The size reported by the server's listing must equal the bytes sent.
    EXPECT_EQ(entries[0].size, static_cast<std::int64_t>(content.size()));

    ASSERT_TRUE(client.get("archive.QBF", dir.path() / "back.QBF", false).ok);
    EXPECT_EQ(test::readFile(dir.path() / "back.QBF"), content);
    // Both the downloaded copy and the server's stored file are compared with the source.
    EXPECT_EQ(test::readFile(server.home() / "F_20240101_10_00" / "archive.QBF"), content);
}

// The key the user is asked to accept is the one the server has, and the
// configured user and password never go to the unchecked server.
TEST(FtpTls, FetchedCertificateGivesTheServersKey)
{
    TempDir dir;
    // The certificate is kept in this file so that a restarted server can reuse it.
    const fs::path pem = dir.path() / "server.pem";
    FtpTestServer server(tlsServer(FtpServerTls::Offered, pem));
    FtpClient client;
    // The client's own choice is Off, yet the fetch below succeeds; fetching a certificate
    // therefore negotiates TLS by itself.
    aimAt(client, server, FtpTls::Off, "");
    FtpServerCertificate certificate;
    const FtpResult result = client.fetchServerCertificate(certificate);
    ASSERT_TRUE(result.ok) << result.message << "\n" << server.log();
    EXPECT_EQ(certificate.publicKeySha256, server.publicKeyPin());
    EXPECT_NE(certificate.subject.find("127.0.0.1"), std::string::npos) << certificate.subject;
    EXPECT_FALSE(certificate.expires.empty());
    // The fetch leaves the client disconnected, and the user name never reaches the server's log,
    // so no login was attempted.
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(server.log().find(server.options().user), std::string::npos) << server.log();

    // The same certificate file on a restarted server keeps the key.
    FtpTestServer restarted(tlsServer(FtpServerTls::Required, pem));
    // The same PEM file yields the same pin, so a key that was accepted once stays valid across
    // restarts.
    EXPECT_EQ(restarted.publicKeyPin(), certificate.publicKeySha256);
    aimAt(client, restarted, FtpTls::Required, certificate.publicKeySha256);
    EXPECT_TRUE(client.connect().ok) << restarted.log();

    FtpTestServer plain;
    FtpClient other;
    aimAt(other, plain, FtpTls::Off, "");
    // A plain server cannot give a certificate; the failure carries the same text as a Required
    // connection to such a server.
    const FtpResult refused = other.fetchServerCertificate(certificate);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("does not offer encryption"), std::string::npos) << refused.message;
}

} // namespace
} // namespace ulvex
