#pragma once

#include "platform/archive_flag_store.h"

#include <string>
#include <utility>
#include <vector>

namespace ulvex {

// Archive attributes a backup run will clear, kept until the run has
// completed its archive and then written in one transaction. A run that does
// not complete leaves every attribute set, and the shared store is locked
// only for the moment of the commit, not for the whole run.
class PendingFlagClears {
public:
    void add(std::string path, const ArchiveFileState& state) { items_.emplace_back(std::move(path), state); }

    // Writes every pending row in one transaction; false (and nothing
    // written) when the transaction cannot be made.
    bool commitTo(ArchiveFlagStore& store)
    {
        if (!store.beginRun())
            return false;
        for (const auto& [path, state] : items_)
            store.clearArchiveFlag(path, state);
        if (!store.commitRun()) {
            store.rollbackRun();
            return false;
        }
        items_.clear();
        return true;
    }

private:
    std::vector<std::pair<std::string, ArchiveFileState>> items_;
};

} // namespace ulvex
