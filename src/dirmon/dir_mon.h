#pragma once

#include "dirmon/dir_change.h"
#include "platform/owner_dispatcher.h"
#include "dirmon/watch_filter.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ulvex {

class TDirMon;
class TWaitThread;

// A monitor failed to start; the message is the system's text for the error
// (for example "No such file or directory").
class EDirMonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TFileChangedEvent = std::function<void(TDirMon& Sender, const std::string& FileName)>;
using TFileRenamedEvent =
    std::function<void(TDirMon& Sender, const std::string& fromFileName, const std::string& toFileName)>;

// Watches one folder, optionally with all its subfolders, and reports files
// and folders created, deleted, modified and renamed.
//
// Threads. A monitor belongs to one owner thread: the thread behind the
// TOwnerDispatcher given at construction. Every member is used on that
// thread only. While active, the monitor has a worker thread that sleeps in
// poll() on an inotify descriptor and an eventfd. It turns each read of
// events into a batch of change records, posts the batch to the owner and
// waits until the owner has processed it; the events are raised inside the
// posted callable, one at a time. Stopping wakes the worker through the
// eventfd and joins it. No event is raised once `Active()` is false, also
// not from a batch that was posted before the stop; handlers may stop,
// restart or destroy their monitor.
//
// Names. FileName, fromFileName and toFileName are relative to `Path()`,
// with "/" between folder parts ("sub/a.txt"); users join them to `Path()`.
//
// Watches. Without `WatchSubtree` one inotify watch on the folder; with it,
// one watch per folder of the tree. A folder created or moved into the tree
// later gets its watch when its event is read, and the entries it already
// holds by then are reported as created. Folders deleted or moved out lose
// their watches; a folder renamed inside the tree keeps them under its new
// name. Links to folders below the root are not followed.
//
// Filter mapping (WatchFilters -> inotify events):
//   nfFILE_NAME   IN_CREATE, IN_DELETE, IN_MOVED_FROM, IN_MOVED_TO of files
//   nfDIR_NAME    the same events of folders
//   nfSIZE,       IN_MODIFY, IN_CLOSE_WRITE
//   nfLAST_WRITE
//   nfATTRIBUTES, IN_ATTRIB (mode, owner, times, extended attributes)
//   nfSECURITY,
//   nfCREATION
//   nfLAST_ACCESS IN_ACCESS
// An empty set watches nothing: starting leaves the monitor inactive.
//
// Action mapping (inotify event -> record action -> event raised):
//   IN_CREATE                              1 created  -> OnCreated
//   IN_DELETE                              2 deleted  -> OnDeleted
//   IN_MODIFY, IN_CLOSE_WRITE, IN_ATTRIB,  3 modified -> OnModified
//   IN_ACCESS                                 (a repeat of the same name within
//                                              one batch is reported once)
//   IN_MOVED_FROM + IN_MOVED_TO with the   4 old name, 5 new name
//   same cookie                               -> one OnRenamed(old, new), also
//                                              when the halves are read apart
//   IN_MOVED_FROM alone (moved out)        2 deleted  -> OnDeleted
//   IN_MOVED_TO alone (moved in)           1 created  -> OnCreated
//
// Overflow. When the system's event queue overflows (IN_Q_OVERFLOW), the
// batch that reports it raises no event: those changes are lost. The
// monitor keeps running; with a subtree, watches are re-established for
// folders that appeared meanwhile.
//
// Limits. Reaching a per-user inotify limit (instances, watches) or running
// out of descriptors or memory while starting fails the start with
// EDirMonError and the system's text; reaching one for a folder that appears
// later leaves that folder unwatched, and the monitor runs on. When the watched folder itself is deleted, the monitor
// stays active and reports nothing more until it is stopped.
class TDirMon {
public:
    explicit TDirMon(TOwnerDispatcher& owner);
    ~TDirMon();
    TDirMon(const TDirMon&) = delete;
    TDirMon& operator=(const TDirMon&) = delete;

    bool Active() const;
    // true starts watching, false stops; starting an active monitor or
    // stopping an inactive one does nothing. Throws EDirMonError when the
    // start fails; the monitor stays inactive then.
    void SetActive(bool value);
    // Starts like SetActive(true) without throwing: false and the system's
    // text in `error` when the start failed. An empty filter set is no
    // failure (the monitor stays inactive).
    bool TryActivate(std::string& error);

    // The watched folder, with a trailing "/" (empty at first).
    const std::string& Path() const { return path_; }
    // Takes `value` (with a trailing "/" added) when it names an existing
    // folder and ignores it otherwise. An active monitor restarts, on the old
    // folder when the value was ignored; a failing restart throws
    // EDirMonError and leaves the monitor inactive.
    void SetPath(std::string_view value);

    // Take effect at the next start.
    bool WatchSubtree = false;
    TWatchFilters WatchFilters{nfFILE_NAME, nfDIR_NAME, nfLAST_WRITE, nfCREATION};

    TFileChangedEvent OnCreated;
    TFileChangedEvent OnDeleted;
    TFileChangedEvent OnModified;
    TFileRenamedEvent OnRenamed;

private:
    int start(); // 0 or the errno that stopped it
    void startOrThrow();
    void stop();
    void raise(const TDirChange& change);

    TOwnerDispatcher& owner_;
    std::string path_;
    std::string pendingOldName_;
    std::unique_ptr<TWaitThread> worker_;
};

} // namespace ulvex
