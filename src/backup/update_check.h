#pragma once

// The program update check behind the Update button: a small INI manifest
// at the address of the "UpdateURL" setting tells the newest version, where
// to download it and its SHA-256. The file is downloaded on request into the
// data folder's Temp and checked; it is never run or installed here.
//
// Manifest:
//   [Update]
//   Version=1.8.0.0
//   URL=https://example.org/ulvexbackup-1.8.0.0.tar.gz   (may be relative to the manifest)
//   SHA256=<64 hexadecimal digits>

#include "common/desktop_settings.h"

#include <string>
#include <string_view>

namespace ulvex {

// How the update is fetched: the [internet] settings.
struct UpdateSource {
    std::string manifestUrl;          // UpdateURL
    int internetAccess = iaDirect;    // iaNone: nothing is fetched
    std::string proxyServer;          // used with iaProxy
    std::string proxyUserId;
    std::string proxyPassword;        // plain
    long timeoutSeconds = 30;         // per transfer, connection included
};
UpdateSource MakeUpdateSource(const DesktopSettings& settings);

// The installed version, four numbers ("1.7.3.0").
std::string InstalledVersion();

// Compares dotted version texts number by number (missing numbers are 0):
// negative, 0 or positive. Non-numeric parts compare as 0.
int CompareVersions(std::string_view a, std::string_view b);

enum class UpdateCheckStatus {
    NoSource,      // no update address is set
    NoInternet,    // internet access is "No internet"
    Unreachable,   // the manifest could not be fetched
    BadManifest,   // fetched, but not a manifest with version, address and hash
    UpToDate,      // the installed version is the newest
    NewerAvailable
};

struct UpdateCheckResult {
    UpdateCheckStatus status = UpdateCheckStatus::NoSource;
    std::string installedVersion;
    std::string newestVersion;
    std::string downloadUrl; // absolute
    std::string sha256;      // lower-case hexadecimal
    std::string error;       // why, for Unreachable and BadManifest
};

UpdateCheckResult CheckForUpdate(const UpdateSource& source,
                                 std::string_view installedVersion = InstalledVersion());

enum class UpdateDownloadStatus {
    Saved,        // `path` holds the checked file
    NotAvailable, // the check result offers nothing to download
    NoInternet,
    Unreachable,
    HashMismatch, // the file did not match its SHA-256 and was deleted
    WriteFailed
};

struct UpdateDownloadResult {
    UpdateDownloadStatus status = UpdateDownloadStatus::NotAvailable;
    std::string path;  // where the file is, when Saved
    std::string error;
};

// Downloads the file of `check` into `tempFolder` under a temporary name,
// checks its SHA-256 and then gives it the last part of the download
// address as its name (characters other than letters, digits, ".", "-" and
// "_" become "_"), replacing an older file of that name. The file is not
// made executable.
UpdateDownloadResult DownloadUpdate(const UpdateCheckResult& check, const UpdateSource& source,
                                    const std::string& tempFolder);

// SHA-256 of a file as lower-case hexadecimal; empty when it cannot be read.
std::string FileSha256(const std::string& path);

} // namespace ulvex
