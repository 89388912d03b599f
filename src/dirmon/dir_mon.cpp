#include "dirmon/dir_mon.h"

#include "dirmon/wait_thread.h"
#include "dirmon/watch_tree.h"

#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace ulvex {

namespace {

std::string systemText(int error)
{
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Watches `root` (and with `subtree` every folder below it) on a new inotify
// descriptor and makes the worker's wake-up. Returns 0 or the errno that
// stopped it: the root cannot be watched, or a system or per-user limit was
// reached.
int openWatches(const std::string& root, std::uint32_t mask, bool subtree, TWatchSet& watches)
{
    watches.inotify = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watches.inotify.valid())
        return errno;
    watches.wakeup = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!watches.wakeup.valid())
        return errno;
    watches.tree = std::make_unique<TWatchTree>(watches.inotify.get(), root, mask);
    if (int error = watches.tree->watchFolder(""); error != 0)
        return error;
    return subtree ? watches.tree->watchSubtree("", nullptr) : 0;
}

} // namespace

TDirMon::TDirMon(TOwnerDispatcher& owner) : owner_(owner) {}

TDirMon::~TDirMon()
{
    stop();
}

bool TDirMon::Active() const
{
    return worker_ != nullptr;
}

void TDirMon::SetActive(bool value)
{
    if (value)
        startOrThrow();
    else
        stop();
}

bool TDirMon::TryActivate(std::string& error)
{
    if (int code = start(); code != 0) {
        error = systemText(code);
        return false;
    }
    return true;
}

void TDirMon::SetPath(std::string_view value)
{
    std::string candidate(value);
    if (isFolder(candidate)) {
        if (candidate.back() != '/')
            candidate += '/';
        path_ = std::move(candidate);
    }
    if (Active()) {
        stop();
        startOrThrow();
    }
}

void TDirMon::startOrThrow()
{
    if (int code = start(); code != 0)
        throw EDirMonError(systemText(code));
}

int TDirMon::start()
{
    if (Active())
        return 0;
    std::uint32_t mask = inotifyMaskFor(WatchFilters);
    if (mask == 0)
        return 0;
    // Folders that appear, move or go keep the watch tree in step.
    if (WatchSubtree)
        mask |= IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO;
    TWatchSet watches;
    if (int error = openWatches(path_, mask, WatchSubtree, watches); error != 0)
        return error;
    pendingOldName_.clear();
    try {
        worker_ = std::make_unique<TWaitThread>(std::move(watches), WatchFilters, WatchSubtree, owner_,
                                                [this](const TDirChange& change) { raise(change); });
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

void TDirMon::stop()
{
    if (!worker_)
        return;
    worker_->stop();
    worker_.reset();
}

void TDirMon::raise(const TDirChange& change)
{
    // Handlers are copied before the call: a handler may reassign itself or
    // destroy this monitor, and nothing here is touched after it returns.
    switch (change.action) {
    case TDirAction::Created:
        if (TFileChangedEvent handler = OnCreated)
            handler(*this, change.name);
        break;
    case TDirAction::Deleted:
        if (TFileChangedEvent handler = OnDeleted)
            handler(*this, change.name);
        break;
    case TDirAction::Modified:
        if (TFileChangedEvent handler = OnModified)
            handler(*this, change.name);
        break;
    case TDirAction::RenamedOld:
        pendingOldName_ = change.name;
        break;
    case TDirAction::RenamedNew:
        if (TFileRenamedEvent handler = OnRenamed) {
            const std::string fromName = std::exchange(pendingOldName_, std::string());
            handler(*this, fromName, change.name);
        }
        break;
    }
}

} // namespace ulvex
