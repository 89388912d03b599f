#include "service/immediate_backup.h"

#include "common/job_lists.h"
#include "service/table_cells.h"
#include "platform/join_path.h"
#include "backup/version_archive.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <system_error>

namespace ulvex {

namespace {

bool isFolder(const std::string& path)
{
    std::error_code ec;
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
    if (!isFolder(TrimBlanks(c_.config.imTarget)))
        return;
    const Table& folders = c_.config.imFolders;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        std::string folder = TrimBlanks(CellOf(folders[i], ifFolder));
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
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
        if (!monitor->TryActivate(error) || !monitor->Active())
            continue;
        monitors_.push_back(std::move(monitor));
        watched_ = static_cast<int>(monitors_.size());
    }
}

void ImmediateBackup::DestroyMonitors()
{
    for (auto& monitor : monitors_) {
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
    return !isFolder(path) && !IsIgnoredPath(path, c_.config.ignoreList);
}

std::vector<std::string>::iterator ImmediateBackup::find(const std::string& path)
{
    const std::string key = asciiUpperCase(path);
    return std::find_if(queue_.begin(), queue_.end(),
                        [&](const std::string& entry) { return asciiUpperCase(entry) == key; });
}

void ImmediateBackup::addPath(const std::string& path)
{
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

void ImmediateBackup::keepAside(bool added, const std::string& path)
{
    const std::lock_guard lock(keptMutex_);
    kept_.push_back({added, path});
}

void ImmediateBackup::takeKeptChanges()
{
    std::vector<KeptChange> changes;
    {
        const std::lock_guard lock(keptMutex_);
        changes.swap(kept_);
    }
    for (const KeptChange& change : changes) {
        if (change.added)
            addPath(change.path);
        else
            removePath(change.path);
    }
}

void ImmediateBackup::onAdd(TDirMon& sender, const std::string& fileName)
{
    const std::string path = JoinPath(sender.Path(), fileName);
    if (!c_.gate.TryBeginImmediate()) {
        keepAside(true, path);
        return;
    }
    addPath(path);
    c_.gate.EndImmediate();
}

void ImmediateBackup::onRemove(TDirMon& sender, const std::string& fileName)
{
    const std::string path = JoinPath(sender.Path(), fileName);
    if (!c_.gate.TryBeginImmediate()) {
        keepAside(false, path);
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
        keepAside(false, fromPath);
        keepAside(true, toPath);
        return;
    }
    removePath(fromPath);
    addPath(toPath);
    c_.gate.EndImmediate();
}

void ImmediateBackup::cleanQueue()
{
    std::vector<std::string> kept;
    for (std::string entry : queue_) {
        entry = TrimBlanks(entry);
        if (!entry.empty() && (entry.back() == '?' || entry.back() == '<'))
            entry.pop_back();
        if (!entry.empty() && isFile(entry))
            kept.push_back(entry);
    }
    queue_.swap(kept);
}

void ImmediateBackup::setUpEngine()
{
    TBackupFile& e = c_.engine;
    e.setBackupMode(bmAll);
    e.BackupTitle = "UlvexBackup";
    e.CompressionLevel = clFastest;
    e.MaxSize = 1000000000;
    e.RestoreFullPath = true;
    e.RestoreMode = rmAll;
    e.SaveFileID = true;
    e.SetArchiveFlag = false;
    e.ExcludeList.clear();
    e.OnProgress = nullptr;
    e.OnCounter = nullptr;
    e.OnNeedDisk = nullptr;
    e.OnError = nullptr;
}

std::vector<std::string> ImmediateBackup::RunPass()
{
    const std::string target = TrimBlanks(c_.config.imTarget);
    if (target.empty())
        return {};
    c_.gate.BeginImmediatePass();
    struct Release {
        RunGate& gate;
        ~Release() { gate.EndImmediate(); }
    } release{c_.gate};
    takeKeptChanges();
    setUpEngine();
    Table catalogue = ReadCatalogue(target, CatalogueHeader::Service);
    cleanQueue();
    std::vector<std::string> made;
    for (std::string& entry : queue_) {
        const std::string stamp = VersionTimeStamp(c_.clock.LocalNow());
        const std::string name = NewVersionArchiveName(target, stamp, entry);
        const std::string archive = JoinPath(target, name);
        c_.engine.SkippedList.clear();
        bool ok = false;
        try {
            ok = c_.engine.Backup({entry}, archive);
        } catch (...) {
            ok = false;
        }
        if (!ok || !c_.engine.SkippedList.empty()) {
            std::error_code ec;
            std::filesystem::remove(archive, ec);
            continue;
        }
        AddCatalogueRecord(catalogue, entry, stamp, name);
        made.push_back(archive);
        entry.insert(0, "+");
    }
    RemoveOldVersions(target, catalogue, VersionRemovalLimit(c_.clock.LocalNow(), c_.config.imRemove));
    const auto saved = [](const std::string& e) { return !e.empty() && e.front() == '+'; };
    if (WriteCatalogue(target, catalogue, TableStyle::BareEmpty)) {
        std::erase_if(queue_, saved);
        return {};
    }
    // Versions the catalogue does not name could never be restored nor
    // removed: they go, and their files stay queued for the next pass.
    for (const std::string& archive : made) {
        std::error_code ec;
        std::filesystem::remove(archive, ec);
    }
    for (std::string& entry : queue_)
        if (saved(entry))
            entry.erase(0, 1);
    return {"Cannot write the catalogue of " + target + "; " + std::to_string(made.size()) +
            " changed files stay queued"};
}

} // namespace ulvex
