#pragma once

#include "platform/file_attributes.h"

#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

struct FolderEntry {
    std::string name;
    FileAttributes attributes;
};

enum class ListingKind {
    Files,   // regular files (a link to one counts), hidden ones included
    Folders, // real subfolders, hidden ones included; "." and ".." and
             // links to folders are left out, so a scan cannot loop
};

// The entries of `folder` of the given kind whose names match `mask` (see
// matchesFileMask), in a stable order: names compared without ASCII case,
// then byte by byte. An unreadable or missing folder lists nothing.
std::vector<FolderEntry> listFolder(const std::string& folder, std::string_view mask, ListingKind kind);

} // namespace ulvex
