/*
 * Looks for a folder up to kFolderWaits times, pausing after each miss.
 */
#include "backup/wait_for_folder.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace ulvex {
namespace {

bool FolderExists(const std::string& path) {
    struct stat info{};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int WaitForFolder(const std::string& path) {
    return WaitForFolder(path, [] { std::this_thread::sleep_for(std::chrono::milliseconds(kFolderWaitMs)); });
}

int WaitForFolder(const std::string& path, const std::function<void()>& pause) {
    int pauses = 0;
    // A folder that never appears costs all five pauses, including one after the last look: 2.5
    // seconds with the default pause.
    for (int look = 0; look < kFolderWaits; ++look) {
        if (FolderExists(path)) break;
        pause();
        ++pauses;
    }
    return pauses;
}

} // namespace ulvex
