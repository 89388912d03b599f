// The FTP listing parser on a damaged LIST reply, Unix and MS-DOS styles,
// read on a fixed date (so that a run is repeatable) and on New Year's Day;
// the folders listed then go through the choice of old backups to remove,
// which must only ever name listed folders of the asked kind.

#include "fuzz_folder.h"

#include "backup/ftp_old_backups.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_listing_parser.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

void checkOldBackupChoice(const std::vector<ulvex::FtpListEntry>& entries)
{
    std::vector<std::string> folders;
    for (const ulvex::FtpListEntry& entry : entries)
        if (entry.kind == ulvex::FtpEntryKind::Folder && ulvex::IsSafeRemoteName(entry.name))
            folders.push_back(entry.name); // as the run's folder listing keeps them
    std::tm now{};
    now.tm_year = 124;
    now.tm_mon = 2;
    now.tm_mday = 15;
    for (const char prefix : {'F', 'I'}) {
        for (const std::string& name : ulvex::SelectOldBackups(prefix, folders, 1, 7, now)) {
            if (name.empty() || name.front() != prefix || std::find(folders.begin(), folders.end(), name) == folders.end())
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view reply = ulvex::fuzz::asText(data, size);
    checkOldBackupChoice(ulvex::ParseListing(reply, ulvex::FtpListingDate{2024, 3, 15}));
    (void)ulvex::ParseListing(reply, ulvex::FtpListingDate{2025, 1, 1});
    return 0;
}
