// The RTF reader of the help window (its Qt-free parse) on damaged manuals.

#include "fuzz_folder.h"

#include "desktop/help/rtf_parser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ulvex::desktop::RtfParseResult result = ulvex::desktop::parseRtf(ulvex::fuzz::asText(data, size));
    if (!result.ok() && result.error.empty())
        std::abort();
    return 0;
}
