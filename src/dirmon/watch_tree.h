#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

namespace ulvex {

// The inotify watches of one watched folder and, with a subtree, of every
// folder below it. Each watch is known by its descriptor and by the folder's
// path relative to the root: "" for the root itself, otherwise with a
// trailing "/" ("sub/", "sub/deeper/").
//
// Not thread-safe: it belongs to one thread at a time.
class TWatchTree {
public:
    // Called for each entry found while watching a new part of the tree:
    // the entry's relative name (without a trailing "/") and whether it is a
    // folder.
    using TEntryFound = std::function<void(const std::string& name, bool isDir)>;

    // `root` is the watched folder with a trailing "/"; `mask` the events
    // each watch asks for.
    TWatchTree(int inotifyFd, std::string root, std::uint32_t mask);

    // Watches the folder `relDir`. Returns 0 or the errno of the failure.
    int watchFolder(const std::string& relDir);

    // Watches `relDir` and every folder below it, reporting each entry it
    // lists to `found` (when set). Folders that vanish or cannot be read are
    // left out. Returns 0, or the errno of a limit that stopped it (see
    // isWatchLimit); the folders watched so far stay watched.
    int watchSubtree(const std::string& relDir, const TEntryFound& found);

    // The folder of watch `wd`, or null when the descriptor is not ours.
    const std::string* folderOf(int wd) const;
    bool isWatched(const std::string& relDir) const;
    std::size_t size() const { return byWd_.size(); }

    // The system removed watch `wd` (its folder is gone).
    void forget(int wd);

    // `relDir` and everything below it left the tree: their watches end.
    void removeSubtree(const std::string& relDir);

    // `oldDir` and everything below it now lie at `newDir`.
    void renameSubtree(const std::string& oldDir, const std::string& newDir);

    // Rebuilds the watches from the folders on disk, after changes were lost:
    // adds missing folders, ends watches of folders no longer in the tree.
    // Returns like watchSubtree.
    int resync();

private:
    void remember(int wd, const std::string& relDir);
    int listFolder(const std::string& relDir, const TEntryFound& found, std::vector<std::string>& subdirs) const;

    int fd_;
    std::string root_;
    std::uint32_t mask_;
    std::unordered_map<int, std::string> byWd_;
    std::map<std::string, int> byPath_;
};

// True for the errors that mean a limit was reached: inotify watches per
// user (ENOSPC), memory, or open descriptors while listing a folder.
bool isWatchLimit(int error);

} // namespace ulvex
