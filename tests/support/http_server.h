#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace ulvex::test {

// A real HTTP server (python3 -m http.server) on 127.0.0.1 with a free port,
// serving the files of `folder` for the lifetime of the object.
class HttpServer {
public:
    explicit HttpServer(std::filesystem::path folder);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/" followed by `path`.
    std::string url(const std::string& path) const;
    // Ends the server now (the destructor does it otherwise).
    void stop();

private:
    bool start(int port);

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace ulvex::test
