/*
 * Lists the current remote folder through the FTP client and filters the entries. ListFolders
 * keeps backup folders by their first character, ListFiles keeps plain files, and GetFreeSpace
 * reads the free space from the protocol log that the listing leaves behind.
 */
#include "backup/ftp_listings.h"

#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

namespace ulvex {
namespace {

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// LIST of the current folder in ASCII type; the client is left set for
// image transfers, the type of archives and file lists.
bool listEntries(FtpClient& client, std::vector<FtpListEntry>& entries)
{
    // The type goes back to Image whether or not the listing succeeded.
    client.setTransferType(FtpTransferType::Ascii);
    const FtpResult listed = client.list(entries);
    client.setTransferType(FtpTransferType::Image);
    return listed.ok;
}

} // namespace

bool ListFolders(FtpClient& client, std::string_view prefix, std::vector<std::string>& folders,
                 const FtpRunHooks& hooks)
{
    hooks.pause(kFtpCommandPauseMs);
    std::vector<FtpListEntry> entries;
    if (!listEntries(client, entries))
        return false;

    folders.clear();
    for (const FtpListEntry& entry : entries) {
        if (!entry.isFolder())
            continue;
        // Blanks are trimmed only for the "." and ".." test; the name that is stored is the
        // untrimmed one.
        const std::string_view trimmed = trimBlanks(entry.name);
        if (trimmed == "." || trimmed == "..")
            continue;
        // Only the first character of the prefix is compared.
        if (!prefix.empty() && (entry.name.empty() || entry.name.front() != prefix.front()))
            continue;
        if (!IsSafeRemoteName(entry.name))
            continue;
        folders.push_back(entry.name);
    }
    return true;
}

bool ListFiles(FtpClient& client, std::vector<std::string>& files)
{
    std::vector<FtpListEntry> entries;
    if (!listEntries(client, entries))
        return false;

    files.clear();
    for (const FtpListEntry& entry : entries)
        if (!entry.isFolder() && IsSafeRemoteName(entry.name))
            files.push_back(entry.name);
    return true;
}

long long GetFreeSpace(FtpClient& client)
{
    FtpProtocolLog own;
    FtpProtocolLog* attached = client.protocolLog();
    FtpProtocolLog& log = attached ? *attached : own;
    // The own log is a local, so it is detached again before the function returns; a failed
    // listing still parses whatever replies the log holds.
    if (!attached)
        client.setProtocolLog(&own);
    log.clear();
    std::vector<FtpListEntry> entries;
    listEntries(client, entries);
    if (!attached)
        client.setProtocolLog(nullptr);
    return FreeSpaceFromLog(log.lines());
}

} // namespace ulvex
