#pragma once

#include "backup/immediate_queue.h"
#include "dirmon/dir_mon.h"
#include "service/service_context.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ulvex {

// The service's immediate backup: directory monitors on the watched folders
// queue changed files; a pass saves each queued file as a version archive in
// the immediate target folder, records it in the catalogue and removes
// versions older than the configured minutes.
//
// Threads. The monitors belong to the owner thread given to CreateMonitors;
// their change handlers run there. The pass runs on the service thread. The
// queue is shared between them under the immediate flag of the run gate: a
// handler that finds the flag held keeps its change aside, and the next pass
// takes it into the queue first.
class ImmediateBackup {
public:
    explicit ImmediateBackup(ServiceContext& context);
    ~ImmediateBackup();
    ImmediateBackup(const ImmediateBackup&) = delete;
    ImmediateBackup& operator=(const ImmediateBackup&) = delete;

    // On the owner thread.
    void CreateMonitors(TOwnerDispatcher& owner);
    void DestroyMonitors();

    // Number of folders watched; readable from any thread.
    int WatchedFolders() const { return watched_.load(); }

    // One pass. The caller holds the run gate's claim. Gives the lines that
    // tell what went wrong (none when the pass went well).
    std::vector<std::string> RunPass();

    // The queued paths (for tests and diagnostics; call while no handler runs).
    const std::vector<std::string>& Queue() const { return queue_; }

private:
    bool considered(const std::string& path) const;
    std::vector<std::string>::iterator find(const std::string& path);
    void addPath(const std::string& path);
    void removePath(const std::string& path);
    void onAdd(TDirMon& sender, const std::string& fileName);
    void onRemove(TDirMon& sender, const std::string& fileName);
    void onRename(TDirMon& sender, const std::string& from, const std::string& to);
    void cleanQueue();
    void takeKeptChanges();

    ServiceContext& c_;
    std::vector<std::unique_ptr<TDirMon>> monitors_;
    std::atomic<int> watched_{0};
    std::vector<std::string> queue_;
    KeptChanges kept_;  // changes that came while the queue was busy
};

} // namespace ulvex
