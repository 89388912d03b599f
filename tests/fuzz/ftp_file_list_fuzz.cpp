// The FTP file list reader on a damaged list: loaded from disk, changes
// marked and totalled, and written back the way the service writes it.

#include "fuzz_folder.h"

#include "backup/ftp_file_list.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = ulvex::fuzz::FuzzFolder::instance().path();
    const auto file = folder / "Fuzz.lst";
    ulvex::fuzz::writeInput(file, ulvex::fuzz::asText(data, size));

    ulvex::FtpFileList list;
    if (list.load(file) != ulvex::TableFileStatus::Ok)
        return 0;
    for (const ulvex::FtpFileRecord& record : list.records) {
        if (record.size < 0)
            std::abort();
        (void)list.findByArchive(record.backupFileName);
    }
    const ulvex::FtpChangeSummary summary = list.markChanged();
    if (summary.files < 0 || summary.bytes < 0)
        std::abort();
    list.commitScanTimes();
    if (list.save(folder / "Saved.lst", ulvex::TableStyle::BareEmpty) != ulvex::TableFileStatus::Ok)
        std::abort();
    return 0;
}
