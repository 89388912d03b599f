// ReadArchiveInfo on one damaged archive read from a stream: title, counts
// and the stored file list, each of whose lines is split as the restore
// pages split it.

#include "fuzz_folder.h"

#include "engine/backup_file.h"
#include "engine/stored_file_list.h"

#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(ulvex::fuzz::asText(data, size)));
    ulvex::TBackupFile engine;
    engine.InStream = &in;
    std::vector<std::string> fileList;
    std::string title;
    if (engine.ReadArchiveInfo(ulvex::TBackupFile::StreamName, &fileList, title)) {
        for (const std::string& line : fileList)
            (void)ulvex::ParseStoredFileListLine(line);
    }
    return 0;
}
