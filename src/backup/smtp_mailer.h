#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ulvex {

// One plain-text message.
struct MailMessage {
    std::string sender;
    std::vector<std::string> recipients;
    std::string subject;
    std::vector<std::string> bodyLines;  // joined with CR LF
};

enum class MailResult {
    Sent,
    ConnectFailed,  // the server could not be reached
    SendFailed,     // the server was reached but did not take the message
};

struct MailOutcome {
    MailResult result = MailResult::SendFailed;
    // Empty when sent; otherwise the server, the port and the cause: the
    // connection error, or the server's last reply.
    std::string error;
    bool sent() const { return result == MailResult::Sent; }
};

// Sends one message over SMTP: no authentication, no encryption, the greeting
// naming `server` itself. Returns whether the server accepted the message; a
// message refused after the connection was made counts as not sent.
MailOutcome SendMail(const std::string& server, std::uint16_t port, const MailMessage& message);

// The SMTP port: 25, or ULVEXBACKUP_SMTP_PORT when it holds a port number
// (tests only).
std::uint16_t SmtpPortSetting();

// The message as it goes over the wire (headers, an empty line, the body),
// lines ended by CR LF. Header values lose any line breaks, so no text of the
// settings can add headers of its own.
std::string ComposeMail(const MailMessage& message, const std::string& date);

} // namespace ulvex
