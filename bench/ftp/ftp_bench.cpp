// Upload and download of 200 files of 50 KB and of one 200 MB file through
// FtpClient and through `curl -T` / `curl -o`, against the same local server
// in the same run. Prints files per second, MB/s and the ratios.
//
//   ftp_bench [small-count] [small-kb] [big-mb]
#include "ftp/ftp_client.h"

#include "support/ftp_server.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ulvex::FtpClient;
using ulvex::test::FtpTestServer;

namespace {

// One measured transfer: elapsed seconds, file count and bytes, from which report derives files
// per second and MB/s.
struct Figures {
    double seconds = 0;
    int files = 0;
    double bytes = 0;
};

// Refills a 64 KB block (8192 words of 8 bytes) with fresh random words for each write and writes
// at most what is left; a 50 KB file takes one partial block of 51,200 bytes.
void writeRandomFile(const fs::path& path, std::size_t size, std::mt19937_64& random)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(8192);
    std::size_t left = size;
    while (left > 0) {
        for (auto& word : block)
            word = random();
        const std::size_t n = std::min(left, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
}

// Sums the sizes of the local source files; the download rows use it too, since they fetch copies
// of the same files.
double sizeOf(const std::vector<fs::path>& files)
{
    double total = 0;
    for (const auto& f : files)
        total += static_cast<double>(fs::file_size(f));
    return total;
}

// Prints the reason and ends the whole program with status 1, so a failed step never yields a
// figure.
void fail(const std::string& what)
{
    std::fprintf(stderr, "ftp_bench: %s\n", what.c_str());
    std::exit(1);
}

// Logs in to the local test server in passive mode with its own user and password; a failed login
// ends the program.
void login(FtpClient& client, const FtpTestServer& server)
{
    client.setHost("127.0.0.1");
    client.setPort(server.port());
    client.setUser(server.options().user);
    client.setPassword(server.options().password);
    client.setPassive(true);
    if (!client.connect())
        fail("login failed");
}

// With `connectionPerFile`, each file gets its own login, folder change and logout, so the figure
// includes connection setup per file; the makeDir result is ignored so an existing folder is fine,
// and only a failed changeDir stops the run.
Figures ulvexUpload(const FtpTestServer& server, const std::vector<fs::path>& files, const std::string& folder,
                    bool connectionPerFile)
{
    FtpClient client;
    const auto start = Clock::now();
    if (!connectionPerFile) {
        login(client, server);
        client.makeDir(folder);
        if (!client.changeDir(folder))
            fail("cannot enter " + folder);
    }
    for (const auto& file : files) {
        if (connectionPerFile) {
            login(client, server);
            client.makeDir(folder);
            if (!client.changeDir(folder))
                fail("cannot enter " + folder);
        }
        if (!client.put(file, file.filename().string()))
            fail("upload of " + file.string() + " failed");
        if (connectionPerFile)
            client.disconnect();
    }
    client.disconnect();
    // Elapsed time includes the login as well as the transfers.
    return {std::chrono::duration<double>(Clock::now() - start).count(), static_cast<int>(files.size()),
            sizeOf(files)};
}

// Fetches each file by its bare name from `folder` into `into` over one connection opened by a
// login that is part of the timing.
Figures ulvexDownload(const FtpTestServer& server, const std::vector<fs::path>& files, const std::string& folder,
                      const fs::path& into)
{
    fs::create_directories(into);
    FtpClient client;
    const auto start = Clock::now();
    login(client, server);
    if (!client.changeDir(folder))
        fail("cannot enter " + folder);
    for (const auto& file : files)
        if (!client.get(file.filename().string(), into / file.filename(), true))
            fail("download of " + file.string() + " failed");
    client.disconnect();
    return {std::chrono::duration<double>(Clock::now() - start).count(), static_cast<int>(files.size()),
            sizeOf(files)};
}

// The server's root URL on the loopback address, ending in a slash so a folder and file name can
// follow.
std::string baseUrl(const FtpTestServer& server)
{
    return "ftp://127.0.0.1:" + std::to_string(server.port()) + "/";
}

// One curl process for all files (it reuses its connection), driven by a
// config file so that the command line stays short.
Figures curlRun(const FtpTestServer& server, const std::vector<fs::path>& files, const std::string& folder,
                const fs::path& into, bool upload, const fs::path& configFile)
{
    {
        // The inner block closes the stream, flushing the config before curl reads it.
        std::ofstream config(configFile);
        config << "user = \"" << server.options().user << ":" << server.options().password << "\"\n";
        // ftp-create-dirs lets curl create the target folder on upload, as makeDir does for the
        // client.
        config << "silent\nshow-error\nftp-create-dirs\n";
        for (const auto& file : files) {
            const std::string url = baseUrl(server) + folder + "/" + file.filename().string();
            if (upload)
                config << "upload-file = \"" << file.string() << "\"\n";
            else
                config << "output = \"" << (into / file.filename()).string() << "\"\n";
            config << "url = \"" << url << "\"\n";
        }
    }
    if (!upload)
        fs::create_directories(into);
    // The config path is single-quoted for the shell.
    const std::string command = "curl --config '" + configFile.string() + "'";
    // Only the curl process is timed; the config was written before the clock started.
    const auto start = Clock::now();
    // Any nonzero status from the shell or curl ends the program.
    if (std::system(command.c_str()) != 0)
        fail("curl failed: " + command);
    return {std::chrono::duration<double>(Clock::now() - start).count(), static_cast<int>(files.size()),
            sizeOf(files)};
}

// Rates are in MiB per second; a ratio above 1 means the client beat curl on this row.
void report(const char* what, const Figures& ours, const Figures& curl)
{
    const double mb = 1024.0 * 1024.0;
    const double oursRate = ours.bytes / mb / ours.seconds;
    const double curlRate = curl.bytes / mb / curl.seconds;
    std::printf("%-26s ulvex %8.1f files/s %8.1f MB/s | curl %8.1f files/s %8.1f MB/s | ratio %.2f\n", what,
                ours.files / ours.seconds, oursRate, curl.files / curl.seconds, curlRate, oursRate / curlRate);
}

void reportAlone(const char* what, const Figures& ours)
{
    std::printf("%-26s ulvex %8.1f files/s %8.1f MB/s\n", what, ours.files / ours.seconds,
                ours.bytes / (1024.0 * 1024.0) / ours.seconds);
}

} // namespace

int main(int argc, char** argv)
{
    // Sizes come in KB and MB from the arguments; atoi turns text that is not a number into 0.
    const int smallCount = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::size_t smallSize = static_cast<std::size_t>(argc > 2 ? std::atoi(argv[2]) : 50) * 1024;
    const std::size_t bigSize = static_cast<std::size_t>(argc > 3 ? std::atoi(argv[3]) : 200) * 1024 * 1024;

    ulvex::test::TempDir dir;
    // A fixed seed gives the same file contents on every run with the same arguments.
    std::mt19937_64 random(7);
    std::vector<fs::path> small;
    fs::create_directories(dir.path() / "small");
    for (int i = 0; i < smallCount; ++i) {
        small.push_back(dir.path() / "small" / ("file" + std::to_string(i) + ".QBF"));
        writeRandomFile(small.back(), smallSize, random);
    }
    const std::vector<fs::path> big = {dir.path() / "big.QBF"};
    writeRandomFile(big.front(), bigSize, random);

    FtpTestServer server;
    std::printf("%d files of %zu KB, one file of %zu MB, server 127.0.0.1:%d\n", smallCount, smallSize / 1024,
                bigSize / 1024 / 1024, server.port());

    const fs::path config = dir.path() / "curl.cfg";
    report("small files, upload", ulvexUpload(server, small, "u_small", false),
           curlRun(server, small, "c_small", {}, true, config));
    // The download rows fetch what the upload row before left in u_small and c_small.
    report("small files, download", ulvexDownload(server, small, "u_small", dir.path() / "u_small_back"),
           curlRun(server, small, "c_small", dir.path() / "c_small_back", false, config));
    // Uses its own folder, so it uploads anew rather than overwriting the earlier upload.
    reportAlone("small, connection per file", ulvexUpload(server, small, "u_small_each", true));
    // The large transfers vary with the load of the machine: the best of
    // three rounds of each, taken in turns.
    Figures upOurs, upCurl, downOurs, downCurl;
    // Each round uses folders numbered by the round, and its copies on both sides are removed at
    // the end of the round, so disk use stays at one round's worth.
    for (int round = 0; round < 3; ++round) {
        const std::string r = std::to_string(round);
        const Figures uo = ulvexUpload(server, big, "u_big" + r, false);
        const Figures uc = curlRun(server, big, "c_big" + r, {}, true, config);
        const Figures d_o = ulvexDownload(server, big, "u_big" + r, dir.path() / ("u_big_back" + r));
        const Figures dc = curlRun(server, big, "c_big" + r, dir.path() / ("c_big_back" + r), false, config);
        // Round 0 takes the figures as they come, since the zero seconds of a default Figures
        // would otherwise always count as fastest.
        if (round == 0 || uo.seconds < upOurs.seconds) upOurs = uo;
        if (round == 0 || uc.seconds < upCurl.seconds) upCurl = uc;
        if (round == 0 || d_o.seconds < downOurs.seconds) downOurs = d_o;
        if (round == 0 || dc.seconds < downCurl.seconds) downCurl = dc;
        fs::remove_all(dir.path() / ("u_big_back" + r));
        fs::remove_all(dir.path() / ("c_big_back" + r));
        fs::remove_all(server.home() / ("u_big" + r));
        fs::remove_all(server.home() / ("c_big" + r));
    }
    report("large file, upload", upOurs, upCurl);
    report("large file, download", downOurs, downCurl);
    return 0;
}
