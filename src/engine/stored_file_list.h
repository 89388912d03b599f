#pragma once

// The lines of the file list an archive can store (see TBackupFile::SaveFileID):
// the path, a TAB, the file's DOS date-time, "=", its size in bytes.

#include "platform/dos_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ulvex {

// One stored line, without its line end.
std::string FormatStoredFileListLine(std::string_view path, DosDateTime modified, std::int64_t size);

struct StoredFileListLine {
    std::string_view path;
    std::optional<DosDateTime> modified; // none when the date field is no number
    std::string_view size;               // as stored
};

// The parts of a stored line; none when the line has no TAB followed by a "=".
std::optional<StoredFileListLine> ParseStoredFileListLine(std::string_view line);

} // namespace ulvex
