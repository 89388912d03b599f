/*
 * Keeps inotify watches on the folders of one tree, with a two-way map between watch descriptors
 * and folder paths relative to the root, so events can be traced to a folder and renamed or
 * removed folders can be updated in bulk. watchSubtree walks the disk depth-first: it adds a watch
 * to a folder, lists it, then queues its subfolders. remember keeps byWd_ and byPath_ exact
 * inverses of each other. byPath_ is ordered, so all folders under a prefix form one run starting
 * at lower_bound, which removeSubtree and renameSubtree walk. resync rebuilds both maps from the
 * disk and ends the watches whose folders it does not find again.
 */
#include "dirmon/watch_tree.h"

#include "platform/directory_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace ulvex {

namespace {

// Walking into "." or ".." would revisit the folder itself or climb out of the tree.
bool isDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Uses the type readdir supplies, and when the file system leaves it unknown, an fstatat relative
// to the open folder that does not follow links; a link to a folder therefore counts as a
// non-folder, as does an entry that vanished before the stat.
bool entryIsDir(DIR* dir, const dirent* entry)
{
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_DIR;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

} // namespace

bool isWatchLimit(int error)
{
    return error == ENOSPC || error == ENOMEM || error == EMFILE || error == ENFILE;
}

TWatchTree::TWatchTree(int inotifyFd, std::string root, std::uint32_t mask)
    : fd_(inotifyFd), root_(std::move(root)), mask_(mask)
{
}

// IN_ONLYDIR makes the call fail when the path is not a folder; IN_EXCL_UNLINK stops events for
// children once they are unlinked. A failure returns errno as it stands, with nothing recorded.
int TWatchTree::watchFolder(const std::string& relDir)
{
    // The root may be a link to a folder; folders below it are never
    // followed through links, so a link cannot pull another tree in.
    std::uint32_t flags = mask_ | IN_ONLYDIR | IN_EXCL_UNLINK;
    if (!relDir.empty())
        flags |= IN_DONT_FOLLOW;
    // root_ ends in "/" and relDir is "" or ends in "/", so "sub/" under "/data/" gives
    // "/data/sub/".
    const std::string full = root_ + relDir;
    int wd = inotify_add_watch(fd_, full.c_str(), flags);
    if (wd < 0)
        return errno;
    remember(wd, relDir);
    return 0;
}

void TWatchTree::remember(int wd, const std::string& relDir)
{
    // inotify returns the existing descriptor when the same folder is watched again, for example
    // under a new path after a rename, so the path this descriptor had before is dropped from
    // byPath_.
    if (auto old = byWd_.find(wd); old != byWd_.end())
        byPath_.erase(old->second);
    // A path that pointed to a different descriptor loses that descriptor's reverse entry, so
    // neither map keeps a pair the other lacks.
    if (auto stale = byPath_.find(relDir); stale != byPath_.end() && stale->second != wd)
        byWd_.erase(stale->second);
    byWd_[wd] = relDir;
    byPath_[relDir] = wd;
}

int TWatchTree::listFolder(const std::string& relDir, const TEntryFound& found,
                           std::vector<std::string>& subdirs) const
{
    const std::string full = root_ + relDir;
    // An open failure returns errno before anything is listed or queued; once the folder opens,
    // the listing always returns 0.
    DirectoryHandle dir(full);
    if (!dir)
        return errno;
    while (const dirent* entry = dir.next()) {
        if (isDotEntry(entry->d_name))
            continue;
        const bool isDir = entryIsDir(dir.get(), entry);
        // found gets the name without a trailing slash; the queued folder gets one, the key form
        // byPath_ uses.
        std::string name = relDir + entry->d_name;
        if (found)
            found(name, isDir);
        if (isDir)
            subdirs.push_back(std::move(name) + '/');
    }
    return 0;
}

int TWatchTree::watchSubtree(const std::string& relDir, const TEntryFound& found)
{
    // Depth-first with an explicit stack rather than recursion; with the reversal below, listing
    // a/ then b/ pushes b/ then a/, so a/ is popped next.
    std::vector<std::string> pending{relDir};
    std::vector<std::string> subdirs;
    while (!pending.empty()) {
        std::string dir = std::move(pending.back());
        pending.pop_back();
        // Watching before listing means an entry created after the listing still raises an event.
        // A folder that vanished or cannot be watched is skipped along with everything below it;
        // only limit errors end the walk.
        if (int error = watchFolder(dir); error != 0) {
            if (isWatchLimit(error))
                return error;
            continue;
        }
        subdirs.clear();
        // A listing error other than a limit is ignored: the folder stays watched and nothing
        // below it is queued.
        if (int error = listFolder(dir, found, subdirs); isWatchLimit(error))
            return error;
        // Reverse, so that folders are visited in the order they were listed.
        pending.insert(pending.end(), std::make_move_iterator(subdirs.rbegin()),
                       std::make_move_iterator(subdirs.rend()));
    }
    return 0;
}

const std::string* TWatchTree::folderOf(int wd) const
{
    // The pointer stays valid until this descriptor's entry is erased from byWd_ by forget,
    // removeSubtree, renameSubtree or resync.
    auto it = byWd_.find(wd);
    return it == byWd_.end() ? nullptr : &it->second;
}

bool TWatchTree::isWatched(const std::string& relDir) const
{
    return byPath_.count(relDir) != 0;
}

// Only the maps change: the system has already dropped the watch, so no inotify_rm_watch call is
// made.
void TWatchTree::forget(int wd)
{
    auto it = byWd_.find(wd);
    if (it == byWd_.end())
        return;
    byPath_.erase(it->second);
    byWd_.erase(it);
}

void TWatchTree::removeSubtree(const std::string& relDir)
{
    // All keys beginning with relDir form one run in the ordered map starting at lower_bound. The
    // trailing slash keeps "sub/" from matching "subway/", and "" ends every watch, the root's
    // included.
    auto it = byPath_.lower_bound(relDir);
    while (it != byPath_.end() && it->first.starts_with(relDir)) {
        inotify_rm_watch(fd_, it->second);
        byWd_.erase(it->second);
        it = byPath_.erase(it);
    }
}

void TWatchTree::renameSubtree(const std::string& oldDir, const std::string& newDir)
{
    // All matching entries are taken out before any is put back, because new keys could fall
    // inside the range being walked ("a/" renamed to "a/b/") and be visited again. With oldDir
    // "a/" and newDir "b/", "a/x/" becomes "b/x/" and keeps its descriptor.
    std::vector<std::pair<std::string, int>> moved;
    auto it = byPath_.lower_bound(oldDir);
    while (it != byPath_.end() && it->first.starts_with(oldDir)) {
        moved.emplace_back(newDir + it->first.substr(oldDir.size()), it->second);
        it = byPath_.erase(it);
    }
    for (auto& [path, wd] : moved) {
        // remember then records both directions; another watch already recorded at the new path
        // loses its reverse entry.
        byWd_.erase(wd);
        remember(wd, path);
    }
}

int TWatchTree::resync()
{
    // The old descriptors are set aside and both maps emptied, so the walk from the root records
    // only the folders present now; a folder that is still there gets its old descriptor back from
    // inotify_add_watch.
    std::unordered_map<int, std::string> before;
    before.swap(byWd_);
    byPath_.clear();
    int error = watchSubtree("", nullptr);
    if (error != 0)
        return error;
    // Descriptors not seen again belong to folders that left the tree and are ended. A limit error
    // returns before this step, so no old watch is ended then.
    for (const auto& [wd, path] : before) {
        if (byWd_.count(wd) == 0)
            inotify_rm_watch(fd_, wd);
    }
    return error;
}

} // namespace ulvex
