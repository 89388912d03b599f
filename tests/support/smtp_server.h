#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ulvex::test {

// A real SMTP server (python3-aiosmtpd) on 127.0.0.1 with a free port, for the
// lifetime of the object. Every accepted message is saved into `folder`.
class SmtpServer {
public:
    struct Message {
        std::string helo;
        std::string from;
        std::vector<std::string> to;
        std::string content;  // headers and body as received
        std::string header(const std::string& name) const;  // first header of that name
        std::string body() const;                           // text after the headers
    };

    // `port` 0 takes a free port; another one is taken as given (a server
    // that comes back where an earlier one listened).
    explicit SmtpServer(std::filesystem::path folder,
                        std::vector<std::string> refusedRecipients = {}, int port = 0);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int port() const { return port_; }
    // Ends the server now (the destructor does it otherwise).
    void stop();
    // Plays a fault in the sessions that start from now on: "refuse" (MAIL
    // answered with 554) or "drop" (the connection closed during the
    // message); an empty text ends it.
    void setFault(const std::string& fault) const;
    // Messages received so far, oldest first.
    std::vector<Message> messages() const;
    // Waits up to `seconds` until at least `count` messages arrived.
    std::vector<Message> waitForMessages(std::size_t count, int seconds = 20) const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace ulvex::test
