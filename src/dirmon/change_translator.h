#pragma once

#include "dirmon/dir_change.h"
#include "dirmon/watch_filter.h"
#include "dirmon/watch_tree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ulvex {

// Turns the raw inotify events of a watched folder into change records and
// keeps the watch tree in step with folders created, moved and removed.
//
// A move is two events joined by a cookie: "moved from" and, right after
// it, "moved to". A "moved from" that is the last event of a read is kept
// back (`hasPendingMove`) until the next read shows whether its other half
// follows; the caller waits briefly for that and calls `flushPendingMove`
// when nothing came.
class TChangeTranslator {
public:
    TChangeTranslator(TWatchTree& tree, TWatchFilters filters, bool subtree);

    // Appends the records for the events in `events` (the bytes of one
    // read) to `out`. A read that reports a queue overflow yields no
    // records at all: those changes are lost.
    void translate(std::span<const std::byte> events, TDirChangeBatch& out);

    bool hasPendingMove() const { return pending_.has_value(); }

    // Reports a kept-back "moved from" whose other half never came: the
    // entry left the watched tree, which is a delete.
    void flushPendingMove(TDirChangeBatch& out);

private:
    struct TPendingMove {
        std::uint32_t cookie;
        std::string name;
        bool isDir;
    };

    void handleEvent(std::uint32_t mask, std::uint32_t cookie, const std::string& name, TDirChangeBatch& out);
    void appeared(const std::string& name, bool isDir, TDirChangeBatch& out);
    void vanished(const std::string& name, bool isDir, TDirChangeBatch& out);
    void renamed(const TPendingMove& from, const std::string& to, TDirChangeBatch& out);
    void modified(const std::string& name, TDirChangeBatch& out);
    bool reports(bool isDir) const;

    TWatchTree& tree_;
    TWatchFilters filters_;
    bool subtree_;
    bool overflowed_ = false;
    std::optional<TPendingMove> pending_;
};

} // namespace ulvex
