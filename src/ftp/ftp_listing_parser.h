#pragma once

#include "ftp/ftp_list_entry.h"

#include <optional>
#include <string_view>
#include <vector>

namespace ulvex {

// The date a listing is read on. Unix listings give recent entries without a
// year; the year is taken from this date (the year before when the entry
// would otherwise lie more than a day in the future).
struct FtpListingDate {
    int year = 1970;
    int month = 1;
    int day = 1;

    static FtpListingDate today();
};

// Parses one line of a LIST reply in the Unix style
//   drwxr-xr-x 2 owner group 4096 Mar  3 20:15 name with blanks
//   lrwxrwxrwx 1 owner group    7 Jan  1  2020 link -> target
// or in the MS-DOS style
//   03-03-24  08:15PM       <DIR>          Some Folder
//   03-03-2024  20:15            1234 file.txt
// Gives nothing for "total" lines, blank lines and lines of neither style.
std::optional<FtpListEntry> ParseListLine(std::string_view line, const FtpListingDate& today);

// Parses a whole LIST reply (lines ended by CR LF, LF or CR), in reply order.
std::vector<FtpListEntry> ParseListing(std::string_view reply, const FtpListingDate& today);
std::vector<FtpListEntry> ParseListing(std::string_view reply);

} // namespace ulvex
