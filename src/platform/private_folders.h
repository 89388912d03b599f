#pragma once

#include <filesystem>
#include <string>

namespace ulvex {

// Creates `folder` and any missing parent; every folder made here can be
// entered by its owner only (mode 0700), those that stood already are left
// as they are. True when `folder` is a folder afterwards.
bool createPrivateFolders(const std::filesystem::path& folder);

// A working folder of its own for one run: made with a name no one can guess
// and entered by its owner only, inside `parent`; removed with everything in
// it when the object ends. Nothing that stood before is ever reused.
class PrivateWorkFolder {
public:
    // `prefix` begins the folder's name.
    PrivateWorkFolder(const std::filesystem::path& parent, const std::string& prefix);
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace ulvex
