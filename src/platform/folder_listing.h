#pragma once

#include "platform/file_attributes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

struct FolderEntry {
    std::string name;
    FileAttributes attributes;
    // Identity of what the entry names (links followed), so that a scan can
    // recognise a folder it is already inside.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool link = false; // the entry is a symbolic link
};

enum class ListingKind {
    Files,       // regular files (a link to one counts), hidden ones included
    Folders,     // subfolders, hidden ones included, links to folders and
                 // "." and ".." left out
    FolderLinks, // links to folders, which scans name but never enter
};

// The entries of `folder` of the given kind whose names match `mask` (see
// matchesFileMask), in a stable order: names compared without ASCII case,
// then byte by byte. An unreadable or missing folder lists nothing.
std::vector<FolderEntry> listFolder(const std::string& folder, std::string_view mask, ListingKind kind);

} // namespace ulvex
