#pragma once

#include <string>

namespace ulvex {

// Bits of an FTP run's error word. Once one is set no later job starts.
enum FtpErrorBit : unsigned {
    ftpNoBackupsDefined = 0x1,
    ftpNoActiveBackups = 0x2,
    ftpCannotCreateTempDir = 0x4,
    ftpCannotEmptyTempDir = 0x8,
    ftpCannotCompress = 0x10,
    ftpCannotConnect = 0x20,
    ftpCannotSend = 0x80,
    ftpCannotRemoveOld = 0x200,
    ftpAborted = 0x400,
    ftpCannotReconnect = 0x800,
    ftpCannotChangeDir = 0x1000,
};

// The texts of the set bits, joined in the order of the bits ("Cannot connect
// to any FTP-server " for 0x20). Unknown bits have no text.
std::string FtpErrorTexts(unsigned errorWord);

// "Error: " followed by FtpErrorTexts.
std::string FtpErrorLine(unsigned errorWord);

} // namespace ulvex
