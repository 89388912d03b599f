/*
 * Checks for a program update and downloads it over HTTP(S) with libcurl, hashing with libsodium.
 * CheckForUpdate fetches the INI manifest through fetch with a size-capped sink, checks its
 * Version, URL and SHA256 fields and compares the version with the installed one. DownloadUpdate
 * takes that result and streams the file through the same fetch into a temporary file while
 * hashing it. It gives the file its final name only when the digest matches. FileSha256 hashes a
 * file already on disk.
 */
#include "backup/update_check.h"

#include "platform/file_descriptor.h"
#include "common/ini_file.h"
#include "engine/text_trim.h"
#include "platform/system_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sodium.h>
#include <unistd.h>

namespace ulvex {

namespace {

// The manifest sink refuses the chunk that would push the text past 65536 bytes, and
// CheckForUpdate reports that refusal as BadManifest.
constexpr std::size_t kMaxManifestBytes = 64 * 1024;
// 4 GiB, counted over all bytes received; the curl_off_t factor keeps the product from overflowing
// int.
constexpr curl_off_t kMaxDownloadBytes = curl_off_t(4) * 1024 * 1024 * 1024;
constexpr long kConnectTimeoutSeconds = 15;
constexpr std::string_view kManifestSection = "Update";
constexpr std::string_view kFallbackFileName = "ulvexbackup-update";

// Built once as a function-local static in fetch, so libcurl's global setup runs on the first call
// only and before the first handle is made.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// What a transfer hands its bytes to; false stops the transfer.
using ByteSink = std::function<bool(std::string_view)>;

// libcurl write callback: `user` is the ByteSink set as CURLOPT_WRITEDATA. Returning 0 instead of
// n makes libcurl abort with CURLE_WRITE_ERROR, which fetch reports as stoppedBySink.
std::size_t writeToSink(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<ByteSink*>(user);
    const std::size_t n = size * count;
    return (*sink)(std::string_view(data, n)) ? n : 0;
}

struct Transfer {
    bool ok = false;
    bool stoppedBySink = false;
    std::string error;
};

// One HTTP(S) GET of `url` through the proxy choice of `source`. Redirects
// are followed to http and https only.
Transfer fetch(const std::string& url, const UpdateSource& source, ByteSink sink,
               bool wholeTransferTimeout)
{
    static CurlGlobal global;
    Transfer result;
    CurlHandle curl(curl_easy_init());
    if (!curl) {
        result.error = "cannot start a transfer";
        return result;
    }
    // libcurl fills this during curl_easy_perform. When it stays empty, curl_easy_strerror
    // supplies the text below.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Other schemes, such as file:, are refused both for the request and for any redirect target.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // An HTTP status of 400 or more fails the transfer instead of handing an error page to the
    // sink.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // The manifest gets one deadline for the whole fetch. The download aborts only when it moves
    // under 1 byte per second for timeoutSeconds seconds, so a slow but steady large file is not
    // cut off.
    if (wholeTransferTimeout) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT, source.timeoutSeconds);
    } else {
        // A download may take long; one that stalls does not.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, source.timeoutSeconds);
    }
    curl_easy_setopt(h, CURLOPT_USERAGENT, ("UlvexBackup/" + InstalledVersion()).c_str());
    // A proxy address of only blanks counts as no proxy and falls through to direct access.
    if (source.internetAccess == iaProxy && !trimmed(source.proxyServer).empty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, trimmed(source.proxyServer).c_str());
        if (!source.proxyUserId.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, source.proxyUserId.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, source.proxyPassword.c_str());
        }
    } else {
        // Direct access: no proxy, also none from the environment.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToSink);
    // `sink` is a by-value parameter, so this address stays valid for the whole curl_easy_perform
    // call.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(h);
    result.ok = code == CURLE_OK;
    // Callers test this before ok, since a transfer their sink stopped is also not ok.
    result.stoppedBySink = code == CURLE_WRITE_ERROR;
    if (!result.ok)
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
    return result;
}

// `reference` resolved against `base` ("file.tar.gz", "/x/file", "https://...").
std::string resolveUrl(const std::string& base, const std::string& reference)
{
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        return {};
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        return {};
    std::string resolved(text);
    curl_free(text);
    return resolved;
}

// Lowers only A to Z, so a hash written in capitals in the manifest still matches the lower-case
// digest from hexOf.
std::string lowerHex(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

bool isSha256Text(std::string_view text)
{
    // Exactly 64 characters (two per digest byte), all lower-case hex digits; meant for text
    // already passed through lowerHex.
    return text.size() == 2 * crypto_hash_sha256_BYTES &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool isVersionText(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos &&
           text.front() != '.' && text.back() != '.';
}

std::string hexOf(const unsigned char (&digest)[crypto_hash_sha256_BYTES])
{
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// The last part of the address's path with only safe characters.
std::string downloadFileName(const std::string& address)
{
    std::string path;
    UrlHandle url(curl_url());
    char* text = nullptr;
    if (url && curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url.get(), CURLUPART_PATH, &text, CURLU_URLDECODE) == CURLUE_OK) {
        path = text;
        curl_free(text);
    }
    // If libcurl could not parse the address, path is empty; find_last_of then gives npos, npos +
    // 1 wraps to 0, and the empty name takes the fallback below.
    std::string name = path.substr(path.find_last_of('/') + 1);
    for (char& c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!safe)
            c = '_';
    }
    // Keeps the file from being hidden or nameless: .tar.gz becomes ulvexbackup-update.tar.gz, and
    // an empty name becomes ulvexbackup-update.
    if (name.empty() || name.front() == '.')
        name = std::string(kFallbackFileName) + name;
    return name;
}

} // namespace

UpdateSource MakeUpdateSource(const DesktopSettings& settings)
{
    UpdateSource source;
    source.manifestUrl = trimmed(settings.updateUrl);
    source.internetAccess = settings.internetAccess;
    source.proxyServer = settings.proxyServer;
    source.proxyUserId = settings.proxyUserId;
    source.proxyPassword = settings.proxyPassword;
    return source;
}

std::string InstalledVersion()
{
    return ProgramVersion();
}

int CompareVersions(std::string_view a, std::string_view b)
{
    // Takes the text up to the next dot, advances `text` past it and parses that part. A part with
    // any non-digit counts as 0, and values are capped at 1000000000 so long digit runs cannot
    // overflow.
    auto next = [](std::string_view& text) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        long long value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return 0LL;
            value = value * 10 + (c - '0');
            if (value > 1'000'000'000)
                return 1'000'000'000LL;
        }
        return value;
    };
    // An exhausted text keeps yielding empty parts, worth 0, so 1.7 equals 1.7.0.0. Parts compare
    // as numbers: 1.10 against 1.9 compares 10 with 9 and returns 1.
    while (!a.empty() || !b.empty()) {
        const long long x = next(a);
        const long long y = next(b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

UpdateCheckResult CheckForUpdate(const UpdateSource& source, std::string_view installedVersion)
{
    UpdateCheckResult result;
    result.installedVersion = std::string(installedVersion);
    const std::string manifestUrl = trimmed(source.manifestUrl);
    // A missing address is reported before a missing internet connection, and neither case touches
    // the network.
    if (manifestUrl.empty()) {
        result.status = UpdateCheckStatus::NoSource;
        return result;
    }
    if (source.internetAccess == iaNone) {
        result.status = UpdateCheckStatus::NoInternet;
        return result;
    }

    std::string text;
    const Transfer transfer = fetch(
        manifestUrl, source,
        [&text](std::string_view bytes) {
            if (text.size() + bytes.size() > kMaxManifestBytes)
                return false;
            text += bytes;
            return true;
        },
        true);
    // Tested before transfer.ok, because a stopped transfer is also a failed one and would
    // otherwise be reported as Unreachable.
    if (transfer.stoppedBySink) {
        result.status = UpdateCheckStatus::BadManifest;
        result.error = "the update description is larger than " +
                       std::to_string(kMaxManifestBytes / 1024) + " KiB";
        return result;
    }
    if (!transfer.ok) {
        result.status = UpdateCheckStatus::Unreachable;
        result.error = transfer.error;
        return result;
    }

    const IniFile manifest = IniFile::parse(text);
    const std::string version = trimmed(manifest.readString(kManifestSection, "Version"));
    const std::string address = trimmed(manifest.readString(kManifestSection, "URL"));
    const std::string sha256 = lowerHex(trimmed(manifest.readString(kManifestSection, "SHA256")));
    // A relative URL is resolved against the configured manifest address, not the address reached
    // after redirects.
    const std::string download = address.empty() ? std::string() : resolveUrl(manifestUrl, address);
    // The error names the first field that fails, in the order Version, URL, SHA256.
    if (!isVersionText(version) || download.empty() || !isSha256Text(sha256)) {
        result.status = UpdateCheckStatus::BadManifest;
        result.error = !isVersionText(version) ? "no valid Version in the [Update] section"
                       : download.empty()      ? "no valid URL in the [Update] section"
                                               : "no valid SHA256 in the [Update] section";
        return result;
    }
    result.newestVersion = version;
    result.downloadUrl = download;
    result.sha256 = sha256;
    // Only a strictly greater manifest version counts as newer; an equal or older one is UpToDate.
    result.status = CompareVersions(version, installedVersion) > 0
                        ? UpdateCheckStatus::NewerAvailable
                        : UpdateCheckStatus::UpToDate;
    return result;
}

UpdateDownloadResult DownloadUpdate(const UpdateCheckResult& check, const UpdateSource& source,
                                    const std::string& tempFolder)
{
    UpdateDownloadResult result;
    // Only the address and hash of `check` are looked at, not its status.
    if (check.downloadUrl.empty() || !isSha256Text(check.sha256)) {
        result.status = UpdateDownloadStatus::NotAvailable;
        return result;
    }
    if (source.internetAccess == iaNone) {
        result.status = UpdateDownloadStatus::NoInternet;
        return result;
    }
    // sodium_init returns 0 or 1 on success; only a negative value means failure.
    if (sodium_init() < 0) {
        result.status = UpdateDownloadStatus::WriteFailed;
        result.error = "the hash library cannot start";
        return result;
    }

    std::string temp = tempFolder + "/update-XXXXXX.part";
    // mkstemps fills in the six X's and keeps the last 5 characters, ".part", as the suffix.
    // `temp` then holds the unique name it created.
    UniqueFd fd(mkstemps(temp.data(), 5));
    if (fd.get() < 0) {
        result.status = UpdateDownloadStatus::WriteFailed;
        result.error = "cannot create a file in " + tempFolder + ": " + std::strerror(errno);
        return result;
    }
    auto discard = [&temp] { ::unlink(temp.c_str()); };

    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    bool writeFailed = false;
    curl_off_t received = 0;
    const Transfer transfer = fetch(
        check.downloadUrl, source,
        [&](std::string_view bytes) {
            // Bytes are counted before writing, so the chunk that would pass 4 GiB is never
            // written; that overflow is reported as a write failure.
            received += static_cast<curl_off_t>(bytes.size());
            if (received > kMaxDownloadBytes || !writeAll(fd.get(), bytes)) {
                writeFailed = true;
                return false;
            }
            crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size());
            return true;
        },
        false);
    // The file is closed before the result is judged: a failing close counts as a write failure
    // even when the transfer succeeded.
    const bool closed = fd.close();
    if (!transfer.ok || !closed) {
        discard();
        // A local write or close failure wins over a network error, since the sink's refusal also
        // makes the transfer fail.
        result.status = writeFailed || !closed ? UpdateDownloadStatus::WriteFailed
                                               : UpdateDownloadStatus::Unreachable;
        result.error = writeFailed || !closed ? "cannot write " + temp : transfer.error;
        return result;
    }

    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    // Both sides are lower-case hex: the manifest hash already passed lowerHex and isSha256Text.
    if (hexOf(digest) != check.sha256) {
        discard();
        result.status = UpdateDownloadStatus::HashMismatch;
        result.error = "SHA-256 " + hexOf(digest) + " instead of " + check.sha256;
        return result;
    }

    const std::string target = tempFolder + "/" + downloadFileName(check.downloadUrl);
    // rename replaces an existing file of the target name, so an earlier download with the same
    // name is overwritten.
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        // The message is built before discard, so errno still holds the rename failure rather than
        // the result of unlink.
        result.error = "cannot rename " + temp + " to " + target + ": " + std::strerror(errno);
        discard();
        result.status = UpdateDownloadStatus::WriteFailed;
        return result;
    }
    result.status = UpdateDownloadStatus::Saved;
    result.path = target;
    return result;
}

std::string FileSha256(const std::string& path)
{
    if (sodium_init() < 0)
        return {};
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    unsigned char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried. Any other error gives an empty result, as a
        // failed open does.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        crypto_hash_sha256_update(&hash, buffer, static_cast<std::size_t>(n));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    return hexOf(digest);
}

} // namespace ulvex
