/*
 * Turns an FTP run's error word into readable text by walking a fixed table of bit and text pairs
 * and appending the text of each bit that is set.
 */
#include "backup/ftp_error_word.h"

#include <array>
#include <utility>

namespace ulvex {

std::string FtpErrorTexts(unsigned errorWord)
{
    static constexpr std::array<std::pair<unsigned, const char*>, 11> texts = {{
        {ftpNoBackupsDefined, "No backups defined "},
        {ftpNoActiveBackups, "No active backups "},
        {ftpCannotCreateTempDir, "Cannot create tempdir "},
        {ftpCannotEmptyTempDir, "Cannot empty tempdir "},
        {ftpCannotCompress, "Cannot compress files "},
        {ftpCannotConnect, "Cannot connect to any FTP-server "},
        {ftpCannotSend, "Cannot send files "},
        {ftpCannotRemoveOld, "Cannot remove old backups "},
        {ftpAborted, "Aborted"},
        {ftpCannotReconnect, "Cannot reconnect"},
        {ftpCannotChangeDir, "Cannot CD to directory"},
    }};
    // Texts are appended in table order, so 0x20 | 0x80 gives "Cannot connect to any FTP-server
    // Cannot send files ", and a word of 0 gives an empty string.
    std::string joined;
    for (const auto& [bit, text] : texts)
        if (errorWord & bit)
            joined += text;
    return joined;
}

std::string FtpErrorLine(unsigned errorWord) { return "Error: " + FtpErrorTexts(errorWord); }

} // namespace ulvex
