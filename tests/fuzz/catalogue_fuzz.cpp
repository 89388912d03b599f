// The catalogue reader of the immediate backup on a damaged "filelist.lst":
// read as both programs read it, a record added and the catalogue written
// back, no more than ten times the size of what was read. (The removal of
// old versions, which deletes files the catalogue names, is left to the
// normal tests, so that no fuzz input deletes files.)

#include "fuzz_folder.h"

#include "backup/version_archive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto folder = ulvex::fuzz::FuzzFolder::instance().path().string();
    ulvex::fuzz::writeInput(std::filesystem::path(folder) / ulvex::kCatalogueFileName, ulvex::fuzz::asText(data, size));

    (void)ulvex::ReadCatalogue(folder, ulvex::CatalogueHeader::Service);
    ulvex::Table catalogue = ulvex::ReadCatalogue(folder, ulvex::CatalogueHeader::Desktop);
    if (catalogue.empty())
        std::abort();
    ulvex::AddCatalogueRecord(catalogue, "/home/user/file.txt", "2024-03-15__10_00_00",
                              "2024-03-15__10_00_00_file.QBU");
    // Written back, a record holds at most its three cells: a damaged file
    // must not grow into one many times its size.
    const std::string written = ulvex::formatTable(catalogue, ulvex::TableStyle::QuoteEmpty);
    if (written.size() > 10 * size + 1000)
        std::abort();
    return 0;
}
