#pragma once

#include "platform/archive_file_state.h"
#include "platform/file_attributes.h"

#include <cstdint>
#include <optional>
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

// A file found by scanFolder; its state only when the scan was asked for it.
struct ScannedFile {
    std::string name;
    std::optional<ArchiveFileState> state;
};

// What one pass over a folder finds for a tree scan, each list in the order
// of listFolder.
struct FolderScan {
    std::vector<ScannedFile> files;       // as ListingKind::Files, names matching the mask
    std::vector<FolderEntry> folders;     // as ListingKind::Folders, any name
    std::vector<std::string> folderLinks; // as ListingKind::FolderLinks, any name
};

// Lists `folder` once for a scan of a tree, with as few system calls as the
// file system allows: an entry whose type the listing gives needs no stat
// unless it is a folder or a link, or `withFileState` asks for the state of
// the files (one stat each, relative to the open folder). An unreadable or
// missing folder gives nothing.
FolderScan scanFolder(const std::string& folder, std::string_view fileMask, bool withFileState);

} // namespace ulvex
