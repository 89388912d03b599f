#pragma once

#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace ulvex::test {

enum class FtpServerTls {
    None,      // plain FTP only; AUTH TLS is refused
    Offered,   // AUTH TLS accepted, plain sessions too
    Required,  // no login and no data connection without TLS
};

struct FtpServerOptions {
    std::string user = "tester";
    std::string password = "secret";
    bool anonymous = false;   // anonymous login with home anonymousHome()
    long spaceKb = -1;        // >= 0: transfer replies end in "<n> kBytes available"
    long throttle = 0;        // > 0: data connections limited to this many bytes/s
    double closeAfterLogin = 0;  // > 0: each session is closed (421) this many seconds after its login
    FtpServerTls tls = FtpServerTls::None;
    // PEM file with the server's key and self-signed certificate; made there
    // when missing. Empty: a new one in the server's temporary folder.
    std::filesystem::path certificate{};
    bool faults = false;      // faults played as faultFile() names them (see ftp_server.py)
};

// A real FTP server (pyftpdlib) on 127.0.0.1 and a free port, with a user
// whose home folder lies in a temporary folder. Ended by its process id when
// the object goes away.
class FtpTestServer {
public:
    explicit FtpTestServer(FtpServerOptions options = {});
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    const FtpServerOptions& options() const { return options_; }
    // The user's home folder: what the server shows as "/".
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path anonymousHome() const { return dir_.path() / "anonymous"; }
    // With TLS: the base64 SHA-256 of the certificate's public key, as the
    // server itself computed it.
    const std::string& publicKeyPin() const { return publicKeyPin_; }
    // The file whose line names the fault to play ("drop STOR 0.3",
    // "hang LIST"); no file, no fault. Only with options().faults.
    std::filesystem::path faultFile() const { return dir_.path() / "fault"; }
    void setFault(const std::string& line) const;
    void clearFault() const;
    // The server's own log (commands and errors), for diagnosing a failed test.
    std::string log() const;

    // Ends the server at once (SIGKILL), as a server that goes away mid-session.
    void kill();

private:
    void start();
    void stop(int signal);

    FtpServerOptions options_;
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string publicKeyPin_;
};

} // namespace ulvex::test
