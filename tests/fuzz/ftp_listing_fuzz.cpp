// The FTP listing parser on a damaged LIST reply, Unix and MS-DOS styles,
// read on a fixed date (so that a run is repeatable) and on New Year's Day.

#include "fuzz_folder.h"

#include "ftp/ftp_listing_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view reply = ulvex::fuzz::asText(data, size);
    (void)ulvex::ParseListing(reply, ulvex::FtpListingDate{2024, 3, 15});
    (void)ulvex::ParseListing(reply, ulvex::FtpListingDate{2025, 1, 1});
    return 0;
}
