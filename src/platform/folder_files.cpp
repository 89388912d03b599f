#include "platform/folder_files.h"

#include "platform/join_path.h"

#include <dirent.h>
#include <sys/stat.h>

namespace ulvex {
namespace {

class FolderHandle {
public:
    explicit FolderHandle(const std::string& path) : dir_(::opendir(path.c_str())) {}
    ~FolderHandle() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

} // namespace

std::optional<std::vector<std::string>> FileNamesInFolder(const std::string& folder) {
    FolderHandle dir(folder);
    if (dir.get() == nullptr) return std::nullopt;

    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info{};
        if (::lstat(JoinPath(folder, name).c_str(), &info) != 0) continue; // gone meanwhile
        if (S_ISDIR(info.st_mode)) continue;
        names.push_back(name);
    }
    return names;
}

} // namespace ulvex
