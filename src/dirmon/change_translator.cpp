#include "dirmon/change_translator.h"

#include <sys/inotify.h>

#include <cstring>

namespace ulvex {

namespace {

constexpr std::uint32_t kModifyEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_ACCESS;

} // namespace

TChangeTranslator::TChangeTranslator(TWatchTree& tree, TWatchFilters filters, bool subtree)
    : tree_(tree), filters_(filters), subtree_(subtree)
{
}

void TChangeTranslator::translate(std::span<const std::byte> events, TDirChangeBatch& out)
{
    overflowed_ = false;
    const std::size_t firstRecord = out.size();
    const char* data = reinterpret_cast<const char*>(events.data());
    std::size_t offset = 0;
    while (offset + sizeof(inotify_event) <= events.size()) {
        inotify_event event;
        std::memcpy(&event, data + offset, sizeof event);
        const char* rawName = data + offset + sizeof event;
        offset += sizeof event + event.len;
        if (offset > events.size())
            break;
        if (event.mask & IN_Q_OVERFLOW) {
            overflowed_ = true;
            continue;
        }
        if (event.mask & IN_IGNORED) {
            tree_.forget(event.wd);
            continue;
        }
        const std::string* folder = tree_.folderOf(event.wd);
        const std::size_t nameLength = strnlen(rawName, event.len);
        if (!folder || nameLength == 0)
            continue; // an event of the watched folder itself, or of a watch already dropped
        handleEvent(event.mask, event.cookie, *folder + std::string(rawName, nameLength), out);
    }
    if (overflowed_) {
        out.resize(firstRecord);
        pending_.reset();
        // Folders created or moved while events were lost have no watch yet.
        if (subtree_)
            tree_.resync();
    }
}

void TChangeTranslator::handleEvent(std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                                    TDirChangeBatch& out)
{
    const bool isDir = (mask & IN_ISDIR) != 0;
    const bool completesMove = (mask & IN_MOVED_TO) && pending_ && pending_->cookie == cookie;
    if (pending_ && !completesMove)
        flushPendingMove(out);

    if (mask & IN_MOVED_FROM) {
        pending_ = TPendingMove{cookie, name, isDir};
    } else if (mask & IN_MOVED_TO) {
        if (completesMove) {
            renamed(*pending_, name, out);
            pending_.reset();
        } else {
            appeared(name, isDir, out); // moved in from outside the tree
        }
    } else if (mask & IN_CREATE) {
        appeared(name, isDir, out);
    } else if (mask & IN_DELETE) {
        vanished(name, isDir, out);
    } else if (mask & kModifyEvents) {
        modified(name, out);
    }
}

void TChangeTranslator::flushPendingMove(TDirChangeBatch& out)
{
    if (!pending_)
        return;
    TPendingMove move = std::move(*pending_);
    pending_.reset();
    vanished(move.name, move.isDir, out);
}

bool TChangeTranslator::reports(bool isDir) const
{
    return filters_.contains(isDir ? nfDIR_NAME : nfFILE_NAME);
}

void TChangeTranslator::appeared(const std::string& name, bool isDir, TDirChangeBatch& out)
{
    if (reports(isDir))
        out.push_back({TDirAction::Created, name});
    if (!isDir || !subtree_)
        return;
    // Entries made before the new folder's watch existed raised no event of
    // their own; they are reported here. A per-user watch limit leaves the
    // rest of the new folder unwatched, and the monitor runs on.
    tree_.watchSubtree(name + '/', [this, &out](const std::string& entry, bool entryIsDir) {
        if (reports(entryIsDir))
            out.push_back({TDirAction::Created, entry});
    });
}

void TChangeTranslator::vanished(const std::string& name, bool isDir, TDirChangeBatch& out)
{
    if (reports(isDir))
        out.push_back({TDirAction::Deleted, name});
    if (isDir && subtree_)
        tree_.removeSubtree(name + '/');
}

void TChangeTranslator::renamed(const TPendingMove& from, const std::string& to, TDirChangeBatch& out)
{
    if (reports(from.isDir)) {
        out.push_back({TDirAction::RenamedOld, from.name});
        out.push_back({TDirAction::RenamedNew, to});
    }
    if (!from.isDir || !subtree_)
        return;
    const std::string newDir = to + '/';
    tree_.renameSubtree(from.name + '/', newDir);
    if (!tree_.isWatched(newDir)) {
        // The folder had no watch yet (it was moved before its creation was
        // handled): watch it now and report what it holds.
        tree_.watchSubtree(newDir, [this, &out](const std::string& entry, bool entryIsDir) {
            if (reports(entryIsDir))
                out.push_back({TDirAction::Created, entry});
        });
    }
}

void TChangeTranslator::modified(const std::string& name, TDirChangeBatch& out)
{
    // A write usually shows as "modified" and then "closed after writing";
    // one record is enough.
    if (!out.empty() && out.back().action == TDirAction::Modified && out.back().name == name)
        return;
    out.push_back({TDirAction::Modified, name});
}

} // namespace ulvex
