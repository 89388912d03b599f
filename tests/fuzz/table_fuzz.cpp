// The table file reader: a damaged table file read from disk, the parse of
// the same text, the job list layouts and the row formatting the writers
// use on what was read.

#include "fuzz_folder.h"

#include "common/job_lists.h"
#include "common/table.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = ulvex::fuzz::asText(data, size);
    const auto file = ulvex::fuzz::FuzzFolder::instance().path() / "Fuzz.csv";
    ulvex::fuzz::writeInput(file, text);

    ulvex::Table table;
    if (ulvex::readTableFile(file, table) != ulvex::TableFileStatus::Ok)
        return 0;
    // What is written and read again must give the same rows.
    const ulvex::Table parsed = ulvex::parseTable(text);
    if (parsed != table)
        std::abort();
    const std::size_t columns = ulvex::tableColumnCount(table);
    if (columns > ulvex::kMaxTableCells)
        std::abort();
    ulvex::Table diskJobs = table;
    ulvex::EnforceDiskJobLayout(diskJobs, columns);
    ulvex::Table ftpJobs = table;
    ulvex::EnforceFtpJobLayout(ftpJobs, columns);
    ulvex::setTableColumnCount(table, columns);
    (void)ulvex::formatTable(table, ulvex::TableStyle::BareEmpty);
    return 0;
}
