#pragma once

#include "support/reserved_port.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace ulvex::test {

// A real HTTP server (python3 -m http.server) on 127.0.0.1 and a port
// reserved for it, serving the files of `folder` for the lifetime of the
// object.
class HttpServer {
public:
    explicit HttpServer(std::filesystem::path folder);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_.port(); }
    // "http://127.0.0.1:<port>/" followed by `path`.
    std::string url(const std::string& path) const;
    // Ends the server now (the destructor does it otherwise).
    void stop();

private:
    std::filesystem::path folder_;
    ReservedPort port_;
    pid_t pid_ = -1;
};

} // namespace ulvex::test
