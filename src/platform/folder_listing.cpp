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

bool orderedBefore(const FolderEntry& a, const FolderEntry& b)
{
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = asciiUpper(a.name[i]), y = asciiUpper(b.name[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.name < b.name;
}

// Fills `st` with what the entry names (a link followed) and `link` with
// whether the entry itself is a link; true when it is of the kind asked for.
bool wanted(int dirFd, const char* name, ListingKind kind, struct stat& st, bool& link)
{
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    link = S_ISLNK(st.st_mode);
    if (link && ::fstatat(dirFd, name, &st, 0) != 0)
        return false; // a dangling link names nothing
    switch (kind) {
    case ListingKind::Files:
        return S_ISREG(st.st_mode);
    case ListingKind::Folders:
        return S_ISDIR(st.st_mode) && !link;
    case ListingKind::FolderLinks:
        return S_ISDIR(st.st_mode) && link;
    }
    return false;
}

} // namespace

std::vector<FolderEntry> listFolder(const std::string& folder, std::string_view mask, ListingKind kind)
{
    std::vector<FolderEntry> entries;
    DirectoryHandle dir(folder.empty() ? "." : folder);
    if (!dir)
        return entries;
    const int dirFd = dir.fd();
    while (const dirent* e = dir.next()) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (!matchesFileMask(name, mask))
            continue;
        struct stat st{};
        bool link = false;
        if (!wanted(dirFd, e->d_name, kind, st, link))
            continue;
        FolderEntry entry;
        entry.name = std::string(name);
        entry.attributes.directory = S_ISDIR(st.st_mode);
        entry.attributes.hidden = name.front() == '.';
        entry.attributes.readOnly = (st.st_mode & S_IWUSR) == 0;
        entry.device = static_cast<std::uint64_t>(st.st_dev);
        entry.inode = static_cast<std::uint64_t>(st.st_ino);
        entry.link = link;
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), orderedBefore);
    return entries;
}

} // namespace ulvex
