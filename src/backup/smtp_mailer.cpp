/*
 * Sends a plain-text report mail over SMTP with libcurl. ComposeMail builds the headers and body
 * with CRLF line ends. SendMail builds an smtp URL from the server and port, turns sender and
 * recipients into angle-bracket envelope addresses, streams the composed text through readUpload,
 * and sorts a failure into a connect or send failure. A debug callback records the server's last
 * 4xx or 5xx reply so the error text can give the reason. SmtpPortSetting reads the port from the
 * environment.
 */
#include "backup/smtp_mailer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <memory>

namespace ulvex {

namespace {

std::string oneLine(std::string text)
{
    // Header values are flattened to one line so that a CR or LF inside them cannot end the header
    // early or start a new one.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string rfc2822Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    // A Date header with a numeric zone offset; the day and month names follow the current C
    // locale.
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S %z", &local);
    return buffer;
}

// The envelope form "<address>" of an address line; a line may hold a
// display name with the address in angle brackets ("Sam <sam@example.org>").
std::string angleAddress(const std::string& address)
{
    const std::string clean = oneLine(address);
    // The last '<' is used, so "A <x> <y>" yields "<y>". Without a bracketed part the
    // space-trimmed text is wrapped, so " x@y " gives "<x@y>" and an empty line gives "<>".
    const std::size_t open = clean.rfind('<');
    if (open != std::string::npos) {
        const std::size_t close = clean.find('>', open);
        if (close != std::string::npos)
            return clean.substr(open, close - open + 1);
    }
    const std::size_t first = clean.find_first_not_of(' ');
    const std::size_t last = clean.find_last_not_of(' ');
    return "<" + (first == std::string::npos ? std::string() : clean.substr(first, last - first + 1)) + ">";
}

struct Upload {
    std::string data;
    std::size_t position = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    // Copies at most what is left, so the call after the last byte returns 0, which tells libcurl
    // the upload is complete.
    const std::size_t n = std::min(size * count, upload->data.size() - upload->position);
    std::memcpy(buffer, upload->data.data() + upload->position, n);
    upload->position += n;
    return n;
}

bool isConnectError(CURLcode code)
{
    // These codes cover a server that was never reached or an address that could not be used;
    // every other failure counts as a send failure.
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
           code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_URL_MALFORMAT ||
           code == CURLE_OPERATION_TIMEDOUT || code == CURLE_UNSUPPORTED_PROTOCOL;
}

// Keeps the server's last refusal (a 4xx or 5xx reply), which says why it
// did not take the message.
int keepServerRefusal(CURL*, curl_infotype type, char* data, std::size_t size, void* user)
{
    // Only incoming lines that start with 4 or 5 are kept, and each one overwrites the previous
    // one, so the last refusal wins. Returning 0 lets libcurl carry on.
    if (type != CURLINFO_HEADER_IN || size == 0 || (data[0] != '4' && data[0] != '5'))
        return 0;
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    *static_cast<std::string*>(user) = line;
    return 0;
}

struct CurlGlobal {
    // The function-local static in SendMail runs curl_global_init once, on the first send; C++
    // initialises such a static only once, even when several threads call at the same time.
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

std::string ComposeMail(const MailMessage& m, const std::string& date)
{
    std::string to;
    for (const auto& r : m.recipients) {
        if (!to.empty())
            to += ", ";
        to += oneLine(r);
    }
    std::string text;
    text += "Date: " + oneLine(date) + "\r\n";
    text += "From: " + oneLine(m.sender) + "\r\n";
    text += "To: " + to + "\r\n";
    text += "Subject: " + oneLine(m.subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: 8bit\r\n";
    text += "\r\n";
    // Body lines drop CR and turn LF into spaces, so each entry stays a single line ending in
    // CRLF.
    for (std::size_t i = 0; i < m.bodyLines.size(); ++i) {
        std::string line = m.bodyLines[i];
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        std::replace(line.begin(), line.end(), '\n', ' ');
        text += line;
        text += "\r\n";
    }
    return text;
}

MailOutcome SendMail(const std::string& server, std::uint16_t port, const MailMessage& message)
{
    static CurlGlobal global;
    MailOutcome outcome;
    // Returns before any connection is made, setting only the error text.
    if (message.recipients.empty()) {
        outcome.error = "no recipients";
        return outcome;
    }

    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    const std::string host = oneLine(server);
    // The URL path carries the host, which libcurl uses as the domain in its greeting;
    // CURLU_URLENCODE escapes characters that a path cannot hold.
    const std::string helo = "/" + host;
    if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, helo.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        // A server name or port that the URL parser rejects counts as a connect failure, and
        // nothing is contacted.
        outcome.result = MailResult::ConnectFailed;
        outcome.error = "invalid SMTP server name \"" + host + "\" (port " + std::to_string(port) + ")";
        return outcome;
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        outcome.error = "cannot create the mail client";
        return outcome;
    }
    curl_slist* recipients = nullptr;
    // Each recipient line becomes its envelope address; recipientList frees the list when SendMail
    // returns.
    for (const auto& r : message.recipients)
        recipients = curl_slist_append(recipients, angleAddress(r).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(recipients,
                                                                              curl_slist_free_all);
    // upload, from, errorBuffer and refusal are locals that the options point to, so they must
    // stay alive until curl_easy_perform returns, which it does within this function.
    Upload upload{ComposeMail(message, rfc2822Now()), 0};
    const std::string from = angleAddress(message.sender);
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl.get(), CURLOPT_CURLU, url.get());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipientList.get());
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
    // Mail is sent without encryption. Connecting may take 30 seconds, and a transfer slower than
    // 1 byte per second for 60 seconds is aborted.
    curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    std::string refusal;
    curl_easy_setopt(curl.get(), CURLOPT_DEBUGFUNCTION, keepServerRefusal);
    curl_easy_setopt(curl.get(), CURLOPT_DEBUGDATA, &refusal);
    // Verbose mode is what makes libcurl call the debug callback; without it, no refusal would be
    // recorded.
    curl_easy_setopt(curl.get(), CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(curl.get());
    if (code == CURLE_OK) {
        outcome.result = MailResult::Sent;
        return outcome;
    }
    outcome.result = isConnectError(code) ? MailResult::ConnectFailed : MailResult::SendFailed;
    outcome.error = "SMTP server " + host + " port " + std::to_string(port) + ": " +
                    (errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    if (!refusal.empty())
        outcome.error += "; the server replied \"" + refusal + "\"";
    return outcome;
}

std::uint16_t SmtpPortSetting()
{
    const char* text = std::getenv("ULVEXBACKUP_SMTP_PORT");
    if (!text || !*text)
        return 25;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Trailing characters, zero, negative values and values above 65535 all fall back to 25, the
    // standard SMTP port. "587" gives 587, while "587x" and "abc" give 25.
    if (*end != '\0' || value < 1 || value > 65535)
        return 25;
    return static_cast<std::uint16_t>(value);
}

} // namespace ulvex
