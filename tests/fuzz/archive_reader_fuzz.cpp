// The archive reader on damaged archives of up to three volumes: the header
// and stored file list (ReadArchiveInfo), a full test (TestArchive) and a
// restore into a private folder, which is emptied after every input.

#include "archive_input.h"
#include "fuzz_folder.h"

#include "engine/archive_format.h"
#include "engine/backup_file.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using ulvex::TBackupFile;
namespace fs = std::filesystem;

void restoreInto(const std::string& archive, const fs::path& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    TBackupFile engine;
    engine.RestoreMode = ulvex::rmAll;
    engine.Restore(archive, folder.string() + "/");
    fs::remove_all(folder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path& work = ulvex::fuzz::FuzzFolder::instance().path();
    const std::string archive = (work / "Fuzz.QBU").string();
    const auto volumes = ulvex::fuzz::splitVolumes(ulvex::fuzz::asText(data, size));
    for (std::size_t i = 0; i < ulvex::fuzz::kMaxVolumes; ++i) {
        const std::string path =
            i == 0 ? archive
                   : ulvex::archive::volumePath(archive, ulvex::archive::volumeDigits(static_cast<unsigned>(i + 1)));
        std::error_code ignored;
        if (i < volumes.size())
            ulvex::fuzz::writeInput(path, volumes[i]);
        else
            fs::remove(path, ignored);
    }

    {
        TBackupFile engine;
        std::vector<std::string> fileList;
        std::string title;
        engine.ReadArchiveInfo(archive, &fileList, title);
    }
    {
        TBackupFile engine;
        engine.TestArchive(archive);
    }
    restoreInto(archive, work / "restore");
    return 0;
}
