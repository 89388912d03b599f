/*
 * Checks FtpClient against a local FtpTestServer: login and the events around it, the masked
 * protocol log, refused and silent servers, folder commands, transfers in passive and active mode,
 * the transfer type, progress events, handlers that abort or disconnect, loss of the session, and
 * IsSafeRemoteName. Most tests log in through `login`, then call one client method at a time and
 * compare the returned FtpResult, the server's home folder on disk and the protocol log. The
 * helpers `binaryContent`, `Ok` and `logHas` build test data and turn results and logs into
 * readable assertions. SilentListener gives a port that accepts TCP connections but never answers,
 * for the timeout test.
 */
#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace ulvex {
namespace {

using test::FtpServerOptions;
using test::FtpTestServer;
using test::TempDir;
namespace fs = std::filesystem;

// Makes `size` bytes of varied binary data, so a shifted, dropped or translated byte changes the
// result. For example, i = 7 gives (917 + 1) & 0xff = 150. The call to replace needs size of at
// least 14 to keep the length equal to `size`, and all callers pass far more.
std::string binaryContent(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    // Line ends that an ASCII transfer would change.
    data.replace(10, 4, "\r\n\n\r");
    return data;
}

// A failed ASSERT here only returns from this helper, and the calling test goes on.
void login(FtpClient& client, const FtpTestServer& server, bool passive = true)
{
    client.setHost("127.0.0.1");
    client.setPort(server.port());
    client.setUser(server.options().user);
    client.setPassword(server.options().password);
    client.setPassive(passive);
    const FtpResult result = client.connect();
    ASSERT_TRUE(result.ok) << result.message << "\n" << server.log();
}

::testing::AssertionResult Ok(const FtpResult& result)
{
    if (result.ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed (" << result.replyCode << "): " << result.message;
}

// Matches `text` anywhere inside any one logged line, not only whole lines.
bool logHas(const FtpProtocolLog& log, std::string_view text)
{
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(FtpClientSession, LogsInWithEventsAndMasksThePassword)
{
    FtpTestServer server;
    FtpClient client;
    FtpProtocolLog log;
    client.setProtocolLog(&log);
    std::vector<std::string> events;
    client.events().onConnected = [&] { events.push_back("connected"); };
    client.events().onAfterLogin = [&] { events.push_back("login"); };
    client.events().onDisconnected = [&] { events.push_back("disconnected"); };

    login(client, server);
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.currentDir(), "/");
    std::string folder;
    ASSERT_TRUE(Ok(client.printWorkingDir(folder)));
    EXPECT_EQ(folder, "/");

    client.disconnect();
    EXPECT_FALSE(client.connected());
    // Each event fires once, in this order: connect, then login, then disconnect.
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "login", "disconnected"}));

    // Outgoing lines start with "->> " and replies with "<<-". The PASS argument is replaced by
    // "***", so the password "secret" never reaches the log.
    EXPECT_TRUE(logHas(log, "->> USER tester"));
    EXPECT_TRUE(logHas(log, "->> PASS ***"));
    EXPECT_TRUE(logHas(log, "<<-220 test server ready"));
    EXPECT_FALSE(logHas(log, "secret"));
    // Each reply or command is logged without its CR/LF line end.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST(FtpClientSession, RefusedLoginsLeaveNoSession)
{
    FtpTestServer server;
    struct Case {
        const char* host;
        int port;
        const char* password;
    };
    // The cases cover a wrong password, a port with no listener, a host with a slash, an empty
    // host, and a password that carries a second command after CR/LF. Each one must fail with a
    // message and leave no session.
    const Case cases[] = {
        {"127.0.0.1", server.port(), "wrong"},
        {"127.0.0.1", 1, "secret"},           // nothing listens there
        {"127.0.0.1/x", server.port(), "secret"},
        {"", server.port(), "secret"},
        {"127.0.0.1", server.port(), "secret\r\nDELE x"},
    };
    for (const Case& c : cases) {
        FtpClient client;
        client.setHost(c.host);
        client.setPort(c.port);
        client.setUser("tester");
        client.setPassword(c.password);
        const FtpResult result = client.connect();
        EXPECT_FALSE(result.ok) << c.host << " " << c.port;
        EXPECT_FALSE(client.connected());
        EXPECT_FALSE(result.message.empty());
    }
}

// A listener that completes TCP handshakes and never says a word.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The address is zeroed, so the port is 0 and the system picks a free one. getsockname
        // then reads back the port that was chosen.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        // listen() with no accept() still lets clients finish the TCP handshake in the backlog,
        // but they never get a greeting.
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(FtpClientSession, AServerThatNeverRepliesTimesOut)
{
    SilentListener listener;
    FtpClient client;
    client.setHost("127.0.0.1");
    client.setPort(listener.port());
    client.setUser("u");
    client.setPassword("p");
    // A limit of 1000 ms on reading replies. The 5 s bound below leaves room for connect and
    // cleanup while still catching a client that waits forever.
    client.setReadTimeoutMs(1000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.connect().ok);
    EXPECT_FALSE(client.connected());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(FtpClientSession, AnonymousLogin)
{
    FtpServerOptions options;
    options.anonymous = true;
    FtpTestServer server(options);
    FtpClient client;
    client.setHost("127.0.0.1");
    client.setPort(server.port());
    client.setUser("anonymous");
    client.setPassword("guest@example.com");
    ASSERT_TRUE(Ok(client.connect()));
    // The folder is created after login, so the listing reflects the server's disk at the time of
    // the call.
    fs::create_directory(server.anonymousHome() / "pub");
    std::vector<FtpListEntry> entries;
    ASSERT_TRUE(Ok(client.list(entries)));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "pub");
}

TEST(FtpClientFolders, CommandsChangeTheServersFolderAndKeepTheSession)
{
    FtpTestServer server;
    FtpClient client;
    login(client, server);

    ASSERT_TRUE(Ok(client.makeDir("job")));
    ASSERT_TRUE(Ok(client.changeDir("job")));
    ASSERT_TRUE(Ok(client.makeDir("F_20240303_20_15 x")));
    ASSERT_TRUE(Ok(client.changeDir("F_20240303_20_15 x")));
    EXPECT_EQ(client.currentDir(), "/job/F_20240303_20_15 x");
    std::string folder;
    ASSERT_TRUE(Ok(client.printWorkingDir(folder)));
    EXPECT_EQ(folder, "/job/F_20240303_20_15 x");
    EXPECT_TRUE(fs::is_directory(server.home() / "job" / "F_20240303_20_15 x"));

    // Refusals are failures with the server's code; the session stays.
    const FtpResult missing = client.changeDir("nowhere");
    // A refused command returns the server's reply code, here 550, and leaves the session and the
    // current folder as they were.
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.replyCode, 550);
    EXPECT_FALSE(client.deleteFile("nofile").ok);
    EXPECT_FALSE(client.makeDir("").ok);
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.currentDir(), "/job/F_20240303_20_15 x");

    ASSERT_TRUE(Ok(client.changeDirUp()));
    ASSERT_TRUE(Ok(client.printWorkingDir(folder)));
    EXPECT_EQ(folder, "/job");
    EXPECT_EQ(client.currentDir(), "/job");
    ASSERT_TRUE(Ok(client.removeDir("F_20240303_20_15 x")));
    EXPECT_FALSE(fs::exists(server.home() / "job" / "F_20240303_20_15 x"));

    // A line break in an argument never reaches the server as a second command.
    EXPECT_FALSE(client.makeDir("a\r\nRMD /job").ok);
    // The command fails, and the job folder still exists, so no RMD was sent on its own line.
    EXPECT_TRUE(fs::is_directory(server.home() / "job"));
}

// The parameter is `passive`. It selects passive data connections when true and active ones when
// false.
class FtpClientTransfer : public ::testing::TestWithParam<bool> {};

TEST_P(FtpClientTransfer, StoreListAndRetrieveInTheCurrentFolder)
{
    const bool passive = GetParam();
    FtpTestServer server;
    TempDir local;
    // 300 KiB plus 17 bytes, so the data does not end on a round block boundary.
    const std::string data = binaryContent(300 * 1024 + 17);
    const fs::path source = local.write("src.bin", data);

    FtpClient client;
    login(client, server, passive);
    ASSERT_TRUE(Ok(client.makeDir("job")));
    ASSERT_TRUE(Ok(client.changeDir("job")));

    client.setTransferType(FtpTransferType::Image);
    ASSERT_TRUE(Ok(client.put(source, "a file.QBF")));
    EXPECT_EQ(test::readFile(server.home() / "job" / "a file.QBF"), data);

    // STOR replaces a remote file of that name.
    const fs::path smaller = local.write("small.bin", "short");
    // A shorter upload under the same name must leave exactly "short", so the old, longer content
    // is cut away and not kept past the new end.
    ASSERT_TRUE(Ok(client.put(smaller, "a file.QBF")));
    EXPECT_EQ(test::readFile(server.home() / "job" / "a file.QBF"), "short");
    ASSERT_TRUE(Ok(client.put(source, "a file.QBF")));

    std::vector<FtpListEntry> entries;
    ASSERT_TRUE(Ok(client.list(entries)));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "a file.QBF");
    EXPECT_EQ(entries[0].size, static_cast<std::int64_t>(data.size()));
    EXPECT_FALSE(entries[0].isFolder());

    const fs::path target = local.path() / "back.bin";
    // The third argument allows overwriting. With false, an existing local file makes the call
    // fail and stay untouched.
    ASSERT_TRUE(Ok(client.get("a file.QBF", target, false)));
    EXPECT_EQ(test::readFile(target), data);
    // Without overwrite an existing local file stays as it is.
    local.write("back.bin", "keep");
    EXPECT_FALSE(client.get("a file.QBF", target, false).ok);
    EXPECT_EQ(test::readFile(target), "keep");
    ASSERT_TRUE(Ok(client.get("a file.QBF", target, true)));
    EXPECT_EQ(test::readFile(target), data);

    // A missing remote file leaves no local file behind and keeps the session.
    EXPECT_FALSE(client.get("missing.QBF", local.path() / "missing", true).ok);
    // No file whose name begins with "missing" may remain, not even a partial or temporary one.
    for (const auto& entry : fs::directory_iterator(local.path()))
        EXPECT_NE(entry.path().filename().string().substr(0, 7), "missing") << entry.path();
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.currentDir(), "/job");
    ASSERT_TRUE(Ok(client.deleteFile("a file.QBF")));
    EXPECT_FALSE(fs::exists(server.home() / "job" / "a file.QBF"));
}

TEST(FtpClientTransferType, AsciiAndImageReachTheServer)
{
    FtpTestServer server;
    TempDir local;
    // The file is written straight into the server's home with CRLF line ends.
    std::ofstream(server.home() / "notes.txt") << "line one\r\nline two\r\n";
    FtpClient client;
    FtpProtocolLog log;
    client.setProtocolLog(&log);
    login(client, server);

    client.setTransferType(FtpTransferType::Ascii);
    ASSERT_TRUE(Ok(client.get("notes.txt", local.path() / "ascii.txt", false)));
    EXPECT_TRUE(logHas(log, "->> TYPE A"));
    client.setTransferType(FtpTransferType::Image);
    ASSERT_TRUE(Ok(client.get("notes.txt", local.path() / "image.txt", false)));
    EXPECT_TRUE(logHas(log, "->> TYPE I"));
    // ASCII text arrives with this system's line ends, image data as stored.
    EXPECT_EQ(test::readFile(local.path() / "ascii.txt"), "line one\nline two\n");
    // ASCII mode turned CRLF into LF, and image mode kept the bytes as stored.
    EXPECT_EQ(test::readFile(local.path() / "image.txt"), "line one\r\nline two\r\n");
}

// Names the two instances Passive and Active after the parameter.
INSTANTIATE_TEST_SUITE_P(PassiveAndActive, FtpClientTransfer, ::testing::Bool(),
                         [](const auto& suite) { return suite.param ? "Passive" : "Active"; });

TEST(FtpClientTransferEvents, WorkEventsCountTheBytes)
{
    FtpTestServer server;
    TempDir local;
    const std::string data = binaryContent(2 * 1024 * 1024);
    const fs::path source = local.write("big.bin", data);
    FtpClient client;
    login(client, server);

    std::int64_t expected = -1;
    std::int64_t last = 0;
    bool increasing = true;
    int ends = 0;
    // onWorkBegin gets the full upload size in advance. onWork gets a running byte count that must
    // never go down and must end at that size. onWorkEnd fires exactly once.
    client.events().onWorkBegin = [&](FtpWorkMode mode, std::int64_t size) {
        EXPECT_EQ(mode, FtpWorkMode::Write);
        expected = size;
    };
    client.events().onWork = [&](FtpWorkMode, std::int64_t bytes) {
        increasing = increasing && bytes >= last;
        last = bytes;
    };
    client.events().onWorkEnd = [&](FtpWorkMode) { ++ends; };
    ASSERT_TRUE(Ok(client.put(source, "big.bin")));
    EXPECT_EQ(expected, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(last, static_cast<std::int64_t>(data.size()));
    EXPECT_TRUE(increasing);
    EXPECT_EQ(ends, 1);
}

TEST(FtpClientTransferEvents, AbortOrDisconnectFromAHandler)
{
    FtpServerOptions options;
    // At 256 KiB per second, 4 MiB take 16 s. So finishing within 8 s shows that the transfer
    // really stopped early.
    options.throttle = 256 * 1024;  // 4 MB would take 16 s
    FtpTestServer server(options);
    TempDir local;
    const fs::path big = local.write("big.bin", binaryContent(4 * 1024 * 1024));
    const fs::path small = local.write("small.bin", "small");

    enum class Action { Abort, Disconnect, DisconnectAtEnd };
    struct Case {
        const char* what;
        Action action;
        // A reference is enough because `big` and `small` outlive the loop.
        const fs::path& source;
        bool sent;
    };
    const Case cases[] = {
        {"abort during the transfer", Action::Abort, big, false},
        {"disconnect during the transfer", Action::Disconnect, big, false},
        {"disconnect at its end", Action::DisconnectAtEnd, small, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpClient client;
        login(client, server);
        FtpResult nested;
        client.events().onWork = [&](FtpWorkMode, std::int64_t bytes) {
            // A call with 0 bytes is ignored, so the action happens at the first real progress. In
            // the last case the handler does nothing here and the disconnect waits for onWorkEnd.
            if (bytes == 0 || c.action == Action::DisconnectAtEnd)
                return;
            if (c.action == Action::Abort) {
                client.abortTransfer();
                return;
            }
            // Inside a request nothing else may start.
            nested = client.makeDir("other");
            // The makeDir call above must fail while the put is still running. The check after the
            // put shows that "other" never appears on the server.
            client.disconnect();
        };
        client.events().onWorkEnd = [&](FtpWorkMode) {
            if (c.action == Action::DisconnectAtEnd)
                client.disconnect();
        };
        const auto start = std::chrono::steady_clock::now();
        // The put reports success only when the whole file was sent. Disconnecting in onWorkEnd,
        // after the data is through, still counts as sent.
        EXPECT_EQ(client.put(c.source, "target.bin").ok, c.sent);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_FALSE(client.connected());
        EXPECT_FALSE(nested.ok);
        EXPECT_FALSE(fs::exists(server.home() / "other"));

        // A fresh login works afterwards.
        client.events() = {};
        // The handlers are cleared first, so the new login runs without the case's actions.
        login(client, server);
        EXPECT_TRUE(client.connected());
    }
    // Only the last case finishes its upload. So target.bin holds "small", which replaced any
    // partial uploads from the first two cases.
    EXPECT_EQ(test::readFile(server.home() / "target.bin"), "small");
}

TEST(FtpClientSessionLoss, AServerThatGoesAwayEndsTheSession)
{
    auto server = std::make_unique<FtpTestServer>();
    FtpClient client;
    int disconnects = 0;
    client.events().onDisconnected = [&] { ++disconnects; };
    login(client, *server);
    ASSERT_TRUE(Ok(client.makeDir("job")));
    server->kill();

    const auto start = std::chrono::steady_clock::now();
    // The first command after the server dies fails and ends the session, with one onDisconnected.
    // The next command fails too, with no new connection.
    EXPECT_FALSE(client.changeDir("job").ok);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(client.makeDir("job").ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST(FtpClientSessionLoss, ASessionClosedByTheServerIsNotReplacedSilently)
{
    FtpServerOptions options;
    // The server closes the session on its own a short time after login. The test waits up to 10 s
    // for its log to say so.
    options.closeAfterLogin = 0.5;
    FtpTestServer server(options);
    fs::create_directories(server.home() / "job");
    FtpClient client;
    FtpProtocolLog log;
    client.setProtocolLog(&log);
    login(client, server);
    ASSERT_TRUE(Ok(client.changeDir("job")));

    ASSERT_TRUE(test::WaitUntil(
        [&] { return server.log().find("FTP session closed") != std::string::npos; },
        std::chrono::seconds(10)))
        << server.log();
    std::vector<FtpListEntry> entries;
    // The listing fails and the client does not reconnect: exactly one USER line appears in the
    // log.
    EXPECT_FALSE(client.list(entries).ok);
    EXPECT_FALSE(client.connected());
    // No second login: a new session would stand in the login folder, not in "job".
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& line) { return line.starts_with("->> USER"); }),
              1);
}

TEST(FtpClientSessionLoss, ServerStoppedDuringAnUpload)
{
    FtpServerOptions options;
    options.throttle = 128 * 1024;
    auto server = std::make_unique<FtpTestServer>(options);
    TempDir local;
    const fs::path source = local.write("big.bin", binaryContent(2 * 1024 * 1024));
    FtpClient client;
    login(client, *server);
    client.events().onWork = [&](FtpWorkMode, std::int64_t bytes) {
        // running() makes the kill happen only once, at the first progress with data.
        if (bytes > 0 && server->running())
            server->kill();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.put(source, "big.bin").ok);
    EXPECT_FALSE(client.connected());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
}

TEST(RemoteNames, OnlySinglePathComponentsAreSafe)
{
    // Names of a single path component are accepted, even one starting with "..". Empty names, "."
    // and "..", and names with a slash are refused.
    for (const char* name : {"a.QBF", "My_Docs.FLQ", "name with blanks", "..hidden"})
        EXPECT_TRUE(IsSafeRemoteName(name)) << name;
    for (const char* name : {"", ".", "..", "a/b", "/etc/passwd", "../x"})
        EXPECT_FALSE(IsSafeRemoteName(name)) << name;
}

} // namespace
} // namespace ulvex
