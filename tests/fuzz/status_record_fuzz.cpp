// The status link on damaged records. The input is cut into 155-byte records:
// each is decoded as the desktop program decodes a reply, and must encode to
// a record that decodes to the same bytes again. The whole input is then sent
// over one connection to a real status server (the service's request loop on
// 127.0.0.1), which must answer every whole record and nothing more, and
// pass on only commands greater than 0.

#include "fuzz_folder.h"

#include "common/agent_status.h"
#include "service/status_board.h"
#include "service/status_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Larger inputs could fill both socket buffers while the server waits to
// send a reply that this side does not read yet.
constexpr std::size_t kMaxSentBytes = 64 * 1024;

class ServerUnderTest {
public:
    ServerUnderTest()
        : server_(board_, [this](std::int32_t command) { onCommand(command); }, settings())
    {
        std::string error;
        if (!server_.Open(error))
            std::abort();
    }

    std::uint16_t port() const { return server_.Port(); }

    static ServerUnderTest& instance()
    {
        static ServerUnderTest server;
        return server;
    }

private:
    static ulvex::StatusServer::Settings settings()
    {
        ulvex::StatusServer::Settings s;
        s.port = 0;
        return s;
    }

    static void onCommand(std::int32_t command)
    {
        if (command <= 0)
            std::abort();
    }

    ulvex::StatusBoard board_;
    ulvex::StatusServer server_;
};

void checkDecoding(std::string_view input)
{
    for (std::size_t at = 0; at + ulvex::kAgentStatusSize <= input.size(); at += ulvex::kAgentStatusSize) {
        ulvex::AgentStatusBytes record{};
        std::copy_n(reinterpret_cast<const std::uint8_t*>(input.data() + at), record.size(), record.begin());
        const ulvex::AgentStatusBytes once = ulvex::EncodeAgentStatus(ulvex::DecodeAgentStatus(record));
        const ulvex::AgentStatusBytes twice = ulvex::EncodeAgentStatus(ulvex::DecodeAgentStatus(once));
        if (once != twice)
            std::abort();
    }
}

struct Socket {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~Socket() { close(fd); }
};

void exchange(std::string_view input)
{
    Socket client;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ServerUnderTest::instance().port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (client.fd < 0)
        std::abort();
    if (connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Interrupted by libFuzzer's timer signal, the connect goes on: wait
        // for its end.
        pollfd writable{client.fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (errno != EINTR || poll(&writable, 1, 1000) != 1 ||
            getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            std::abort();
    }
    std::size_t sent = 0;
    while (sent < input.size()) {
        const ssize_t n = send(client.fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue; // libFuzzer's timer signal
        if (n <= 0)
            std::abort();
        sent += static_cast<std::size_t>(n);
    }
    shutdown(client.fd, SHUT_WR);
    std::size_t received = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received += static_cast<std::size_t>(n);
    }
    const std::size_t expected = input.size() / ulvex::kAgentStatusSize * ulvex::kAgentStatusSize;
    if (received != expected) {
        std::fprintf(stderr, "sent %zu bytes, received %zu, expected %zu\n", input.size(), received, expected);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = ulvex::fuzz::asText(data, std::min(size, kMaxSentBytes));
    checkDecoding(input);
    exchange(input);
    return 0;
}
