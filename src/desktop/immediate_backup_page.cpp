/*
 * Drives the immediate backup on the window thread. Each usable watched folder gets a directory
 * monitor, which turns created, modified, deleted and renamed names into queue changes, and a
 * one-minute timer runs a pass over the queue once enough minutes have been counted. While a pass
 * holds the immediate busy state, incoming events are kept and applied after it ends, and the pass
 * removes from the queue only the paths it saved. Every queue change reloads the queue grid,
 * updates the caption and schedules a delayed queue write. Monitor problems and pass problems are
 * merged into one text for the page and the status bar.
 */
#include "desktop/immediate_backup_page.h"

#include "backup/immediate_pass.h"
#include "common/status_link.h"
#include "common/time_stamp.h"
#include "desktop/job_grid.h"
#include "desktop/qt_owner_dispatcher.h"
#include "desktop/table_model.h"
#include "desktop/ui_texts.h"
#include "dirmon/dir_mon.h"
#include "platform/ascii_case.h"
#include "platform/join_path.h"
#include "platform/text_pieces.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ulvex::desktop {

namespace {

// One tick per minute; tick() counts ticks in minutes_ and compares them with the imEvery setting.
constexpr int kTickMs = 60 * 1000;
// queueEdited starts this single-shot timer only when it is idle. A burst of changes therefore
// leads to one write, one second after the first change.
constexpr int kQueueSaveDelayMs = 1000;

std::string trimmed(std::string_view text)
{
    return std::string(trimView(text, kBlanksAndTabs));
}

// Returns a reference, so short rows yield a shared static empty string rather than a temporary.
const std::string& cellOf(const TableRow& row, std::size_t column)
{
    static const std::string empty;
    return column < row.size() ? row[column] : empty;
}

bool isFolder(const std::string& path)
{
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// The folder cell as a monitor takes it: trimmed, with a trailing "/".
std::string watchedFolder(const TableRow& record)
{
    // For example " /home/a " becomes "/home/a/", and "/home/a/" stays as it is. An empty cell
    // stays empty.
    std::string folder = trimmed(cellOf(record, ifFolder));
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool isComplete(const TableRow& record)
{
    // The active cell must be exactly "Y" after trimming. The name and subfolder cells only need
    // to be non-empty, and the folder cell must be non-empty after trimming. Existence of the
    // folder is not checked.
    return trimmed(cellOf(record, ifActive)) == "Y" && !cellOf(record, ifName).empty() &&
           !trimmed(cellOf(record, ifFolder)).empty() && !cellOf(record, ifSubDirs).empty();
}

// A new folder record's name: `base` and one character, from "1" upwards,
// the first for which no record's name contains the whole candidate.
std::string newFolderName(const Table& folders, std::string_view base)
{
    // Row 0 is the header and is skipped. The match is an ASCII case-insensitive substring test,
    // so with names "Folder1" and "My folder2", "Folder1" and "Folder2" are both taken and
    // "Folder3" is returned. If every code up to 255 is taken, the last candidate tried is
    // returned.
    std::string candidate;
    for (int code = '1'; code <= 255; ++code) {
        candidate = std::string(base) + static_cast<char>(code);
        bool taken = false;
        for (std::size_t r = 1; r < folders.size() && !taken; ++r)
            taken = asciiUpperCase(cellOf(folders[r], ifName)).find(asciiUpperCase(candidate)) !=
                    std::string::npos;
        if (!taken)
            break;
    }
    return candidate;
}

// What to tell the user when a folder cannot be watched.
QString cannotWatchLine(const std::string& folder, const std::string& error)
{
    QString line = QStringLiteral("Cannot watch %1: %2").arg(toQ(folder), toQ(error));
    // The monitor reports its failure as text. The two limit cases are recognised only by exact
    // equality with the C library's messages for ENOSPC and EMFILE, and any other text gets no
    // hint.
    if (error == std::strerror(ENOSPC) || error == std::strerror(EMFILE))
        line += QStringLiteral(" (the system's limit of watched folders is reached; raise "
                               "fs.inotify.max_user_watches or fs.inotify.max_user_instances)");
    return line;
}

} // namespace

// The periodic timer is only configured here; it runs once startTimer is called.
ImmediateBackupPage::ImmediateBackupPage(DesktopContext& context, std::function<bool()> heldBack,
                                         Clock clock, QWidget* parent)
    : Page(context, parent),
      heldBack_(std::move(heldBack)),
      clock_(std::move(clock)),
      queue_(context.lists.imQueue),
      dispatcher_(new QtOwnerDispatcher(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    buildFolderGroup(splitter);
    buildQueueGroup(splitter);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("immediateProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000;"));
    problem_->hide();
    layout->addWidget(splitter, 1);
    layout->addWidget(problem_);

    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &ImmediateBackupPage::tick);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kQueueSaveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, &ImmediateBackupPage::saveQueue);
    connect(&context.state, &WindowState::serviceChanged, this, &ImmediateBackupPage::updateButtons);
}

ImmediateBackupPage::~ImmediateBackupPage()
{
    // Monitors hold handlers that capture this page, so they are stopped and cleared before the
    // page goes away.
    destroyMonitors();
}

void ImmediateBackupPage::buildFolderGroup(QWidget* parent)
{
    folderGroup_ = new QGroupBox(parent);
    // The folder grid shows four columns: active check box, name, folder, and subfolder check box.
    folderModel_ = new TableModel(context().lists.imFolders,
                                  {ColumnKind::CheckBox, ColumnKind::Text, ColumnKind::Folder,
                                   ColumnKind::CheckBox},
                                  ifActive, this);
    folderGrid_ = new JobGrid(folderModel_, QString::fromLatin1(grid::ImFolders), folderGroup_);
    folderGrid_->setObjectName(QStringLiteral("immediateFolderGrid"));
    folderGrid_->horizontalHeader()->setSectionResizeMode(ifFolder, QHeaderView::Stretch);
    add_ = new QPushButton(folderGroup_);
    remove_ = new QPushButton(folderGroup_);
    runNow_ = new QPushButton(folderGroup_);
    runNow_->setObjectName(QStringLiteral("btRunNowIB"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    buttons->addWidget(runNow_);
    auto* layout = new QHBoxLayout(folderGroup_);
    layout->addWidget(folderGrid_, 1);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, &ImmediateBackupPage::addFolder);
    connect(remove_, &QPushButton::clicked, this, &ImmediateBackupPage::removeSelectedFolder);
    connect(runNow_, &QPushButton::clicked, this, &ImmediateBackupPage::runNow);
    // Any edit of the folder table marks the settings changed and rebuilds every monitor. A
    // changed path or check box therefore takes effect at once.
    connect(folderModel_, &TableModel::edited, this, [this] {
        context().state.markSettingsChanged();
        createMonitors();
        updateButtons();
    });
    connect(folderGrid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ImmediateBackupPage::updateButtons);
}

void ImmediateBackupPage::buildQueueGroup(QWidget* parent)
{
    queueGroup_ = new QGroupBox(parent);
    // All queue columns are read-only. The queue changes only through monitor events, passes and
    // the context menu.
    queueModel_ = new TableModel(context().lists.imQueue,
                                 {ColumnKind::ReadOnly, ColumnKind::ReadOnly, ColumnKind::ReadOnly}, -1,
                                 this);
    queueGrid_ = new JobGrid(queueModel_, QString::fromLatin1(grid::ImQueue), queueGroup_);
    queueGrid_->setObjectName(QStringLiteral("immediateQueueGrid"));
    queueGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
    queueGrid_->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(queueGroup_);
    layout->addWidget(queueGrid_);
    connect(queueGrid_, &QWidget::customContextMenuRequested, this, &ImmediateBackupPage::showQueueMenu);
}

QString ImmediateBackupPage::title() const
{
    return text(ui::PageImmediateBackup);
}

void ImmediateBackupPage::applyLanguage()
{
    folderGroup_->setTitle(text(298));
    add_->setText(text(294));
    remove_->setText(text(295));
    runNow_->setText(text(296));
    runNow_->setToolTip(text(297));
    folderModel_->reload();
    queueModel_->reload();
    updateCaption();
    updateButtons();
}

void ImmediateBackupPage::listsLoaded()
{
    // The designed first content holds one empty record; the queue lists
    // changed files only.
    Table& queue = context().lists.imQueue;
    // The loop runs backwards from the last row down to row 1. Erasing a row then never shifts a
    // row that has not been visited yet, and the header row 0 is never touched. For example, with
    // four rows r takes the values 3, 2 and 1.
    for (std::size_t r = queue.size(); r-- > 1;) {
        if (trimmed(cellOf(queue[r], iqPath)).empty())
            queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(r));
    }
    folderModel_->reload();
    queueModel_->reload();
    updateCaption();
    updateButtons();
}

std::tm ImmediateBackupPage::now() const
{
    // An injected clock takes precedence over the system's local time.
    return clock_ ? clock_() : LocalNow();
}

// ---------------------------------------------------------------------------
// Monitors

void ImmediateBackupPage::createMonitors()
{
    // Every call starts from nothing, so repeated calls never leave duplicate monitors or stale
    // problem lines.
    destroyMonitors();
    monitorProblems_.clear();
    // The target is recorded even when it is not a folder. tick() then rebuilds only when the
    // target text changes, not every minute.
    monitorTarget_ = trimmed(context().settings.imTargetDir);
    if (isFolder(monitorTarget_)) {
        const Table& folders = context().lists.imFolders;
        for (std::size_t r = 1; r < folders.size(); ++r) {
            const TableRow& record = folders[r];
            const std::string folder = watchedFolder(record);
            // These are the conditions isComplete checks, except that the subfolder flag may be
            // empty here and is read as "not Y".
            if (trimmed(cellOf(record, ifActive)) != "Y" || cellOf(record, ifName).empty() ||
                folder.empty())
                continue;
            if (!isFolder(folder)) {
                monitorProblems_.append(QStringLiteral("Watched folder not found: %1").arg(toQ(folder)));
                continue;
            }
            // Each monitor hands its events to the page's dispatcher rather than calling back
            // directly.
            auto monitor = std::make_unique<TDirMon>(*dispatcher_);
            monitor->SetPath(folder);
            monitor->WatchFilters = {nfFILE_NAME, nfSIZE, nfLAST_WRITE, nfCREATION};
            monitor->WatchSubtree = trimmed(cellOf(record, ifSubDirs)) == "Y";
            bindMonitor(*monitor);
            std::string error;
            // A monitor that reports success but is not active counts as a failure; the error text
            // may then be empty.
            if (!monitor->TryActivate(error) || !monitor->Active()) {
                const QString line = cannotWatchLine(folder, error);
                monitorProblems_.append(line);
                // In silent state no dialog appears, but the line still reaches the page and the
                // status bar.
                if (!context().state.silent)
                    context().messages.error(line);
                continue;
            }
            monitors_.push_back(std::move(monitor));
        }
    }
    // monitorProblems_ now holds only this rebuild's lines; setProblems puts them before the last
    // pass's lines.
    setProblems(passProblems_);
}

void ImmediateBackupPage::destroyMonitors()
{
    // Each monitor is deactivated and its four handlers are cleared before the vector releases it.
    for (auto& monitor : monitors_) {
        monitor->SetActive(false);
        monitor->OnCreated = nullptr;
        monitor->OnModified = nullptr;
        monitor->OnDeleted = nullptr;
        monitor->OnRenamed = nullptr;
    }
    monitors_.clear();
}

void ImmediateBackupPage::bindMonitor(TDirMon& monitor)
{
    // Created and modified names are treated alike. The full path is the monitor's folder joined
    // with the reported name.
    monitor.OnCreated = [this](TDirMon& m, const std::string& name) { handle(true, JoinPath(m.Path(), name)); };
    monitor.OnModified = monitor.OnCreated;
    monitor.OnDeleted = [this](TDirMon& m, const std::string& name) {
        handle(false, JoinPath(m.Path(), name));
    };
    // A rename is handed over as one old and new pair, so the queue can treat it as a single
    // change.
    monitor.OnRenamed = [this](TDirMon& m, const std::string& from, const std::string& to) {
        handleRename(JoinPath(m.Path(), from), JoinPath(m.Path(), to));
    };
}

void ImmediateBackupPage::handle(bool added, const std::string& path)
{
    // While a pass runs, the queue is not changed; the event is kept for applyKeptChanges.
    if (context().state.isBusy(Busy::Immediate)) {
        kept_.keep(added, path);
        return;
    }
    const auto& ignore = context().lists.ignoreList;
    // A false result means the queue did not change. The grid, the save timer and the signal are
    // then left alone, and only the caption is refreshed.
    if (added ? queue_.changed(path, now(), ignore) : queue_.deleted(path, ignore))
        queueEdited();
    else
        updateCaption();
}

void ImmediateBackupPage::handleRename(const std::string& from, const std::string& to)
{
    // During a pass a rename is kept as a deletion of the old path followed by an addition of the
    // new one.
    if (context().state.isBusy(Busy::Immediate)) {
        kept_.keep(false, from);
        kept_.keep(true, to);
        return;
    }
    if (queue_.renamed(from, to, now(), context().lists.ignoreList))
        queueEdited();
}

void ImmediateBackupPage::applyKeptChanges()
{
    const auto& ignore = context().lists.ignoreList;
    // Results are not checked here. runPass calls queueEdited right afterwards, which reloads,
    // saves and signals once for all kept changes.
    for (const KeptChanges::Change& change : kept_.take()) {
        if (change.added)
            queue_.changed(change.path, now(), ignore);
        else
            queue_.deleted(change.path, ignore);
    }
}

void ImmediateBackupPage::queueEdited()
{
    queueModel_->reload();
    updateCaption();
    // The timer is not restarted while it runs, so a steady stream of changes still gets written
    // about once a second.
    if (!saveTimer_.isActive())
        saveTimer_.start();
    emit queueChanged();
}

void ImmediateBackupPage::saveQueue()
{
    std::string error;
    // A failed write adds its line after the pass problems. The next setProblems call without it
    // removes the line again.
    if (writeTableFile(context().names.imQueueFile, context().lists.imQueue, TableStyle::QuoteEmpty,
                       &error) != TableFileStatus::Ok)
        setProblems(passProblems_ + QStringList{QStringLiteral("Cannot save the queue: %1").arg(toQ(error))});
}

// ---------------------------------------------------------------------------
// Timer and pass

void ImmediateBackupPage::startTimer()
{
    timer_.start();
}

void ImmediateBackupPage::tick()
{
    // Minutes keep counting while a pass is blocked. With imEvery 5, ticks 1 to 4 return early;
    // the first tick from 5 on that meets every condition runs the pass and resets the count.
    ++minutes_;
    if (trimmed(context().settings.imTargetDir) != monitorTarget_)
        createMonitors();
    checkWatchedFolders();
    const WindowState& s = context().state;
    // A service that answers does the passes itself.
    if (minutes_ < context().settings.imEvery || (heldBack_ && heldBack_()) || monitors_.empty() ||
        s.runOrTransferBusy() || s.isBusy(Busy::Immediate) || s.serviceLink())
        return;
    // The pass processes events before each file, so the timer is stopped while it runs. After the
    // restart, the next tick comes a full minute after the pass ends.
    timer_.stop();
    runPass();
    timer_.start();
    minutes_ = 0;
}

void ImmediateBackupPage::checkWatchedFolders()
{
    QStringList gone;
    for (const auto& monitor : monitors_) {
        // Only whether any folder vanished matters. The rebuild below reports each missing folder
        // as not found.
        if (!isFolder(monitor->Path()))
            gone.append(QStringLiteral("Watched folder is gone: %1").arg(toQ(monitor->Path())));
    }
    if (gone.isEmpty())
        return;
    // Folders that went get no monitor; one that comes back is watched again
    // at the next change of the folder list or target.
    createMonitors();
    setProblems(passProblems_);
}

void ImmediateBackupPage::runNow()
{
    // Settings are saved first. The service is then asked to run the pass, and only without a
    // link, or when the command cannot be sent, does this program run it.
    context().window->saveSettings();
    if (context().state.serviceLink() && context().window->sendServiceCommand(kRunImmediate))
        return;
    runPass();
}

bool ImmediateBackupPage::runPass()
{
    WindowState& state = context().state;
    const std::string target = trimmed(context().settings.imTargetDir);
    // The busy check also stops a second pass that could start from events processed during a
    // running one.
    if (target.empty() || state.isBusy(Busy::Immediate))
        return false;
    // From here on, handle() and handleRename() keep events instead of changing the queue.
    state.setBusy(Busy::Immediate, true);
    context().window->setTrayRunning(true, text(62));

    // The grid is reloaded right after clean(), since clean() can change the queue before the pass
    // starts.
    std::vector<std::string> paths = queue_.clean();
    queueModel_->reload();
    TBackupFile engine;
    ImmediatePassOptions options;
    options.target = target;
    options.removeMinutes = context().settings.imRemove;
    options.clock = [this] { return now(); };
    // Processing events between files keeps the window responsive during the pass.
    options.beforeEach = [] { QApplication::processEvents(); };
    const ImmediatePassResult result = RunImmediatePass(engine, paths, options);
    // Only saved paths leave the queue. Paths that failed, or all paths when the catalogue was not
    // written, stay queued for the next pass.
    queue_.removePaths(result.saved);

    QStringList problems;
    // A catalogue failure is reported alone; the failed-file count appears only when the catalogue
    // was written.
    if (!result.catalogueWritten)
        problems.append(QStringLiteral("Cannot write the catalogue %1; the changed files stay queued")
                            .arg(toQ(JoinPath(target, kCatalogueFileName))));
    else if (!result.failed.empty())
        problems.append(QStringLiteral("%1 changed files could not be saved in %2; they stay queued")
                            .arg(result.failed.size())
                            .arg(toQ(target)));
    passProblems_ = problems;

    // Busy is cleared before kept changes are applied. New events then go straight to the queue,
    // and queueEdited reports the pass and the kept changes together.
    state.setBusy(Busy::Immediate, false);
    applyKeptChanges();
    context().window->setTrayRunning(false);
    setProblems(passProblems_);
    queueEdited();
    emit passFinished();
    return true;
}

void ImmediateBackupPage::windowClosing()
{
    // Both timers stop first. Without an installed service one last pass runs, and then the
    // monitors are released.
    saveTimer_.stop();
    timer_.stop();
    if (!context().state.serviceInstalled())
        runPass();
    destroyMonitors();
}

// ---------------------------------------------------------------------------
// Page operations

void ImmediateBackupPage::addFolder()
{
    Table& folders = context().lists.imFolders;
    const std::string name = newFolderName(folders, fromQ(text(kNewJobNameText)));
    // The new record is inactive, so it gets no monitor until the user ticks it. Subfolders are
    // on, and the source cell holds the default source text.
    const int row = folderModel_->appendRow({"N", name, fromQ(text(kNewJobSourceText)), "Y"});
    folderGrid_->selectRow(row);
    updateButtons();
}

void ImmediateBackupPage::removeSelectedFolder()
{
    // selectedRecord counts records from 0, while the table has a header at row 0, hence the +1
    // below.
    const int row = folderGrid_->selectedRecord();
    if (row < 0)
        return;
    const std::string& name = cellOf(context().lists.imFolders[static_cast<std::size_t>(row) + 1], ifName);
    if (!context().messages.confirm(text(87) + QLatin1Char(' ') + toQ(name) + QLatin1Char('?')))
        return;
    folderModel_->removeTableRecord(row);
    // The monitors are rebuilt so the removed folder stops being watched at once.
    createMonitors();
    updateButtons();
}

void ImmediateBackupPage::deleteQueued(int record)
{
    if (context().state.isBusy(Busy::Immediate))
        return;
    // removeRow takes a table row, so the record number is shifted past the header.
    if (queue_.removeRow(static_cast<std::size_t>(record) + 1))
        queueEdited();
}

void ImmediateBackupPage::ignoreQueued(int record)
{
    if (context().state.isBusy(Busy::Immediate))
        return;
    const Table& table = context().lists.imQueue;
    const std::size_t row = static_cast<std::size_t>(record) + 1;
    // The bounds are checked here because the row is read before removeRow is called.
    if (record < 0 || row >= table.size())
        return;
    // The queued path goes into the ignore list as it is. Other queued entries that contain it
    // stay in the queue.
    IgnoreListInsert(context().lists.ignoreList, cellOf(table[row], iqPath));
    queue_.removeRow(row);
    context().state.markSettingsChanged();
    queueEdited();
}

void ImmediateBackupPage::showQueueMenu(const QPoint& at)
{
    // The menu acts on the selected record; the click point only positions the menu.
    const int record = queueGrid_->selectedRecord();
    if (record < 0)
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(text(299));
    QAction* ignore = menu.addAction(text(300));
    // exec returns null when the menu is dismissed, and then neither action runs.
    const QAction* chosen = menu.exec(queueGrid_->viewport()->mapToGlobal(at));
    if (chosen == remove)
        deleteQueued(record);
    else if (chosen == ignore)
        ignoreQueued(record);
}

void ImmediateBackupPage::updateButtons()
{
    remove_->setEnabled(folderGrid_->selectedRecord() >= 0);
    const Table& folders = context().lists.imFolders;
    bool runnable = false;
    // Run now is enabled as soon as one folder record is complete. The target folder is not
    // checked here.
    for (std::size_t r = 1; r < folders.size() && !runnable; ++r)
        runnable = isComplete(folders[r]);
    runNow_->setEnabled(runnable);
}

void ImmediateBackupPage::updateCaption()
{
    // For example, with 3 queued files the caption is the queue text followed by " (3)".
    queueGroup_->setTitle(QStringLiteral("%1 (%2)").arg(text(293)).arg(queue_.size()));
}

void ImmediateBackupPage::setProblems(QStringList lines)
{
    // Monitor problems always come first, so the status bar shows one of them when any exist.
    lines = monitorProblems_ + lines;
    const QString shown = lines.join(QLatin1Char('\n'));
    // This is read before setText so the code can tell whether the page was showing a problem
    // before.
    const bool hadProblem = !problem_->text().isEmpty();
    problem_->setText(shown);
    problem_->setVisible(!shown.isEmpty());
    // The status bar shows the first line; it is cleared only when it showed
    // one of ours.
    if (context().window && (!lines.isEmpty() || hadProblem))
        context().window->setStatusText(StatusPane::Left, lines.isEmpty() ? QString() : lines.first());
}

QString ImmediateBackupPage::problemText() const
{
    return problem_->text();
}

} // namespace ulvex::desktop
