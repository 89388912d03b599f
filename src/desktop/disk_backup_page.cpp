/*
 * Runs the disk backup page: a job grid over the disk job table, with buttons to edit the jobs and
 * to start full or incremental runs. A run either goes to the service over the status link or runs
 * here on the window's RunWorker thread. There DiskBackupRun reports through a WindowObserver,
 * which queues each event back to the window thread. running_ marks this page's own run, and
 * onRunFinished clears the busy state and closes any report the page opened.
 */
#include "desktop/disk_backup_page.h"

#include "backup/desktop_report.h"
#include "backup/disk_backup_run.h"
#include "common/status_link.h"
#include "common/table_cells.h"
#include "desktop/details_panel.h"
#include "desktop/job_grid.h"
#include "desktop/progress_panel.h"
#include "desktop/run_worker.h"
#include "desktop/table_model.h"
#include "desktop/ui_texts.h"
#include "platform/archive_flag_store.h"
#include "platform/join_path.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace ulvex::desktop {

namespace {

// Every column is plain text except the two check boxes, the two folder pickers and the read-only
// last-run column.
std::vector<ColumnKind> DiskJobColumnKinds()
{
    std::vector<ColumnKind> kinds(djColumnCount, ColumnKind::Text);
    kinds[djActive] = ColumnKind::CheckBox;
    kinds[djSource] = ColumnKind::Folder;
    kinds[djSubDirs] = ColumnKind::CheckBox;
    kinds[djTarget] = ColumnKind::Folder;
    kinds[djLastRun] = ColumnKind::ReadOnly;
    return kinds;
}

Detail DetailOf(DiskRunDetail detail)
{
    switch (detail) {
    case DiskRunDetail::Action: return Detail::Action;
    // The run's target-kind detail is shown in the To/From row of the panel.
    case DiskRunDetail::TargetKind: return Detail::ToFrom;
    case DiskRunDetail::JobsDone: return Detail::JobsDone;
    case DiskRunDetail::CurrentBackup: return Detail::CurrentBackup;
    case DiskRunDetail::Status: return Detail::Status;
    case DiskRunDetail::CurrentFile: return Detail::CurrentFile;
    case DiskRunDetail::TotalFiles: return Detail::TotalFiles;
    case DiskRunDetail::TotalBytes: return Detail::TotalBytes;
    case DiskRunDetail::Elapsed: return Detail::Time;
    case DiskRunDetail::Mode: return Detail::Mode;
    case DiskRunDetail::Result: return Detail::Result;
    }
    return Detail::Status;
}

} // namespace

// The run's events, carried from the worker thread to the window thread.
// Message boxes wait for their answer; everything else is queued in order.
class DiskBackupPage::WindowObserver : public DiskRunObserver {
public:
    WindowObserver(DiskBackupPage& page, RunContext& run) : page_(page), run_(run) {}

    void reportLine(const std::string& line) override
    {
        // The line is copied into the lambda so it stays valid until the queued call runs.
        // report() is checked there because no report may be open, as with an automatic run.
        post([line](DiskBackupPage& p) {
            if (DesktopReport* report = p.context().window->report())
                report->Add(line);
        });
    }
    void showDetail(DiskRunDetail detail, const std::string& value) override
    {
        post([detail, value](DiskBackupPage& p) {
            p.context().window->detailsPanel().set(DetailOf(detail), toQ(value));
            if (detail == DiskRunDetail::Result)
                p.context().window->progressPanel().setResult(toQ(value));
        });
    }
    void showCounter(const std::string& text) override
    {
        post([text](DiskBackupPage& p) {
            p.context().window->setStatusText(StatusPane::Middle, toQ(text));
        });
    }
    void showJobProgress(int percent) override
    {
        post([percent](DiskBackupPage& p) { p.jobProgress_->setValue(percent); });
    }
    void showOverallProgress(int value, int maximum) override
    {
        post([value, maximum](DiskBackupPage& p) {
            // The value is scaled to a percentage: value 3 of maximum 12 gives 25, and a maximum
            // of 0 gives 0 instead of dividing by zero.
            p.context().window->progressPanel().setProgress(maximum > 0 ? value * 100 / maximum : 0);
        });
    }
    void selectJob(std::size_t row) override
    {
        // `row` counts the header row of the job table, while the grid shows only records, hence
        // the minus one: table row 1 is grid row 0.
        post([row](DiskBackupPage& p) { p.grid_->selectRow(static_cast<int>(row) - 1); });
    }
    void showMessage(const std::string& text) override
    {
        // Unlike post, askVoid holds the worker until the box is closed, so the run does not go on
        // past a warning the user has not yet seen.
        run_.askVoid([this, text] {
            // Silent runs report these lines themselves.
            if (!page_.context().state.silent)
                page_.context().messages.warning(toQ(text));
        });
    }
    void runStarted() override
    {
        post([](DiskBackupPage& p) {
            WindowActions& window = *p.context().window;
            window.setTrayRunning(true, p.text(ui::TrayRunning));
            window.lockPages(true);
            window.progressPanel().setAbortEnabled(true);
        });
    }
    void runEnded() override
    {
        post([](DiskBackupPage& p) {
            WindowActions& window = *p.context().window;
            window.setTrayRunning(false);
            window.lockPages(false);
            window.progressPanel().setAbortEnabled(false);
        });
    }
    void lastRunWritten(std::size_t row, const std::string& lastRun) override
    {
        post([row, lastRun](DiskBackupPage& p) {
            // The last-run stamp goes into the shared job list, which the run only read as a copy.
            // Short rows are widened first so the column exists, and the grid cell is told to
            // repaint.
            Table& jobs = p.context().lists.diskJobs;
            if (row >= jobs.size())
                return;
            if (jobs[row].size() < djColumnCount)
                jobs[row].resize(djColumnCount);
            jobs[row][djLastRun] = lastRun;
            const QModelIndex cell = p.model_->index(static_cast<int>(row) - 1, djLastRun);
            emit p.model_->dataChanged(cell, cell);
        });
    }

private:
    // Every event is wrapped so that it runs with the page on the window thread, in the order it
    // was posted.
    void post(std::function<void(DiskBackupPage&)> onWindow)
    {
        DiskBackupPage* page = &page_;
        run_.post([page, onWindow = std::move(onWindow)] { onWindow(*page); });
    }

    DiskBackupPage& page_;
    RunContext& run_;
};

DiskBackupPage::DiskBackupPage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    // The model works on the shared disk job table directly; djActive is passed as its active
    // column.
    model_ = new TableModel(context.lists.diskJobs, DiskJobColumnKinds(), djActive, this);
    grid_ = new JobGrid(model_, QString::fromLatin1(grid::DiskJobs), this);
    grid_->setObjectName(QStringLiteral("diskJobGrid"));
    const auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    add_ = button("addJob");
    remove_ = button("removeJob");
    all_ = button("allJobs");
    none_ = button("noJobs");
    full_ = button("fullBackup");
    incr_ = button("incrementalBackup");
    jobProgressLabel_ = new QLabel(this);
    jobProgress_ = new QProgressBar(this);
    jobProgress_->setObjectName(QStringLiteral("jobProgress"));
    jobProgress_->setRange(0, 100);
    jobProgress_->setValue(0);

    auto* layout = new QGridLayout(this);
    // The grid spans rows 0 to 7 of column 0. The buttons take column 1, with a 16-pixel gap
    // before the run buttons. The per-file progress label and bar run under both columns in rows 8
    // and 9.
    layout->addWidget(grid_, 0, 0, 8, 1);
    int row = 0;
    for (QPushButton* b : {add_, remove_, all_, none_})
        layout->addWidget(b, row++, 1);
    layout->setRowMinimumHeight(row++, 16);
    layout->addWidget(full_, row++, 1);
    layout->addWidget(incr_, row++, 1);
    layout->setRowStretch(row, 1);
    layout->addWidget(jobProgressLabel_, 8, 0, 1, 2);
    layout->addWidget(jobProgress_, 9, 0, 1, 2);
    layout->setColumnStretch(0, 1);

    connect(add_, &QPushButton::clicked, this, &DiskBackupPage::addJob);
    connect(remove_, &QPushButton::clicked, this, &DiskBackupPage::removeSelectedJob);
    connect(all_, &QPushButton::clicked, this, [this] { setAllActive(true); });
    connect(none_, &QPushButton::clicked, this, [this] { setAllActive(false); });
    connect(full_, &QPushButton::clicked, this, [this] { startFromButton(bmAll); });
    connect(incr_, &QPushButton::clicked, this, [this] { startFromButton(bmIncremental); });
    connect(model_, &TableModel::edited, this, [this] {
        this->context().state.markSettingsChanged();
        refreshButtons();
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DiskBackupPage::refreshButtons);
    connect(&context.state, &WindowState::busyChanged, this, &DiskBackupPage::refreshButtons);
    // The worker carries every run of the window, so finished also arrives for runs this page did
    // not start; onRunFinished ignores those while running_ is false.
    connect(&context.window->runWorker(), &RunWorker::finished, this, &DiskBackupPage::onRunFinished);
    refreshButtons();
}

DiskBackupPage::~DiskBackupPage() = default;

QString DiskBackupPage::title() const
{
    return text(ui::PageDiskBackup);
}

void DiskBackupPage::applyLanguage()
{
    model_->reload();
    add_->setText(text(ui::AddJob));
    add_->setToolTip(text(ui::HintAddJob));
    remove_->setText(text(ui::RemoveJob));
    remove_->setToolTip(text(ui::HintRemoveJob));
    all_->setText(text(ui::AllJobs));
    all_->setToolTip(text(ui::HintAllJobs));
    none_->setText(text(ui::NoJobs));
    none_->setToolTip(text(ui::HintNoJobs));
    full_->setText(text(ui::FullRun));
    full_->setToolTip(text(ui::HintFullRun));
    incr_->setText(text(ui::IncrementalRun));
    incr_->setToolTip(text(ui::HintIncrementalRun));
    jobProgressLabel_->setText(text(ui::FileProgress));
}

void DiskBackupPage::pageShown()
{
    refreshButtons();
}

void DiskBackupPage::listsLoaded()
{
    model_->reload();
    refreshButtons();
}

bool DiskBackupPage::anyRunnableJob() const
{
    const Table& jobs = context().lists.diskJobs;
    // Row 0 is the header. A job is runnable when its active cell reads Y after trimming and its
    // name, source and target are all set.
    for (std::size_t row = 1; row < jobs.size(); ++row) {
        if (TrimBlanks(CellOf(jobs[row], djActive)) == "Y" && !CellOf(jobs[row], djName).empty() &&
            !CellOf(jobs[row], djSource).empty() && !CellOf(jobs[row], djTarget).empty())
            return true;
    }
    return false;
}

void DiskBackupPage::refreshButtons()
{
    // Editing and starting are allowed only when neither this page nor any other run or transfer
    // is busy.
    const bool idle = !running_ && !context().state.runOrTransferBusy();
    add_->setEnabled(idle);
    remove_->setEnabled(idle && grid_->selectedRecord() >= 0);
    all_->setEnabled(idle);
    none_->setEnabled(idle);
    const bool canRun = idle && anyRunnableJob();
    full_->setEnabled(canRun);
    incr_->setEnabled(canRun);
}

void DiskBackupPage::addJob()
{
    Table& jobs = context().lists.diskJobs;
    // The new row is built in a scratch table and then appended through the model, so the grid is
    // told of the insert.
    Table added;
    AddDiskJob(added, NewDiskJobName(jobs, context().texts.text(lang::NewJobName)),
               context().texts.text(lang::NewJobFolder), context().settings.defaultTarget);
    const int row = model_->appendRow(added.back());
    grid_->setCurrentIndex(model_->index(row, djName));
    context().state.markSettingsChanged();
    refreshButtons();
}

void DiskBackupPage::removeSelectedJob()
{
    const int row = grid_->selectedRecord();
    if (row < 0)
        return;
    // selectedRecord counts records, so one is added to skip the header row of the table.
    const QString name = toQ(CellOf(context().lists.diskJobs[static_cast<std::size_t>(row) + 1], djName));
    if (!context().messages.confirm(text(ui::RemoveJobQuestion) + QStringLiteral(" ") + name +
                                    QStringLiteral("?")))
        return;
    model_->removeTableRecord(row);
    context().state.markSettingsChanged();
    refreshButtons();
}

void DiskBackupPage::setAllActive(bool on)
{
    model_->setAllActive(on);
    context().state.markSettingsChanged();
    refreshButtons();
}

void DiskBackupPage::startFromButton(TBackupMode mode)
{
    WindowState& state = context().state;
    if (state.isBusy(Busy::Immediate) || state.runOrTransferBusy() || running_)
        return;
    // Settings are saved before either path, so the files hold the current edits when the run or
    // the service command begins.
    context().window->saveSettings();
    if (state.serviceLink()) {
        context().window->detailsPanel().clear();
        // When the service accepts the command, the service does the run; if the send fails, the
        // page falls through to a run of its own.
        if (context().window->sendServiceCommand(mode == bmAll ? kRunFullDisk
                                                               : kRunIncrementalDisk))
            return;
    }
    // A run started here opens its own report, so onRunFinished closes it.
    context().window->startReport();
    startRun(mode, true);
}

void DiskBackupPage::startAutomatic(TBackupMode mode)
{
    // Unlike the buttons, this ignores the Immediate busy flag and neither saves settings nor
    // opens a report.
    if (context().state.runOrTransferBusy() || running_)
        return;
    startRun(mode, false);
}

void DiskBackupPage::startRun(TBackupMode mode, bool ownReport)
{
    // The archive flag store is opened once, on the first run, and kept for later runs.
    if (!flagStore_)
        flagStore_ = ArchiveFlagStore::open(JoinPath(context().names.dataFolder, "archiveflags.db"));
    engine_.setArchiveFlagStore(flagStore_.get());

    DiskRunSettings settings;
    settings.mode = mode;
    settings.runBefore = context().settings.runBefore;
    settings.runAfter = context().settings.runAfter;
    settings.maxAgeDays = context().settings.diskMaxAge;
    settings.minKeep = context().settings.diskMinKeep;
    settings.fileDetails = context().settings.fileDetails;
    settings.ignoreList = context().lists.ignoreList;
    settings.clock = clock_;

    running_ = true;
    ownReport_ = ownReport;
    context().state.setBusy(Busy::DiskRun, true);
    jobProgress_->setValue(0);
    // The worker gets copies of the job list and the language texts, so window-thread changes such
    // as lastRunWritten never touch what the run reads. Only the continue flag is shared, by
    // reference, so a run can be aborted.
    auto jobs = std::make_shared<Table>(context().lists.diskJobs);
    auto texts = std::make_shared<LanguageTexts>(context().texts);
    std::atomic<bool>& continueFlag = context().state.continueFlag();
    const bool started = context().window->runWorker().start(
        [this, settings, jobs, texts, &continueFlag](RunContext& run) {
            WindowObserver observer(*this, run);
            DiskBackupRun(settings, *jobs, *texts, engine_, continueFlag, observer).run();
        });
    // When the worker refuses to start, the busy state set above is undone at once.
    if (!started)
        onRunFinished();
}

void DiskBackupPage::onRunFinished()
{
    if (!running_)
        return;
    running_ = false;
    context().state.setBusy(Busy::DiskRun, false);
    // Only a report this page opened is closed here; an automatic run does not end the report.
    if (ownReport_)
        context().window->endReport();
    ownReport_ = false;
    refreshButtons();
}

} // namespace ulvex::desktop
