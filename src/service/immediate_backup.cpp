/*
 * Keeps the queue of changed files for the immediate backup. Monitor handlers try to take the
 * gate's immediate flag without waiting. With the flag they edit the queue directly; without it
 * they park the change in kept_. RunPass waits for the flag, then replays kept changes in order
 * and drops entries that are no longer files. It hands the queue to RunImmediatePass and removes
 * the entries that were saved.
 */
#include "service/immediate_backup.h"

#include "common/job_lists.h"
#include "common/table_cells.h"
#include "platform/join_path.h"
#include "backup/immediate_pass.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <system_error>

namespace ulvex {

namespace {

bool isFolder(const std::string& path)
{
    std::error_code ec;
    // The error_code overload turns any error into false instead of throwing.
    return std::filesystem::is_directory(path, ec);
}

bool isFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

ImmediateBackup::ImmediateBackup(ServiceContext& context) : c_(context) {}

ImmediateBackup::~ImmediateBackup() = default;

void ImmediateBackup::CreateMonitors(TOwnerDispatcher& owner)
{
    DestroyMonitors();
    // Existing monitors are always destroyed first. No new ones start unless the immediate target
    // is an existing folder.
    if (!isFolder(TrimBlanks(c_.config.imTarget)))
        return;
    const Table& folders = c_.config.imFolders;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        std::string folder = TrimBlanks(CellOf(folders[i], ifFolder));
        // A trailing slash is added, so "/data" becomes "/data/".
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        // A row is skipped unless it is marked "Y", has a name, and its folder exists.
        if (TrimBlanks(CellOf(folders[i], ifActive)) != "Y" || CellOf(folders[i], ifName).empty() ||
            !isFolder(folder))
            continue;
        auto monitor = std::make_unique<TDirMon>(owner);
        monitor->SetPath(folder);
        monitor->WatchFilters = {nfFILE_NAME, nfSIZE, nfLAST_WRITE, nfCREATION};
        monitor->WatchSubtree = TrimBlanks(CellOf(folders[i], ifSubDirs)) == "Y";
        monitor->OnCreated = [this](TDirMon& s, const std::string& f) { onAdd(s, f); };
        monitor->OnModified = [this](TDirMon& s, const std::string& f) { onAdd(s, f); };
        monitor->OnDeleted = [this](TDirMon& s, const std::string& f) { onRemove(s, f); };
        monitor->OnRenamed = [this](TDirMon& s, const std::string& from, const std::string& to) {
            onRename(s, from, to);
        };
        std::string error;
        // A monitor that fails to start is dropped without a message, so WatchedFolders counts
        // only started monitors.
        if (!monitor->TryActivate(error) || !monitor->Active())
            continue;
        monitors_.push_back(std::move(monitor));
        // watched_ is atomic and updated after each push, so other threads may read it while this
        // loop runs.
        watched_ = static_cast<int>(monitors_.size());
    }
}

void ImmediateBackup::DestroyMonitors()
{
    for (auto& monitor : monitors_) {
        // Each monitor is stopped and its handlers cleared before the vector releases it.
        monitor->SetActive(false);
        monitor->OnCreated = nullptr;
        monitor->OnModified = nullptr;
        monitor->OnDeleted = nullptr;
        monitor->OnRenamed = nullptr;
    }
    monitors_.clear();
    watched_ = 0;
}

bool ImmediateBackup::considered(const std::string& path) const
{
    return IsConsideredChange(path, c_.config.ignoreList);
}

std::vector<std::string>::iterator ImmediateBackup::find(const std::string& path)
{
    // The match ignores ASCII case, so "/a/File.txt" finds a queued "/a/FILE.TXT". Every entry is
    // uppercased on each search.
    const std::string key = asciiUpperCase(path);
    return std::find_if(queue_.begin(), queue_.end(),
                        [&](const std::string& entry) { return asciiUpperCase(entry) == key; });
}

void ImmediateBackup::addPath(const std::string& path)
{
    // A path is queued only once and only while it is a regular file, so a change to a deleted
    // file or a folder adds nothing.
    if (considered(path) && find(path) == queue_.end() && isFile(path))
        queue_.push_back(path);
}

void ImmediateBackup::removePath(const std::string& path)
{
    if (!considered(path))
        return;
    if (auto it = find(path); it != queue_.end())
        queue_.erase(it);
}

void ImmediateBackup::takeKeptChanges()
{
    // Kept changes are replayed in arrival order: an add followed by a remove leaves the path out
    // of the queue.
    for (const KeptChanges::Change& change : kept_.take()) {
        if (change.added)
            addPath(change.path);
        else
            removePath(change.path);
    }
}

void ImmediateBackup::onAdd(TDirMon& sender, const std::string& fileName)
{
    const std::string path = JoinPath(sender.Path(), fileName);
    // When the flag is held, the handler does not block; the change waits in kept_ for the next
    // pass.
    if (!c_.gate.TryBeginImmediate()) {
        kept_.keep(true, path);
        return;
    }
    addPath(path);
    c_.gate.EndImmediate();
}

void ImmediateBackup::onRemove(TDirMon& sender, const std::string& fileName)
{
    const std::string path = JoinPath(sender.Path(), fileName);
    if (!c_.gate.TryBeginImmediate()) {
        kept_.keep(false, path);
        return;
    }
    removePath(path);
    c_.gate.EndImmediate();
}

void ImmediateBackup::onRename(TDirMon& sender, const std::string& from, const std::string& to)
{
    const std::string fromPath = JoinPath(sender.Path(), from);
    const std::string toPath = JoinPath(sender.Path(), to);
    if (!c_.gate.TryBeginImmediate()) {
        // A rename kept aside becomes a removal of the old path followed by an addition of the new
        // one.
        kept_.keep(false, fromPath);
        kept_.keep(true, toPath);
        return;
    }
    removePath(fromPath);
    addPath(toPath);
    c_.gate.EndImmediate();
}

void ImmediateBackup::cleanQueue()
{
    std::vector<std::string> kept;
    for (const std::string& entry : queue_) {
        // Entries that CleanQueuedPath empties, or that are no longer regular files, are dropped
        // from the queue.
        std::string cleaned = CleanQueuedPath(entry);
        if (!cleaned.empty() && isFile(cleaned))
            kept.push_back(std::move(cleaned));
    }
    queue_.swap(kept);
}

std::vector<std::string> ImmediateBackup::RunPass()
{
    const std::string target = TrimBlanks(c_.config.imTarget);
    // Without a target no pass runs, and kept changes stay kept.
    if (target.empty())
        return {};
    // This blocks until a running handler ends. Release clears the flag on every way out,
    // including exceptions.
    c_.gate.BeginImmediatePass();
    struct Release {
        RunGate& gate;
        ~Release() { gate.EndImmediate(); }
    } release{c_.gate};
    takeKeptChanges();
    cleanQueue();
    ImmediatePassOptions options;
    options.target = target;
    options.removeMinutes = c_.config.imRemove;
    options.header = CatalogueHeader::Service;
    options.style = TableStyle::BareEmpty;
    options.volumeSize = 1000000000;
    options.clock = [this] { return c_.clock.LocalNow(); };
    const ImmediatePassResult result = RunImmediatePass(c_.engine, queue_, options);
    // Only entries exactly equal to a saved path leave the queue; failed files stay for the next
    // pass.
    std::erase_if(queue_, [&](const std::string& entry) {
        return std::find(result.saved.begin(), result.saved.end(), entry) != result.saved.end();
    });
    // Once the catalogue is written, no line is returned, even when some files failed.
    if (result.catalogueWritten)
        return {};
    return {"Cannot write the catalogue of " + target + "; " + std::to_string(result.failed.size()) +
            " changed files stay queued"};
}

} // namespace ulvex
