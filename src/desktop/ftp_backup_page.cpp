/*
 * Shows the FTP job table through a TableModel over context().lists.ftpJobs and starts full or
 * incremental FTP backups. Row 0 of that table holds the column titles and later rows hold jobs.
 * Edits, Add, Remove and the All/None buttons mark settings changed and recompute which buttons
 * are enabled. startRun saves settings, then sends the run to the service when a link exists and
 * the command goes through. Otherwise runHere runs FtpBackupRun on copies in the window's run
 * worker, and a finished handler copies the last-run cells back, restores the UI and emits
 * runFinished.
 */
#include "desktop/ftp_backup_page.h"

#include "backup/desktop_report.h"
#include "backup/ftp_backup_run.h"
#include "backup/ftp_error_word.h"
#include "common/language.h"
#include "common/time_stamp.h"
#include "common/job_lists.h"
#include "common/new_job_name.h"
#include "common/status_link.h"
#include "common/table_cells.h"
#include "desktop/details_panel.h"
#include "desktop/ftp_run_view.h"
#include "desktop/job_grid.h"
#include "desktop/progress_panel.h"
#include "desktop/run_worker.h"
#include "desktop/table_model.h"
#include "desktop/ui_texts.h"
#include "engine/backup_file.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

#include <QGridLayout>
#include <QPushButton>

#include <memory>

namespace ulvex::desktop {

namespace {

std::vector<ColumnKind> FtpJobColumnKinds()
{
    // Every column defaults to free text; only the named columns get checkbox, folder or read-only
    // editing.
    std::vector<ColumnKind> kinds(fjColumnCount, ColumnKind::Text);
    kinds[fjActive] = ColumnKind::CheckBox;
    kinds[fjSource] = ColumnKind::Folder;
    kinds[fjSubDirs] = ColumnKind::CheckBox;
    kinds[fjLastRun] = ColumnKind::ReadOnly;
    return kinds;
}

bool isActiveRecord(const TableRow& row)
{
    // A job is active only when its cell is exactly Y after trimming blanks; "y" or "Yes" do not
    // count.
    return TrimBlanks(CellOf(row, fjActive)) == "Y";
}

} // namespace

FtpBackupPage::FtpBackupPage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    model_ = new TableModel(context.lists.ftpJobs, FtpJobColumnKinds(), fjActive, this);
    grid_ = new JobGrid(model_, QString::fromLatin1(grid::FtpJobs), this);
    grid_->setObjectName(QStringLiteral("ftpJobGrid"));
    auto makeButton = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    add_ = makeButton("ftpAdd");
    remove_ = makeButton("ftpRemove");
    all_ = makeButton("ftpAll");
    none_ = makeButton("ftpNone");
    full_ = makeButton("ftpFull");
    incremental_ = makeButton("ftpIncremental");

    auto* layout = new QGridLayout(this);
    // The grid spans rows 0 to 7 of column 0 and the buttons sit in column 1. Row 4 is kept as a
    // 12-pixel gap between the list buttons and the run buttons, and row 7 stretches so the
    // buttons stay at the top.
    layout->addWidget(grid_, 0, 0, 8, 1);
    layout->addWidget(add_, 0, 1);
    layout->addWidget(remove_, 1, 1);
    layout->addWidget(all_, 2, 1);
    layout->addWidget(none_, 3, 1);
    layout->addWidget(full_, 5, 1);
    layout->addWidget(incremental_, 6, 1);
    layout->setRowMinimumHeight(4, 12);
    layout->setRowStretch(7, 1);
    layout->setColumnStretch(0, 1);

    connect(add_, &QPushButton::clicked, this, &FtpBackupPage::addJob);
    connect(remove_, &QPushButton::clicked, this, &FtpBackupPage::removeJob);
    connect(all_, &QPushButton::clicked, this, [this] {
        model_->setAllActive(true);
        this->context().state.markSettingsChanged();
        updateButtons();
    });
    connect(none_, &QPushButton::clicked, this, [this] {
        model_->setAllActive(false);
        this->context().state.markSettingsChanged();
        updateButtons();
    });
    connect(full_, &QPushButton::clicked, this, [this] { startRun(true); });
    connect(incremental_, &QPushButton::clicked, this, [this] { startRun(false); });
    connect(model_, &TableModel::edited, this, [this] {
        this->context().state.markSettingsChanged();
        updateButtons();
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateButtons(); });
    connect(&context.state, &WindowState::busyChanged, this, [this] { updateButtons(); });
}

QString FtpBackupPage::title() const
{
    return text(ui::PageFtpBackup);
}

void FtpBackupPage::applyLanguage()
{
    // Rewrites the title row in the current language, widening it to fjColumnCount first. An empty
    // table makes the loop do nothing, so no title row is created.
    for (std::size_t c = 0; c < fjColumnCount && !context().lists.ftpJobs.empty(); ++c) {
        TableRow& titles = context().lists.ftpJobs[0];
        if (titles.size() < fjColumnCount)
            titles.resize(fjColumnCount);
        titles[c] = context().texts.text(kFtpJobTitles[c]);
    }
    model_->reload();
    add_->setText(text(ui::JobAdd));
    add_->setToolTip(text(ui::JobAddHint));
    remove_->setText(text(ui::JobRemove));
    remove_->setToolTip(text(ui::JobRemoveHint));
    all_->setText(text(ui::JobsAll));
    all_->setToolTip(text(ui::JobsAllHint));
    none_->setText(text(ui::JobsNone));
    none_->setToolTip(text(ui::JobsNoneHint));
    full_->setText(text(ui::RunFull));
    full_->setToolTip(text(ui::FtpFullHint));
    incremental_->setText(text(ui::RunIncremental));
    incremental_->setToolTip(text(ui::FtpIncrementalHint));
}

void FtpBackupPage::pageShown()
{
    updateButtons();
}

void FtpBackupPage::listsLoaded()
{
    model_->reload();
    updateButtons();
}

void FtpBackupPage::addJob()
{
    TableRow row(fjColumnCount);
    row[fjName] = NewJobName(context().lists.ftpJobs, fjName, context().texts.text(kNewJobNameText));
    // A new job starts inactive, so it is not run until ticked. It matches every file with *.*,
    // includes subfolders and has "-" as its last run.
    row[fjActive] = "N";
    row[fjSource] = context().texts.text(kNewJobSourceText);
    row[fjMask] = "*.*";
    row[fjSubDirs] = "Y";
    row[fjLastRun] = "-";
    // appendRow returns the model row of the new record; its name cell is selected so the user can
    // rename it straight away.
    const int added = model_->appendRow(row);
    grid_->setCurrentIndex(model_->index(added, fjName));
    context().state.markSettingsChanged();
    updateButtons();
}

void FtpBackupPage::removeJob()
{
    const int record = grid_->selectedRecord();
    const Table& jobs = context().lists.ftpJobs;
    // record counts jobs after the title row, so table row record + 1 is read below (record 0 is
    // table row 1). A table holding only the title row has nothing to remove.
    if (record < 0 || jobs.size() <= 1)
        return;
    const QString name = toQ(CellOf(jobs[static_cast<std::size_t>(record) + 1], fjName));
    if (!context().messages.confirm(text(ui::RemoveJobQuestion) + QLatin1Char(' ') + name + QLatin1Char('?')))
        return;
    model_->removeTableRecord(record);
    context().state.markSettingsChanged();
    updateButtons();
}

bool FtpBackupPage::canRun() const
{
    const Table& jobs = context().lists.ftpJobs;
    bool job = false;
    // A run needs at least one active job with a non-blank name and source. The loop stops at the
    // first such job.
    for (std::size_t i = 1; i < jobs.size() && !job; ++i)
        job = isActiveRecord(jobs[i]) && !TrimBlanks(CellOf(jobs[i], fjName)).empty() &&
              !TrimBlanks(CellOf(jobs[i], fjSource)).empty();
    bool server = false;
    // It also needs at least one server slot marked usable.
    for (const FtpServerSlot& slot : context().settings.ftpServers)
        server = server || slot.canBeUsed;
    return job && server;
}

void FtpBackupPage::updateButtons()
{
    const bool idle = !context().state.runOrTransferBusy();
    // Remove needs no run or transfer in progress, a selected record and at least one job row
    // besides the title row.
    remove_->setEnabled(idle && grid_->selectedRecord() >= 0 && context().lists.ftpJobs.size() > 1);
    const bool runnable = idle && canRun();
    full_->setEnabled(runnable);
    incremental_->setEnabled(runnable);
}

bool FtpBackupPage::startRun(bool full)
{
    WindowState& state = context().state;
    // Refuses while an FTP run, any run or transfer, or (for a full backup only) an immediate job
    // is busy. An incremental run is not held back by Busy::Immediate.
    if (state.isBusy(Busy::FtpRun) || state.runOrTransferBusy() || (full && state.isBusy(Busy::Immediate)))
        return false;
    // Settings are saved before either path, so the service and the local run both start from the
    // job list shown.
    context().window->saveSettings();
    if (state.serviceLink()) {
        context().window->detailsPanel().clear();
        // If the command cannot be sent, control falls through to the local run.
        if (context().window->sendServiceCommand(full ? kRunFullFtp : kRunIncrementalFtp))
            return true;
    }
    runHere(full);
    return true;
}

void FtpBackupPage::runHere(bool full)
{
    DesktopContext& c = context();
    WindowActions& window = *c.window;
    // When no report is open, this run opens one and ends it in the finished handler. An enclosing
    // report is left for its owner.
    const bool ownReport = window.report() == nullptr;
    if (ownReport)
        window.startReport();
    window.report()->Add(c.texts.text(lang::FtpReportHeading) + " " +
                         FormatLocalTime(LocalNow(), "%A %d-%m-%Y %H:%M"));
    window.report()->Add(c.texts.text(full ? lang::FullBackup : lang::IncrementalBackup));
    window.report()->ResetFileDetails();

    c.state.setBusy(Busy::FtpRun, true);
    // The continue flag starts as true, so a stop request from an earlier run does not end this
    // one at once.
    c.state.continueFlag().store(true);
    window.progressPanel().setAbortEnabled(true);
    window.detailsPanel().clear();
    window.detailsPanel().set(Detail::Action, text(full ? ui::FtpRunFull : ui::FtpRunIncremental));
    window.lockPages(true);
    window.setTrayRunning(true, text(ui::TrayRunning));

    FtpBackupRunSettings settings;
    settings.full = full;
    settings.servers = c.settings.ftpServers;
    settings.ignoreList = c.lists.ignoreList;
    settings.dataFolder = c.names.dataFolder;
    settings.workFolder = c.names.tempFolder;
    settings.maxDays = c.settings.ftpMaxAge;
    settings.minKeep = c.settings.ftpMinKeep;
    // The step receives a copy of the job table and captures the settings by value, so the shown
    // list may change while the run works. Last-run cells are copied back afterwards.
    auto jobs = std::make_shared<Table>(c.lists.ftpJobs);
    auto result = std::make_shared<FtpBackupRunResult>();
    const bool silent = c.state.silent;

    auto step = [this, settings, jobs, result](RunContext& run) {
        TBackupFile engine;
        FtpClient client;
        client.setReadTimeoutMs(kFtpReadTimeoutMs);
        client.setConnectTimeoutMs(kFtpReadTimeoutMs);
        FtpProtocolLog log;
        FtpRunView view(context(), run);
        // The client's abort test is the inverse of the run's shouldContinue.
        view.attach(client, log, [&run] { return !run.shouldContinue(); });
        FtpBackupRun backup(engine, client, settings,
                            RunTexts(context().texts));
        backup.display = view.display();
        backup.report = view.report();
        backup.shouldContinue = [&run] { return run.shouldContinue(); };
        *result = backup.run(*jobs);
        // log is destroyed before client (reverse declaration order), so the client's pointer to
        // it is cleared first.
        client.setProtocolLog(nullptr);
    };
    // The connection is kept in a shared_ptr that its own handler captures, so the handler can
    // disconnect itself after the first finished signal.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&window.runWorker(), &RunWorker::finished, this,
                          [this, jobs, result, connection, ownReport, silent] {
        disconnect(*connection);
        DesktopContext& ctx = context();
        WindowActions& w = *ctx.window;
        // The last-run cells come back into the shown list.
        Table& shown = ctx.lists.ftpJobs;
        // Rows are matched by index, only up to the shorter table. Short rows are widened before
        // their last-run cell is written.
        for (std::size_t i = 1; i < shown.size() && i < jobs->size(); ++i) {
            if (shown[i].size() < fjColumnCount)
                shown[i].resize(fjColumnCount);
            shown[i][fjLastRun] = CellOf((*jobs)[i], fjLastRun);
        }
        model_->reload();
        const unsigned bits = result->errorWord;
        // Only an error word equal to ftpAborted counts as a plain abort: no message, and the
        // Action detail is kept. Any other non-zero word copies the Result detail into Action and
        // shows an error unless the run is silent.
        if (bits != 0 && bits != ftpAborted) {
            w.detailsPanel().set(Detail::Action, w.detailsPanel().value(Detail::Result));
            if (!silent)
                ctx.messages.error(text(ui::FtpRunFailed));
        }
        w.progressPanel().setResult(toQ(result->resultLine));
        w.progressPanel().setAbortEnabled(false);
        w.setTrayRunning(false);
        w.lockPages(false);
        ctx.state.setBusy(Busy::FtpRun, false);
        ctx.state.continueFlag().store(true);
        if (ownReport)
            w.endReport();
        // The updated last-run cells are marked changed and saved at once.
        ctx.state.markSettingsChanged();
        w.saveSettings();
        updateButtons();
        emit runFinished(bits);
    });
    // If the worker does not start, the handler is detached and the busy, lock, tray and abort
    // states set above are undone. The report is ended only if this call opened it.
    if (!window.runWorker().start(step)) {
        disconnect(*connection);
        c.state.setBusy(Busy::FtpRun, false);
        window.lockPages(false);
        window.setTrayRunning(false);
        window.progressPanel().setAbortEnabled(false);
        if (ownReport)
            window.endReport();
    }
}

} // namespace ulvex::desktop
