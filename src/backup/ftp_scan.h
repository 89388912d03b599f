#pragma once

#include "backup/ftp_file_list.h"

#include <string>
#include <vector>

namespace ulvex {

// Scans a job's source folder into its file list: subfolders first (every
// one, hidden or read-only too, when `subfolders`), then each file of the
// folder that matches `mask` ("*.*" when empty) and that no ignore-list
// fragment occurs in (compared without regard to ASCII case). Each file's
// record gets its size and its modification time as "yyyy-mm-dd hh:nn";
// new files are appended.
void ScanFtpSource(FtpFileList& list, const std::string& folder, const std::string& mask, bool subfolders,
                   const std::vector<std::string>& ignoreList);

} // namespace ulvex
