#pragma once

#include "backup/ftp_run_hooks.h"

#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

class FtpClient;

// The folders of the current remote folder in reply order, without "." and
// ".." and, with a prefix, only those whose first character is the prefix
// (case counts). Names that are not a single path component are left out.
// False, with `folders` untouched, when the listing fails.
bool ListFolders(FtpClient& client, std::string_view prefix, std::vector<std::string>& folders,
                 const FtpRunHooks& hooks = {});

// The files (everything that is not a folder) of the current remote folder
// in reply order. False, with `files` untouched, when the listing fails.
bool ListFiles(FtpClient& client, std::vector<std::string>& files);

// Clears the client's protocol log (a log of its own for the call when it has
// none), lists the current folder and reads the free space from the
// server's replies ("<n> kBytes available"): bytes, or -1 when not given.
long long GetFreeSpace(FtpClient& client);

} // namespace ulvex
