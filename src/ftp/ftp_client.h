#pragma once

#include "ftp/ftp_list_entry.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

class FtpProtocolLog;

// Outcome of one client operation: ok, the server's last reply code (0 when
// the server gave none) and a text for reports.
struct FtpResult {
    bool ok = false;
    int replyCode = 0;
    std::string message;

    explicit operator bool() const { return ok; }
};

enum class FtpTransferType { Ascii, Image };

// Explicit TLS ("AUTH TLS") on the control and the data connections.
enum class FtpTls {
    Off,        // plain FTP
    IfOffered,  // TLS when the server accepts AUTH TLS, else plain
    Required,   // TLS or no session
};

// The certificate a server showed, as read by fetchServerCertificate().
struct FtpServerCertificate {
    std::string publicKeySha256;  // base64 SHA-256 of the SubjectPublicKeyInfo: what a pin holds
    std::string subject;
    std::string issuer;
    std::string expires;
};
enum class FtpWorkMode { Read, Write };

// Events of the client; every one is optional. They arrive on the thread that
// called the operation.
struct FtpClientEvents {
    std::function<void(std::string_view text)> onStatus;
    std::function<void(FtpWorkMode, std::int64_t expectedBytes)> onWorkBegin;
    std::function<void(FtpWorkMode, std::int64_t bytesSoFar)> onWork;
    std::function<void(FtpWorkMode)> onWorkEnd;
    std::function<void()> onConnected;     // the server greeted us
    std::function<void()> onAfterLogin;    // user and password accepted
    std::function<void()> onDisconnected;  // the session ended, for any reason
};

// An FTP client with one logged-in session per object.
//
// The session is one control connection that libcurl keeps open between
// operations. Commands (CWD, MKD, ...) go out as quote commands of a request
// that transfers nothing; LIST, STOR and RETR name their target relative to
// the server's current folder, so libcurl never changes folders by itself and
// the server's current folder is exactly what CWD and CDUP made it. libcurl is
// never allowed to open a second control connection behind the client's back:
// a session the server has closed is reported as lost (connected() turns
// false, onDisconnected fires), never silently replaced by a fresh login.
class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Connection settings, used by the next connect().
    void setHost(std::string host) { host_ = std::move(host); }
    void setPort(int port) { port_ = port; }
    void setUser(std::string user) { user_ = std::move(user); }
    void setPassword(std::string password) { password_ = std::move(password); }
    void setPassive(bool passive) { passive_ = passive; }
    void setReadTimeoutMs(long ms) { readTimeoutMs_ = ms; }
    // 0 keeps libcurl's own connect time-out.
    void setConnectTimeoutMs(long ms) { connectTimeoutMs_ = ms; }
    void setTls(FtpTls tls) { tls_ = tls; }
    // The accepted server's key (base64 SHA-256 of its public key). Empty:
    // the certificate must be valid for the host in the system's store. Set:
    // only a server with exactly this key is accepted, whoever issued its
    // certificate and for whichever name (a self-signed server's own).
    void setPinnedPublicKey(std::string key) { pinnedKey_ = std::move(key); }

    FtpClientEvents& events() { return events_; }
    // The log receives every line of the control connection; may be null.
    void setProtocolLog(FtpProtocolLog* log) { log_ = log; }
    FtpProtocolLog* protocolLog() const { return log_; }

    // Event handlers run while a request is under way: an operation started
    // from one fails at once, and disconnect() from one aborts the running
    // transfer, which ends the session when the request returns.
    FtpResult connect();
    void disconnect();
    bool connected() const { return connected_; }
    // The session's connections are encrypted (the server accepted AUTH TLS).
    bool encrypted() const { return connected_ && encrypted_; }

    // Reads the certificate of the server at the host and port set, over a
    // connection of its own that asks for TLS and checks nothing, so that the
    // user can decide to accept a self-signed server. Logs in only as
    // "anonymous": the configured user and password never go to a server
    // that has not been checked. The session, if any, is not touched.
    FtpResult fetchServerCertificate(FtpServerCertificate& certificate);

    // The type of the next STOR or RETR. Listings are always fetched as ASCII.
    void setTransferType(FtpTransferType type) { transferType_ = type; }
    FtpTransferType transferType() const { return transferType_; }

    FtpResult changeDir(std::string_view folder);
    FtpResult changeDirUp();
    FtpResult makeDir(std::string_view folder);
    FtpResult removeDir(std::string_view folder);
    FtpResult deleteFile(std::string_view name);
    // Asks the server (PWD); `folder` receives the quoted path of its reply.
    FtpResult printWorkingDir(std::string& folder);
    // The current folder as the client knows it from the login and the
    // folder changes since, without asking the server.
    const std::string& currentDir() const { return currentDir_; }

    // LIST of the current folder, parsed. `rawReply`, when given, gets the text.
    FtpResult list(std::vector<FtpListEntry>& entries, std::string* rawReply = nullptr);
    // STOR of a local file under `remoteName` in the current folder, replacing.
    FtpResult put(const std::filesystem::path& localFile, std::string_view remoteName);
    // RETR of `remoteName` into `localFile`. Without `overwrite` an existing
    // local file is an error. The local file appears only when complete.
    FtpResult get(std::string_view remoteName, const std::filesystem::path& localFile,
                  bool overwrite);

    // Aborts the running transfer; may be called from an event handler or from
    // another thread. Ignored when no transfer runs. The server sees the data
    // and control connections close; the session ends.
    void abortTransfer() { abortRequested_ = true; }

private:
    struct Transfer;
    struct RequestScope;

    void openHandle();
    int perform();
    void closeHandle();
    void applyCommonOptions();
    void applyTlsOptions();
    std::string baseUrl() const;
    std::string urlFor(std::string_view remoteName) const;
    FtpResult command(const std::string& line);
    FtpResult runTransfer(Transfer& transfer);
    FtpResult finish(int curlCode, bool transfer);
    bool sessionAlive();
    void loseSession();
    bool endRequestedSession();
    void status(std::string_view text);
    int lastReplyCode() const;
    std::string lastReplyText() const;
    void trackFolderChange(std::string_view folder);

    // libcurl's callbacks, with its exact signatures, live in the source file.
    friend struct FtpClientCallbacks;

    void* curl_ = nullptr;
    void* multi_ = nullptr;
    int controlSocket_ = -1;
    std::string host_;
    int port_ = 21;
    std::string user_;
    std::string password_;
    bool passive_ = true;
    long readTimeoutMs_ = 10000;
    long connectTimeoutMs_ = 0;
    FtpTls tls_ = FtpTls::Off;
    std::string pinnedKey_;
    FtpTransferType transferType_ = FtpTransferType::Image;

    bool performing_ = false;  // a request is under way; its callbacks may run handlers
    bool disconnectRequested_ = false;  // by a handler during the request
    bool connected_ = false;
    bool connecting_ = false;
    bool greeted_ = false;
    bool encrypted_ = false;
    bool relogin_ = false;
    std::string currentDir_;
    std::vector<std::string> replyLines_;
    std::atomic<bool> abortRequested_{false};
    Transfer* transfer_ = nullptr;
    char errorBuffer_[256] = {};

    FtpClientEvents events_;
    FtpProtocolLog* log_ = nullptr;
};

// True for a host name or address that cannot change the meaning of a URL.
bool IsValidFtpHost(std::string_view host);

// The result text for a failed TLS negotiation, or empty when `curlCode` is
// not one: says what the user can do about it.
std::string TlsFailureText(int curlCode, std::string_view detail);

// True when a name from a server can be used as one local path component:
// not empty, no "/" and no NUL, not "." and not "..".
bool IsSafeRemoteName(std::string_view name);

} // namespace ulvex
