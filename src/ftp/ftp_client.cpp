/*
 * Runs an FTP session over one libcurl easy handle driven through a private multi handle. connect
 * logs in on a fresh control connection, and command, list, put and get then reuse that single
 * cached connection, one request at a time. Each request runs inside a RequestScope; the callbacks
 * in FtpClientCallbacks record reply lines, detect a greeting or a re-login, report progress and
 * honour an abort. A disconnect asked for by a handler during a request only sets flags, which
 * finish or connect carry out after perform returns. libcurl is told never to change folders, so
 * the client tracks the server's current folder itself from its own CWD, CDUP and PWD.
 */
#include "ftp/ftp_client.h"

#include "ftp/ftp_listing_parser.h"
#include "ftp/ftp_protocol_log.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

namespace ulvex {
namespace {

// A LIST reply larger than this is refused rather than held in memory.
constexpr std::size_t kMaxListingBytes = 64u * 1024u * 1024u;
// Only this many of the newest reply lines are kept; lastReplyCode and lastReplyText read them
// from the end.
constexpr std::size_t kMaxReplyLines = 200;
constexpr long kTransferBufferBytes = 512 * 1024;
// stdio buffer size for the local file of put and get.
constexpr std::size_t kFileBufferBytes = 64 * 1024;
// Upper bound of one wait for network activity while a request runs.
constexpr long kMaxWaitMs = 5;

// Casts the client's untyped handle back to CURL*.
CURL* easy(void* handle) { return static_cast<CURL*>(handle); }

// curl_global_init runs once per process, before the first handle is made, whichever thread
// constructs a client first.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The explicit length 3 keeps the NUL in the set; a plain "\r\n\0" literal would end at the NUL.
bool hasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Host names and addresses only; anything that could change the meaning of
// the URL is refused.
bool validHost(std::string_view host)
{
    if (host.empty())
        return false;
    for (char c : host) {
        // Letters, digits, '.', '-', '_' and the characters of bracketed IPv6 literals with a zone
        // (':' '[' ']' '%') are allowed; '/', '@', '?', '#' and blanks are not.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']' || c == '%';
        if (!ok)
            return false;
    }
    return true;
}

// success is always false here; replyCode stays 0 unless a server reply code is passed in.
FtpResult failure(std::string message, int replyCode = 0)
{
    return {false, replyCode, std::move(message)};
}

FtpResult busyFailure() { return failure("The FTP client is busy with another request"); }

// Lets unique_ptr close a FILE; get releases it first so it can check fclose's own result.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Moves a finished download into place; 0 or the errno of the failure.
// Without `overwrite` an existing file, also one that appeared during the
// transfer, is never replaced.
int placeFile(const std::filesystem::path& from, const std::filesystem::path& to, bool overwrite)
{
    // With overwrite a plain rename replaces any existing file in one step.
    if (overwrite)
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    // RENAME_NOREPLACE makes the check and the move one step, so a file created meanwhile fails
    // with EEXIST.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the kernel or file system lacks the flag; any other error, EEXIST
    // included, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without that rename (FAT, some network mounts): a hard
    // link refuses an existing name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    // EPERM and EOPNOTSUPP mean links are unsupported there; EEXIST from link is returned as the
    // refusal.
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Nor links: look, then rename.
    struct stat info {};
    // lstat, not stat, so a dangling symlink under the name also counts as an existing file.
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Parent of a tracked server path: "/a/b/" gives "/a", "/a" gives "/", and "", "/" and a name
// without '/' such as "a" come back unchanged.
std::string parentOf(const std::string& folder)
{
    if (folder.empty() || folder == "/")
        return folder;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return folder;
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// State of one running transfer, reached by the write and read callbacks through WRITEDATA or
// READDATA and by the progress callback through transfer_. reported holds the last count passed to
// onWork, so each count is reported once.
struct FtpClient::Transfer {
    FtpWorkMode mode = FtpWorkMode::Read;
    std::int64_t expected = 0;
    std::int64_t reported = 0;
    std::string* text = nullptr;  // listing text
    std::FILE* file = nullptr;    // file read by STOR or written by RETR
    // Set by the listing write callback at the size cap; the 0 it returns makes libcurl fail the
    // transfer.
    bool tooLarge = false;
    // Set on a short fwrite; get checks it after the transfer together with fflush.
    bool writeFailed = false;
};

// Marks the time in which handlers may run inside a request of the client.
struct FtpClient::RequestScope {
    // performing_ is cleared on every way out of the scope, so a busy state cannot outlive the
    // request.
    explicit RequestScope(FtpClient& client) : client_(client) { client_.performing_ = true; }
    ~RequestScope() { client_.performing_ = false; }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    FtpClient& client_;
};

// libcurl's callbacks; friends of the client.
struct FtpClientCallbacks {
    // Opens the sockets libcurl asks for, except a second control connection
    // while a session stands: that would log in anew in the login folder and
    // lose the session's current folder without notice.
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* target)
    {
        auto* client = static_cast<FtpClient*>(self);
        // A new socket to the control port is refused only outside connect and while a session
        // stands; data connections use other ports and pass. CURL_SOCKET_BAD makes libcurl fail
        // that connection.
        if (client->connected_ && !client->connecting_) {
            int port = 0;
            if (target->family == AF_INET)
                port = ntohs(reinterpret_cast<const sockaddr_in*>(&target->addr)->sin_port);
            else if (target->family == AF_INET6)
                port = ntohs(reinterpret_cast<const sockaddr_in6*>(&target->addr)->sin6_port);
            if (port == client->port_)
                return CURL_SOCKET_BAD;
        }
        // SOCK_CLOEXEC keeps the socket from being inherited by programs the process starts.
        return ::socket(target->family, target->socktype | SOCK_CLOEXEC, target->protocol);
    }

    // Each server reply line is stored with its CR/LF; at the cap the oldest line is dropped
    // first.
    static std::size_t header(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* client = static_cast<FtpClient*>(self);
        const std::size_t bytes = size * count;
        if (client->replyLines_.size() >= kMaxReplyLines)
            client->replyLines_.erase(client->replyLines_.begin());
        client->replyLines_.emplace_back(data, bytes);
        return bytes;
    }

    // With CURLOPT_VERBOSE libcurl passes each command sent (HEADER_OUT) and each reply line
    // received (HEADER_IN) here; other kinds are ignored.
    static int debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self)
    {
        auto* client = static_cast<FtpClient*>(self);
        const std::string_view text(data, size);
        switch (type) {
        case CURLINFO_HEADER_OUT:
            // A USER sent outside connect means libcurl logged in on a new control connection;
            // finish turns relogin_ into a lost session.
            if (!client->connecting_ && text.substr(0, 5) == "USER ")
                client->relogin_ = true;
            if (client->log_)
                client->log_->sent(text);
            break;
        case CURLINFO_HEADER_IN:
            // Only the first 220 greeting during connect fires onConnected; greeted_ also tells
            // connect whether a failure should report onDisconnected.
            if (client->connecting_ && !client->greeted_ && text.substr(0, 3) == "220") {
                client->greeted_ = true;
                client->status("Connected.");
                if (client->events_.onConnected)
                    client->events_.onConnected();
            }
            if (client->log_)
                client->log_->received(text);
            break;
        default:
            break;
        }
        return 0;
    }

    // Does nothing unless a transfer is set, so an abort requested during connect or a command is
    // not acted on here.
    static int progress(void* self, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow)
    {
        auto* client = static_cast<FtpClient*>(self);
        FtpClient::Transfer* transfer = client->transfer_;
        if (!transfer)
            return 0;
        // exchange clears the flag as it is taken, so one request answers it once; a non-zero
        // return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
        if (client->abortRequested_.exchange(false))
            return 1;
        // Upload counts serve STOR, download counts serve RETR and LIST; only a changed count is
        // reported.
        const auto moved = static_cast<std::int64_t>(transfer->mode == FtpWorkMode::Write ? upNow : downNow);
        if (moved != transfer->reported) {
            transfer->reported = moved;
            if (client->events_.onWork)
                client->events_.onWork(transfer->mode, moved);
        }
        return 0;
    }
};

// Accepts one path component only: not empty, not "." or "..", no '/' and no NUL.
bool IsSafeRemoteName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// If curl_easy_init fails, curl_ stays null; connect then tries openHandle again before giving up.
FtpClient::FtpClient()
{
    initCurlOnce();
    openHandle();
}

// Handlers are cleared first, so closing the connection fires no status or disconnect event.
FtpClient::~FtpClient()
{
    events_ = {};
    closeHandle();
}

// A new handle gets the common options anew; options a request set on the old handle are gone with
// it. controlSocket_ -1 keeps sessionAlive false until a request has run.
void FtpClient::openHandle()
{
    multi_ = curl_multi_init();
    curl_ = curl_easy_init();
    controlSocket_ = -1;
    applyCommonOptions();
}

void FtpClient::closeHandle()
{
    // The connection lives in the multi handle's cache; cleaning that up
    // closes it (QUIT on a live one).
    if (curl_) {
        curl_easy_cleanup(easy(curl_));
        curl_ = nullptr;
    }
    if (multi_) {
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
        multi_ = nullptr;
    }
    controlSocket_ = -1;
}

// Runs the prepared request to its end. The transfer is driven through the
// multi interface with a short upper bound on each wait, so that a passive
// data connection is opened at once instead of at libcurl's next periodic
// check. The control connection's socket is noted before the handle leaves
// the multi handle (libcurl reports it only while attached).
int FtpClient::perform()
{
    CURLM* multi = static_cast<CURLM*>(multi_);
    CURL* h = easy(curl_);
    if (!multi || !h || curl_multi_add_handle(multi, h) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // Messages are drained fully each round; only the DONE message of our own handle ends the
        // loop, taking its result.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                result = message->data.result;
                done = true;
            }
        }
        // running 0 without a DONE message also ends the loop, with result still CURLE_OK.
        if (done || running == 0)
            break;
        // curl_multi_timeout gives -1 when libcurl has no deadline; either that or, for example, a
        // 200 ms deadline becomes 5 ms, so the loop polls at least every 5 ms.
        long waitMs = -1;
        curl_multi_timeout(multi, &waitMs);
        if (waitMs < 0 || waitMs > kMaxWaitMs)
            waitMs = kMaxWaitMs;
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
    // No active socket leaves controlSocket_ at -1, which finish treats as a lost control
    // connection and sessionAlive as a dead session.
    curl_socket_t sock = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &sock) != CURLE_OK)
        sock = CURL_SOCKET_BAD;
    controlSocket_ = sock == CURL_SOCKET_BAD ? -1 : static_cast<int>(sock);
    curl_multi_remove_handle(multi, h);
    return result;
}

// Options kept for every request; each request sets its own URL, NOBODY, UPLOAD and callbacks on
// top of them.
void FtpClient::applyCommonOptions()
{
    CURL* h = easy(curl_);
    if (!h)
        return;
    // NOSIGNAL keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // errorBuffer_ receives libcurl's detailed message; every request clears its first byte before
    // running, and connect and finish prefer it to curl_easy_strerror.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &FtpClientCallbacks::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &FtpClientCallbacks::debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
    // VERBOSE is what makes libcurl call the debug callback, which detects greetings and
    // re-logins, not only the protocol log.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &FtpClientCallbacks::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // NOPROGRESS 0 turns the progress callback on, which carries aborts and work reports.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    // Never change folders on our behalf: targets are relative to the
    // server's current folder, which only our own CWD/CDUP change.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &FtpClientCallbacks::openSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
    // Keep the one control connection however long it idles between calls.
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 365L * 24 * 3600);
    // MAXCONNECTS 1 keeps a single cached connection, the session's control connection.
    curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    // Large buffers keep big transfers at the speed of the connection.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kTransferBufferBytes);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBufferBytes);
}

std::string FtpClient::baseUrl() const
{
    std::string host = host_;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    return "ftp://" + host + ":" + std::to_string(port_) + "/";
}

// The name is percent-escaped as a whole, so '/', '?' or '#' in it become %-codes rather than URL
// syntax; a failed escape yields the base URL alone.
std::string FtpClient::urlFor(std::string_view remoteName) const
{
    char* escaped = curl_easy_escape(easy(curl_), remoteName.data(), static_cast<int>(remoteName.size()));
    std::string url = baseUrl() + (escaped ? escaped : "");
    curl_free(escaped);
    return url;
}

void FtpClient::status(std::string_view text)
{
    if (events_.onStatus)
        events_.onStatus(text);
}

FtpResult FtpClient::connect()
{
    if (performing_)
        return busyFailure();
    // A standing session is closed first; connect always logs in on a new connection.
    if (connected_)
        disconnect();
    if (!validHost(host_))
        return failure("Invalid host name \"" + host_ + "\"");
    if (port_ <= 0 || port_ > 65535)
        return failure("Invalid port " + std::to_string(port_));
    if (hasLineBreakOrNul(user_) || hasLineBreakOrNul(password_))
        return failure("Invalid user name or password");
    // A handler of this status may do anything with the client; the request
    // is prepared after it.
    status("Connecting to " + host_ + ":" + std::to_string(port_) + "...");
    if (!curl_)
        openHandle();
    if (!curl_)
        return failure("Cannot start the FTP client");

    CURL* h = easy(curl_);
    const std::string url = baseUrl();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password_.c_str());
    // A null FTPPORT selects passive mode; "-" makes libcurl use active mode on the control
    // connection's own address.
    curl_easy_setopt(h, CURLOPT_FTPPORT, passive_ ? static_cast<const char*>(nullptr) : "-");
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
    // libcurl takes the reply timeout in whole seconds, rounded up: 1500 ms gives 2.
    const long replySeconds = (readTimeoutMs_ + 999) / 1000;
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, readTimeoutMs_);
    // A data connection that moves nothing for the read time-out fails.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, replySeconds);
    // FRESH_CONNECT forces a new control connection for the login and is reset afterwards, so
    // later requests reuse that connection.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    // NOBODY with the base URL makes this request only connect and log in, transferring nothing.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr));

    replyLines_.clear();
    // connecting_ lets openSocket allow the new control socket, and lets debug watch for the
    // greeting without treating USER as a re-login.
    connecting_ = true;
    greeted_ = false;
    errorBuffer_[0] = '\0';
    CURLcode rc = CURLE_OK;
    {
        RequestScope scope(*this);
        rc = static_cast<CURLcode>(perform());
    }
    connecting_ = false;
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 0L);

    // A failed login leaves the client disconnected, so a disconnect asked for during it is simply
    // dropped.
    if (rc != CURLE_OK) {
        disconnectRequested_ = false;
        const std::string message = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(rc);
        const int code = lastReplyCode();
        // Drop whatever half-open connection curl may still hold.
        closeHandle();
        openHandle();
        status("Not connected: " + message);
        // onDisconnected follows only a greeting, pairing with the onConnected fired then.
        if (greeted_ && events_.onDisconnected)
            events_.onDisconnected();
        return failure(message, code);
    }

    connected_ = true;
    // connected_ is set first, so a disconnect asked for during the login reports onDisconnected.
    if (endRequestedSession())
        return failure("Disconnected during the login");
    const char* entry = nullptr;
    // The login folder as libcurl learned it, or empty when unknown; changeDir, changeDirUp and
    // printWorkingDir update it from there.
    curl_easy_getinfo(h, CURLINFO_FTP_ENTRY_PATH, &entry);
    currentDir_ = entry ? entry : "";
    status("Logged in.");
    if (events_.onAfterLogin)
        events_.onAfterLogin();
    return {true, lastReplyCode(), lastReplyText()};
}

void FtpClient::disconnect()
{
    // Inside a request only flags are set: the progress callback aborts a running transfer, and
    // finish or connect ends the session once perform returns.
    if (performing_) {
        abortRequested_ = true;
        disconnectRequested_ = true;
        return;
    }
    const bool wasConnected = connected_;
    if (wasConnected)
        status("Disconnecting.");
    // A new handle is opened at once, so the client can connect again straight away.
    closeHandle();
    openHandle();
    connected_ = false;
    currentDir_.clear();
    if (wasConnected) {
        status("Disconnected.");
        if (events_.onDisconnected)
            events_.onDisconnected();
    }
}

// Like disconnect, but acts only when a session stood and reports "Connection lost."; used when
// the control connection is found gone.
void FtpClient::loseSession()
{
    if (!connected_)
        return;
    closeHandle();
    openHandle();
    connected_ = false;
    currentDir_.clear();
    status("Connection lost.");
    if (events_.onDisconnected)
        events_.onDisconnected();
}

// Carries out a disconnect() that a handler asked for during a request.
bool FtpClient::endRequestedSession()
{
    if (!disconnectRequested_)
        return false;
    disconnectRequested_ = false;
    disconnect();
    return true;
}

// The control connection is usable when libcurl still holds it and the
// server has sent nothing unasked: a pending byte there is a closing notice
// (421) or the end of the stream.
bool FtpClient::sessionAlive()
{
    if (!connected_ || !curl_ || controlSocket_ < 0)
        return false;
    pollfd probe{controlSocket_, POLLIN, 0};
    // A zero timeout returns at once: 0 means nothing is waiting, so the session is alive; 1 (data
    // or hang-up) or -1 counts as dead.
    return ::poll(&probe, 1, 0) == 0;
}

// Scans from the newest line for a final reply line, three digits followed by a blank or nothing;
// continuation lines such as "250-a" are skipped, so "250-a" then "250 ok" gives 250.
int FtpClient::lastReplyCode() const
{
    for (auto it = replyLines_.rbegin(); it != replyLines_.rend(); ++it) {
        const std::string& line = *it;
        if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
            std::isdigit(static_cast<unsigned char>(line[1])) &&
            std::isdigit(static_cast<unsigned char>(line[2])) && (line.size() == 3 || line[3] == ' '))
            return std::stoi(line.substr(0, 3));
    }
    return 0;
}

// Only the last line, without its CR/LF; for a multi-line reply that is the final line.
std::string FtpClient::lastReplyText() const
{
    if (replyLines_.empty())
        return {};
    std::string text = replyLines_.back();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// Finishes an operation: turns libcurl's result and the last reply into a
// result, and notices a control connection that went away.
FtpResult FtpClient::finish(int curlCode, bool transfer)
{
    const auto rc = static_cast<CURLcode>(curlCode);
    const int code = lastReplyCode();

    // A greeting or a login inside an ordinary operation means libcurl
    // opened a new control connection: the session's state is gone.
    const bool replaced = relogin_;
    relogin_ = false;

    FtpResult result;
    if (replaced) {
        result = failure("The connection to the server was lost");
    } else if (rc != CURLE_OK) {
        result = failure(errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(rc), code);
    } else if (!transfer && !(code >= 200 && code < 400)) {
        result = failure(code ? lastReplyText() : "No reply from the server", code);
    } else {
        result = {true, code, lastReplyText()};
    }
    // controlSocket_ below 0 means perform found no connection left after the request.
    if (replaced || controlSocket_ < 0)
        loseSession();
    // A disconnect asked for by a handler runs last; after loseSession it finds no session and
    // fires no second event.
    endRequestedSession();
    return result;
}

FtpResult FtpClient::command(const std::string& line)
{
    if (performing_)
        return busyFailure();
    if (hasLineBreakOrNul(line))
        return failure("Invalid character in FTP command argument");
    // A dead control connection is dropped before sending, instead of letting libcurl open and log
    // in on a new one.
    if (!sessionAlive()) {
        loseSession();
        return failure("Not connected");
    }
    CURL* h = easy(curl_);
    // A leading "*" lets the request succeed whatever the reply, so a refused
    // command keeps the session; the reply code decides the result.
    std::unique_ptr<curl_slist, SlistFree> quote(curl_slist_append(nullptr, ("*" + line).c_str()));
    const std::string url = baseUrl();
    // The base URL with NOBODY makes the request run only the quote command on the current
    // connection.
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
    replyLines_.clear();
    errorBuffer_[0] = '\0';
    int rc = CURLE_OK;
    {
        RequestScope scope(*this);
        rc = perform();
    }
    // The quote list is freed when quote leaves scope, so the handle must stop pointing at it
    // first.
    curl_easy_setopt(h, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr));
    return finish(rc, false);
}

// Mirrors a successful CWD locally: an absolute folder replaces the path, ".." goes up, "" and "."
// keep it, and a relative name is appended, so "/pub" then "a" gives "/pub/a". A name such as
// "a/../b" is appended unchanged.
void FtpClient::trackFolderChange(std::string_view folder)
{
    if (!folder.empty() && folder.front() == '/') {
        currentDir_ = std::string(folder);
    } else if (folder == "..") {
        currentDir_ = parentOf(currentDir_);
    } else if (!folder.empty() && folder != ".") {
        if (currentDir_.empty() || currentDir_.back() != '/')
            currentDir_ += '/';
        currentDir_.append(folder);
    }
}

// Only a successful reply changes the tracked folder.
FtpResult FtpClient::changeDir(std::string_view folder)
{
    FtpResult result = command("CWD " + std::string(folder));
    if (result)
        trackFolderChange(folder);
    return result;
}

FtpResult FtpClient::changeDirUp()
{
    FtpResult result = command("CDUP");
    if (result)
        currentDir_ = parentOf(currentDir_);
    return result;
}

FtpResult FtpClient::makeDir(std::string_view folder) { return command("MKD " + std::string(folder)); }
FtpResult FtpClient::removeDir(std::string_view folder) { return command("RMD " + std::string(folder)); }
FtpResult FtpClient::deleteFile(std::string_view name) { return command("DELE " + std::string(name)); }

FtpResult FtpClient::printWorkingDir(std::string& folder)
{
    FtpResult result = command("PWD");
    if (!result)
        return result;
    // 257 "<path>" comment; a doubled quote inside the path stands for one.
    const std::string& reply = result.message;
    const std::size_t open = reply.find('"');
    if (result.replyCode != 257 || open == std::string::npos)
        return failure("Unexpected reply to PWD: " + reply, result.replyCode);
    std::string path;
    // A doubled quote stands for one: 257 "/a""b" is current gives /a"b.
    for (std::size_t i = open + 1; i < reply.size(); ++i) {
        if (reply[i] == '"') {
            if (i + 1 < reply.size() && reply[i + 1] == '"') {
                path += '"';
                ++i;
                continue;
            }
            folder = path;
            currentDir_ = path;
            // Both the out-parameter and the tracked folder take the server's answer.
            return result;
        }
        path += reply[i];
    }
    // Reached when the closing quote is missing.
    return failure("Unexpected reply to PWD: " + reply, result.replyCode);
}

FtpResult FtpClient::runTransfer(Transfer& transfer)
{
    // An abort left over from an earlier disconnect request is dropped before this transfer
    // starts.
    abortRequested_ = false;
    replyLines_.clear();
    errorBuffer_[0] = '\0';
    int rc = CURLE_OK;
    {
        RequestScope scope(*this);
        if (events_.onWorkBegin)
            events_.onWorkBegin(transfer.mode, transfer.expected);
        // transfer_ is set only around perform, the only time the progress callback may use it.
        transfer_ = &transfer;
        rc = perform();
        transfer_ = nullptr;
        // The transfer's buffers end with this call; nothing may point at them.
        CURL* h = easy(curl_);
        // A write callback that discards data and a read callback that aborts replace the ones
        // bound to this transfer's objects.
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION,
                         +[](char*, std::size_t size, std::size_t count, void*) -> std::size_t { return size * count; });
        curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
        curl_easy_setopt(h, CURLOPT_READFUNCTION,
                         +[](char*, std::size_t, std::size_t, void*) -> std::size_t { return CURL_READFUNC_ABORT; });
        curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(nullptr));
        if (events_.onWorkEnd)
            events_.onWorkEnd(transfer.mode);
    }
    // An abort still goes through finish, which turns libcurl's abort code into the failure
    // message.
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        status("Transfer aborted.");
    return finish(rc, true);
}

FtpResult FtpClient::list(std::vector<FtpListEntry>& entries, std::string* rawReply)
{
    if (performing_)
        return busyFailure();
    if (!sessionAlive()) {
        loseSession();
        return failure("Not connected");
    }
    std::string text;
    Transfer transfer;
    transfer.mode = FtpWorkMode::Read;
    transfer.text = &text;

    CURL* h = easy(curl_);
    const std::string url = baseUrl();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // NOBODY 0 with the folder URL, which ends in '/', makes libcurl send LIST for the current
    // folder; DIRLISTONLY 0 asks for the full LIST rather than NLST.
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION,
                     +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
                         auto* t = static_cast<Transfer*>(user);
                         const std::size_t bytes = size * count;
                         // Checked before appending: with 10 bytes short of the cap held, a
                         // 16-byte chunk is refused and none of it is kept.
                         if (t->text->size() + bytes > kMaxListingBytes) {
                             t->tooLarge = true;
                             return 0;
                         }
                         t->text->append(data, bytes);
                         return bytes;
                     });
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    FtpResult result = runTransfer(transfer);
    // tooLarge replaces libcurl's write error with a clearer message.
    if (transfer.tooLarge)
        result = failure("The folder listing is too large");
    if (!result)
        return result;
    // The text is parsed only on success, and rawReply receives it afterwards by move.
    entries = ParseListing(text);
    if (rawReply)
        *rawReply = std::move(text);
    return result;
}

FtpResult FtpClient::put(const std::filesystem::path& localFile, std::string_view remoteName)
{
    if (performing_)
        return busyFailure();
    if (hasLineBreakOrNul(remoteName) || remoteName.empty())
        return failure("Invalid remote file name");
    if (!sessionAlive()) {
        loseSession();
        return failure("Not connected");
    }
    FilePtr file(std::fopen(localFile.c_str(), "rb"));
    if (!file)
        return failure("Cannot open " + localFile.string());
    std::setvbuf(file.get(), nullptr, _IOFBF, kFileBufferBytes);
    std::error_code ec;
    // A size that cannot be read leaves expected at 0, which onWorkBegin and INFILESIZE then
    // receive.
    const auto fileSize = std::filesystem::file_size(localFile, ec);

    Transfer transfer;
    transfer.mode = FtpWorkMode::Write;
    transfer.expected = ec ? 0 : static_cast<std::int64_t>(fileSize);
    transfer.file = file.get();

    CURL* h = easy(curl_);
    const std::string url = urlFor(remoteName);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // APPEND 0 sends STOR, replacing a remote file of that name.
    curl_easy_setopt(h, CURLOPT_APPEND, 0L);
    // Ascii asks libcurl for TYPE A; every other type is sent as binary.
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, transferType_ == FtpTransferType::Ascii ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.expected));
    curl_easy_setopt(h, CURLOPT_READFUNCTION,
                     +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
                         auto* t = static_cast<Transfer*>(user);
                         const std::size_t got = std::fread(data, size, count, t->file);
                         // A short read at end of file is normal and returns what was read; only a
                         // stream error aborts, and a 0 return ends the upload.
                         if (got < count && std::ferror(t->file))
                             return CURL_READFUNC_ABORT;
                         return got * size;
                     });
    curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
    FtpResult result = runTransfer(transfer);
    // UPLOAD is reset, so the next request does not upload.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    return result;
}

FtpResult FtpClient::get(std::string_view remoteName, const std::filesystem::path& localFile,
                         bool overwrite)
{
    if (performing_)
        return busyFailure();
    if (hasLineBreakOrNul(remoteName) || remoteName.empty())
        return failure("Invalid remote file name");
    std::error_code ec;
    // An early refusal before any network traffic; placeFile checks again when the file is moved
    // into place.
    if (!overwrite && std::filesystem::exists(localFile, ec))
        return failure("The file " + localFile.string() + " exists");
    if (!sessionAlive()) {
        loseSession();
        return failure("Not connected");
    }

    // Written beside the target under a temporary name and moved into place
    // when complete, so a failed transfer never leaves a truncated file
    // under the real name.
    std::string partialName = localFile.string() + ".partXXXXXX";
    // mkstemp replaces the six X's and creates the file exclusively, so two downloads never share
    // a partial file.
    const int fd = ::mkstemp(partialName.data());
    if (fd < 0)
        return failure("Cannot create a file beside " + localFile.string());
    const std::filesystem::path partial = partialName;
    // When fdopen fails the descriptor is not yet owned by a FILE and must be closed by hand.
    FilePtr file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        std::filesystem::remove(partial, ec);
        return failure("Cannot create " + partial.string());
    }
    std::setvbuf(file.get(), nullptr, _IOFBF, kFileBufferBytes);

    Transfer transfer;
    transfer.mode = FtpWorkMode::Read;
    transfer.file = file.get();

    CURL* h = easy(curl_);
    const std::string url = urlFor(remoteName);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, transferType_ == FtpTransferType::Ascii ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION,
                     +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
                         auto* t = static_cast<Transfer*>(user);
                         const std::size_t put = std::fwrite(data, size, count, t->file);
                         if (put != count)
                             t->writeFailed = true;
                         return put * size;
                     });
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    FtpResult result = runTransfer(transfer);

    // Buffered data reaches the file only in fflush and fclose, so a full disk may show up only
    // here.
    const bool flushed = std::fflush(file.get()) == 0 && !transfer.writeFailed;
    // release hands the FILE to fclose, so FilePtr does not close it a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (result && !(flushed && closed))
        result = failure("Cannot write " + localFile.string());
    if (result) {
        const int placeError = placeFile(partial, localFile, overwrite);
        // EEXIST without overwrite means a file appeared under the name during the transfer.
        if (placeError == EEXIST && !overwrite)
            result = failure("The file " + localFile.string() + " exists");
        else if (placeError != 0)
            result = failure("Cannot write " + localFile.string() + ": " + std::strerror(placeError));
    }
    // The partial file is removed on every path; after a successful move its name is gone and the
    // error is ignored.
    std::filesystem::remove(partial, ec);
    return result;
}

} // namespace ulvex
