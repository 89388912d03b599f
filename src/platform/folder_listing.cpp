/*
 * Lists a folder's entries filtered by mask and kind, and scans a folder in one pass for a tree
 * walk. Both read entries through a DirectoryHandle, stat candidates relative to its open
 * descriptor through examine, build FolderEntry values with entryFrom and sort by
 * nameOrderedBefore. scanFolder also relies on the type the listing reports, so it can skip the
 * stat for plain files.
 */
#include "platform/folder_listing.h"

#include "platform/ascii_case.h"
#include "platform/directory_handle.h"
#include "platform/file_mask.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace ulvex {

namespace {

bool nameOrderedBefore(const std::string& a, const std::string& b)
{
    // Case-folded bytes decide first, then length, then raw bytes, so the order is total: "abc"
    // comes before "ABD", "ab" before "abc", and "AB" before "ab" because 'A' (65) is below 'a'
    // (97).
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = asciiUpper(a[i]), y = asciiUpper(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool orderedBefore(const FolderEntry& a, const FolderEntry& b)
{
    return nameOrderedBefore(a.name, b.name);
}

// Fills `st` with what the entry names (a link followed) and `link` with
// whether the entry itself is a link; false when it names nothing (gone, or
// a dangling link).
bool examine(int dirFd, const char* name, struct stat& st, bool& link)
{
    // The first stat does not follow links, only to learn whether the entry is one; the second
    // follows it, and a dangling link fails there and is dropped.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    link = S_ISLNK(st.st_mode);
    return !link || ::fstatat(dirFd, name, &st, 0) == 0;
}

FolderEntry entryFrom(std::string_view name, const struct stat& st, bool link)
{
    FolderEntry entry;
    entry.name = std::string(name);
    entry.attributes.directory = S_ISDIR(st.st_mode);
    // Callers have already dropped "." and "..", so a leading dot here always means hidden.
    entry.attributes.hidden = name.front() == '.';
    entry.attributes.readOnly = (st.st_mode & S_IWUSR) == 0;
    // Device and inode come from the followed stat, so a link and its target share the same
    // identity.
    entry.device = static_cast<std::uint64_t>(st.st_dev);
    entry.inode = static_cast<std::uint64_t>(st.st_ino);
    entry.link = link;
    return entry;
}

// Fills `st` with what the entry names (a link followed) and `link` with
// whether the entry itself is a link; true when it is of the kind asked for.
bool wanted(int dirFd, const char* name, ListingKind kind, struct stat& st, bool& link)
{
    if (!examine(dirFd, name, st, link))
        return false;
    switch (kind) {
    case ListingKind::Files:
        return S_ISREG(st.st_mode);
    case ListingKind::Folders:
        // A link to a folder belongs only to FolderLinks, never to Folders.
        return S_ISDIR(st.st_mode) && !link;
    case ListingKind::FolderLinks:
        return S_ISDIR(st.st_mode) && link;
    }
    // Reached only for a value outside the enum.
    return false;
}

} // namespace

std::vector<FolderEntry> listFolder(const std::string& folder, std::string_view mask, ListingKind kind)
{
    std::vector<FolderEntry> entries;
    // An empty folder text means the current folder.
    DirectoryHandle dir(folder.empty() ? "." : folder);
    if (!dir)
        return entries;
    const int dirFd = dir.fd();
    while (const dirent* e = dir.next()) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        // The mask is tested before any stat, so names that do not match cost no system call.
        if (!matchesFileMask(name, mask))
            continue;
        struct stat st{};
        bool link = false;
        if (!wanted(dirFd, e->d_name, kind, st, link))
            continue;
        entries.push_back(entryFrom(name, st, link));
    }
    std::sort(entries.begin(), entries.end(), orderedBefore);
    return entries;
}

FolderScan scanFolder(const std::string& folder, std::string_view fileMask, bool withFileState)
{
    FolderScan scan;
    DirectoryHandle dir(folder.empty() ? "." : folder);
    if (!dir)
        return scan;
    const int dirFd = dir.fd();
    while (const dirent* e = dir.next()) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const bool matches = matchesFileMask(name, fileMask);
        // A plain file needs a stat only for its state; other kinds of
        // entry (pipes, sockets, devices) are never listed.
        if (e->d_type == DT_REG && (!matches || !withFileState)) {
            if (matches)
                scan.files.push_back(ScannedFile{std::string(name), std::nullopt});
            continue;
        }
        // DT_UNKNOWN (no type from the file system) and links go on to a stat; pipes, sockets and
        // devices are skipped here without one.
        if (e->d_type != DT_REG && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue;
        struct stat st{};
        bool link = false;
        if (!examine(dirFd, e->d_name, st, link))
            continue;
        // Folders and folder links are kept whatever the mask, files only when matching; a link to
        // a regular file lands among the files through the followed stat.
        if (S_ISDIR(st.st_mode) && link)
            scan.folderLinks.emplace_back(name);
        else if (S_ISDIR(st.st_mode))
            scan.folders.push_back(entryFrom(name, st, link));
        else if (S_ISREG(st.st_mode) && matches)
            scan.files.push_back(ScannedFile{std::string(name), withFileState ? std::optional(archiveFileState(st))
                                                                              : std::nullopt});
    }
    // All three lists are sorted with the order listFolder uses.
    std::sort(scan.files.begin(), scan.files.end(),
              [](const ScannedFile& a, const ScannedFile& b) { return nameOrderedBefore(a.name, b.name); });
    std::sort(scan.folders.begin(), scan.folders.end(), orderedBefore);
    std::sort(scan.folderLinks.begin(), scan.folderLinks.end(), nameOrderedBefore);
    return scan;
}

} // namespace ulvex
