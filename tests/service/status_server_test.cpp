/*
 * Drives a StatusServer over loopback in two ways: through StatusClient, and through RawSocket,
 * which sends split, malformed, stalled or dripped bytes. The fixture opens the server on a port
 * the system picks. It hands the server a callback that records each command passed on, guarded by
 * a mutex because the callback may run apart from the test's own thread. The tests check what a
 * reply carries and which commands are forwarded. They check that stalled, silent and dripping
 * connections are closed, and which connection gives way when every place is taken. They also
 * check the port-clash error and that Close ends open connections.
 */
#include "common/status_client.h"
#include "service/status_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ulvex {
namespace {

using namespace std::chrono_literals;

// How long the test clients wait for a reply: plenty for a loaded machine or a
// sanitizer build. A client that is refused sees its connection closed at
// once, so this hides no lock-out.
constexpr auto kReplyWait = 5s;

// A raw connection, to send what a well-behaved client never would.
class RawSocket {
public:
    explicit RawSocket(std::uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The constructor never throws; a failed socket or connect only leaves connected() false,
        // so each test asserts it before use.
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawSocket() { close(fd_); }
    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    void sendBytes(const std::vector<std::uint8_t>& bytes)
    {
        // MSG_NOSIGNAL turns a write to a connection the server already closed into an error
        // result instead of a SIGPIPE that would end the whole test process.
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Bytes received within `wait`; an empty result with closed() true means
    // the server closed the connection.
    std::vector<std::uint8_t> receive(std::size_t want, std::chrono::milliseconds wait)
    {
        std::vector<std::uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        // Polls in 50 ms slices until `want` bytes arrive or the deadline passes; a poll that
        // times out simply tries again.
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buf[512];
            // Reads no more than is still wanted, so bytes beyond `want` stay queued for a later
            // receive call.
            const ssize_t n = recv(fd_, buf, std::min(sizeof buf, want - got.size()), 0);
            // An orderly close (0) and a read error (-1) both count as closed, and the bytes
            // gathered so far are returned.
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

class StatusServerTest : public ::testing::Test {
protected:
    void open(StatusServer::Settings settings = {})
    {
        // The port is forced to 0 whatever the caller passed, so every test listens on a fresh
        // system-chosen port and tests reach it through Port().
        settings.port = 0;
        server_ = std::make_unique<StatusServer>(board_, [this](std::int32_t c) { record(c); },
                                                 settings);
        std::string error;
        ASSERT_TRUE(server_->Open(error)) << error;
    }
    void record(std::int32_t command)
    {
        std::lock_guard lock(mutex_);
        // The reply was sent before the command was handed on, so the
        // record must not show the command's effect yet.
        commands_.push_back(command);
    }
    std::vector<std::int32_t> commands()
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }

    StatusBoard board_;
    std::unique_ptr<StatusServer> server_;
    std::mutex mutex_;
    std::vector<std::int32_t> commands_;
};

TEST_F(StatusServerTest, RepliesWithTheRecordAndVersionAndPassesPositiveCommandsOn)
{
    open();
    board_.Update([](TAgentStatus& s) {
        s.busy = true;
        s.ftpRun = true;
        s.jobName = std::string(100, 'n');
        s.bytes = 5000000000LL;
    });
    StatusClient client{kReplyWait};
    std::string error;
    ASSERT_TRUE(client.Connect(server_->Port(), error)) << error;
    // Each command gets a full reply whose command field is 0. Only the positive ones, 3 and 9,
    // are handed on; 0 and -4 are answered and dropped.
    for (std::int32_t command : {0, 3, -4, 9}) {
        auto reply = client.Exchange(command, error);
        ASSERT_TRUE(reply) << error;
        EXPECT_EQ(reply->version, "1.7.3");
        EXPECT_EQ(reply->jobName, std::string(100, 'n'));
        EXPECT_EQ(reply->bytes, 5000000000LL);
        EXPECT_TRUE(reply->busy && reply->ftpRun);
        EXPECT_EQ(reply->command, 0);
    }
    // The callback can run after the reply reaches the client, so the test waits for it instead of
    // reading the record at once.
    EXPECT_TRUE(test::WaitUntil([&] { return commands().size() >= 2; }, 5s));
    EXPECT_EQ(commands(), (std::vector<std::int32_t>{3, 9}));
}

TEST_F(StatusServerTest, AnswersEveryRecordOfGarbageAndSplitWrites)
{
    open();
    RawSocket raw(server_->Port());
    ASSERT_TRUE(raw.connected());
    // Two records' worth of bytes, 2 × 155 = 310, filled with a varying pattern so that neither
    // record makes sense.
    std::vector<std::uint8_t> junk(155 * 2);
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // Split at byte 100: the first record arrives over two sends, and the second send carries its
    // last 55 bytes plus the whole second record. The server must join them.
    raw.sendBytes(std::vector<std::uint8_t>(junk.begin(), junk.begin() + 100));
    raw.sendBytes(std::vector<std::uint8_t>(junk.begin() + 100, junk.end()));
    // One 155-byte reply per record, so 310 bytes in all.
    const auto replies = raw.receive(310, 5s);
    ASSERT_EQ(replies.size(), 310u);
    // The same offset in both replies holds the same value, so both garbage records were answered
    // alike.
    EXPECT_EQ(replies[147], 5);
    EXPECT_EQ(replies[155 + 147], 5);
}

TEST_F(StatusServerTest, DropsAClientThatStopsInTheMiddleOfARecord)
{
    StatusServer::Settings settings;
    settings.recordTimeout = 300ms;
    open(settings);
    // An idle client between two requests is kept: it stays silent for
    // longer than the record time-out, which the stalled client shows.
    StatusClient idle{kReplyWait};
    std::string error;
    ASSERT_TRUE(idle.Connect(server_->Port(), error));
    ASSERT_TRUE(idle.Exchange(0, error)) << error;

    RawSocket stalled(server_->Port());
    ASSERT_TRUE(stalled.connected());
    // 60 of the 155 bytes and then silence: the 300 ms record time-out closes the connection long
    // before receive's 5 s limit.
    stalled.sendBytes(std::vector<std::uint8_t>(60, 0));
    EXPECT_TRUE(stalled.receive(1, 5s).empty());
    EXPECT_TRUE(stalled.closed());

    // The idle client has now been silent for longer than 300 ms, yet it is still served. The
    // record time-out only applies once a record has begun.
    EXPECT_TRUE(idle.Exchange(0, error)) << error;
}

TEST_F(StatusServerTest, WhenEveryPlaceIsTakenTheConnectionSilentLongestMakesRoom)
{
    StatusServer::Settings settings;
    settings.maxConnections = 2;
    open(settings);
    std::string error;
    StatusClient first{kReplyWait}, second{kReplyWait}, third{kReplyWait};
    ASSERT_TRUE(first.Connect(server_->Port(), error));
    ASSERT_TRUE(second.Connect(server_->Port(), error));
    ASSERT_TRUE(first.Exchange(0, error));
    ASSERT_TRUE(second.Exchange(0, error));
    // Both places are taken. `first` spoke before `second`, so `first` has been silent longest and
    // must give way to `third`.
    ASSERT_TRUE(third.Connect(server_->Port(), error));
    EXPECT_TRUE(third.Exchange(0, error)) << error;
    EXPECT_TRUE(second.Exchange(0, error)) << error;
    EXPECT_FALSE(first.Exchange(0, error)) << "the connection silent longest was closed";
}

TEST_F(StatusServerTest, SilentAndDripFedConnectionsAreClosed)
{
    StatusServer::Settings settings;
    settings.idleTimeout = 300ms;
    settings.recordTimeout = 500ms;
    open(settings);
    RawSocket silent(server_->Port());
    ASSERT_TRUE(silent.connected());
    // Sends nothing, so the 300 ms idle time-out closes it.
    EXPECT_TRUE(silent.receive(1, 5s).empty());
    EXPECT_TRUE(silent.closed()) << "a connection that never sends is closed";

    // One byte at a time keeps each gap short, but the record is not done
    // in time.
    RawSocket dripping(server_->Port());
    ASSERT_TRUE(dripping.connected());
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    // At most 154 bytes, one short of a record. Each receive waits about 100 ms because no reply
    // comes, which stays under the 300 ms idle gap. A full run would take about 15 s, so the 500
    // ms record time-out must close it after a few bytes.
    for (int i = 0; i < 154 && !closed; ++i) {
        send(dripping.fd(), "x", 1, MSG_NOSIGNAL);
        dripping.receive(1, 100ms);
        closed = dripping.closed();
    }
    EXPECT_TRUE(closed);
    // Closing well within 5 s shows the record time-out ended it, not the end of the loop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(StatusServerTest, SixteenIdleConnectionsDoNotLockOutAPollingClient)
{
    open();
    std::vector<std::unique_ptr<RawSocket>> idle;
    // These sixteen connections hold places and never send a byte.
    for (int i = 0; i < 16; ++i) {
        idle.push_back(std::make_unique<RawSocket>(server_->Port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    StatusClient poller{kReplyWait};
    std::string error;
    ASSERT_TRUE(poller.Connect(server_->Port(), error)) << error;
    // The poller speaks regularly, so it is never the connection silent longest.
    for (int poll = 0; poll < 6; ++poll)
        EXPECT_TRUE(poller.Exchange(0, error)) << "poll " << poll << ": " << error;
    // Newcomers take the places of the idle ones, never the poller's.
    for (int i = 0; i < 16; ++i) {
        // Each newcomer must find room, which only evicting a silent connection can give, while
        // the poller keeps being answered.
        StatusClient other{kReplyWait};
        ASSERT_TRUE(other.Connect(server_->Port(), error));
        EXPECT_TRUE(other.Exchange(0, error)) << error;
        EXPECT_TRUE(poller.Exchange(0, error)) << error;
    }
}

TEST_F(StatusServerTest, PortInUseIsReportedAndCloseEndsOpenConnections)
{
    open();
    StatusServer::Settings taken;
    taken.port = server_->Port();
    // The callback can be null here because this server never opens and so never passes a command
    // on.
    StatusServer clash(board_, nullptr, taken);
    std::string error;
    EXPECT_FALSE(clash.Open(error));
    // The error text must name the port that is taken.
    EXPECT_NE(error.find(std::to_string(server_->Port())), std::string::npos) << error;

    RawSocket raw(server_->Port());
    ASSERT_TRUE(raw.connected());
    raw.sendBytes(std::vector<std::uint8_t>(155, 0));
    // A complete exchange first proves the connection is being served before Close is called.
    ASSERT_EQ(raw.receive(155, 5s).size(), 155u);
    server_->Close();
    // Close must end connections already accepted, not just stop listening.
    EXPECT_TRUE(raw.receive(1, 5s).empty());
    EXPECT_TRUE(raw.closed());
}

} // namespace
} // namespace ulvex
