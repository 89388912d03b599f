// Reading a server's certificate so that the user can accept it: the key the
// client pins afterwards is the SHA-256 of the certificate's public key
// (its SubjectPublicKeyInfo in DER), base64 encoded, as libcurl compares it.

#include "ftp/ftp_client.h"
#include "ftp/ftp_public_key.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <memory>
#include <utility>
#include <string>

namespace ulvex {
namespace {

// Deleter for the easy handle, so every return below cleans it up.
struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Adds SOCK_CLOEXEC to the socket libcurl opens, so the connection's descriptor is not inherited
// by programs started with exec.
curl_socket_t openCloseOnExec(void*, curlsocktype, curl_sockaddr* target)
{
    return ::socket(target->family, target->socktype | SOCK_CLOEXEC, target->protocol);
}

// Text after "name:" when the entry starts with exactly that name and a colon. For example,
// "Subject:CN=x" with "Subject" gives "CN=x". The result is empty when there is no match or
// nothing follows the colon.
std::string_view fieldValue(std::string_view entry, std::string_view name)
{
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == ':')
        return entry.substr(name.size() + 1);
    return {};
}

// The server's own certificate is the first of the chain libcurl reports.
bool readLeafCertificate(CURL* handle, FtpServerCertificate& certificate, std::string& pem)
{
    curl_certinfo* info = nullptr;
    // The report exists only because CURLOPT_CERTINFO is set before the transfer; index 0 is the
    // leaf.
    if (curl_easy_getinfo(handle, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
        return false;
    const std::pair<std::string_view, std::string*> fields[] = {
        {"Subject", &certificate.subject},
        {"Issuer", &certificate.issuer},
        {"Expire date", &certificate.expires},
        {"Cert", &pem},
    };
    // Each entry is tested against all four names; a later match overwrites an earlier one.
    for (curl_slist* entry = info->certinfo[0]; entry; entry = entry->next) {
        for (const auto& [name, target] : fields) {
            const std::string_view value = fieldValue(entry->data, name);
            if (!value.empty())
                *target = std::string(value);
        }
    }
    // Only the PEM decides success; subject, issuer and expiry may stay unset.
    return !pem.empty();
}

} // namespace

FtpResult FtpClient::fetchServerCertificate(FtpServerCertificate& certificate)
{
    if (!IsValidFtpHost(host_))
        return {false, 0, "Invalid host name \"" + host_ + "\""};
    if (port_ <= 0 || port_ > 65535)
        return {false, 0, "Invalid port " + std::to_string(port_)};
    std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle)
        return {false, 0, "Cannot start the FTP client"};
    CURL* h = handle.get();
    char error[CURL_ERROR_SIZE] = {};
    const std::string url = baseUrl();
    // Rounds up to whole seconds, which the reply timeout takes: 1500 ms gives 2 s, and 1 ms gives
    // 1 s.
    const long replySeconds = (readTimeoutMs_ + 999) / 1000;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &openCloseOnExec);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // No file is transferred; connecting, the TLS handshake and the login are enough to get the
    // certificate.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_USERNAME, "anonymous");
    curl_easy_setopt(h, CURLOPT_PASSWORD, "");
    // A connect timeout that is not positive falls back to the read timeout.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_ > 0 ? connectTimeoutMs_ : readTimeoutMs_);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
    // Caps the whole exchange at three times the read timeout.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 3 * readTimeoutMs_);
    // Requires TLS through AUTH TLS on the control connection; without it there would be no
    // certificate to read.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // With verification off, an unknown or self-signed certificate is still reported so that the
    // user can accept it.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);

    status("Reading the certificate of " + host_ + ":" + std::to_string(port_) + "...");
    // The anonymous login may well be refused; the certificate came before it.
    const CURLcode rc = curl_easy_perform(h);
    std::string pem;
    if (!readLeafCertificate(h, certificate, pem)) {
        // The error buffer's specific text is preferred over libcurl's generic text for the code.
        const std::string detail = error[0] ? error : curl_easy_strerror(rc);
        std::string message = TlsFailureText(rc, detail);
        if (message.empty())
            message = rc == CURLE_OK ? "The server sent no certificate" : detail;
        return {false, 0, message};
    }
    // Empty when the reported PEM cannot be parsed into a certificate.
    certificate.publicKeySha256 = PublicKeySha256OfPem(pem);
    if (certificate.publicKeySha256.empty())
        return {false, 0, "The server's certificate cannot be read"};
    return {true, 0, {}};
}

} // namespace ulvex
