/*
 * Drives a restore from disk: choosing a job fills the archive list from that job's target folder,
 * and choosing an archive (or any other file) fills the path and title labels and enables Start.
 * Start locks the window's pages, fills the selection dialog from the archive's file list and,
 * once the dialog is accepted, runs RunArchiveRestore on the window's run worker. The worker
 * reaches the window only through hooks that post work to it or ask it for an answer. endRun,
 * connected once per run to the worker's finished signal, undoes the locks and emits
 * restoreFinished, and running_ blocks job changes and a second Start in between.
 */
#include "desktop/disk_restore_page.h"

#include "backup/archive_restore_run.h"
#include "backup/desktop_report.h"
#include "desktop/details_panel.h"
#include "desktop/progress_panel.h"
#include "desktop/run_worker.h"
#include "desktop/select_files_dialog.h"
#include "desktop/ui_texts.h"
#include "engine/backup_file.h"
#include "platform/ascii_case.h"
#include "platform/file_attributes.h"
#include "platform/folder_listing.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ulvex::desktop {

namespace {

// Both extensions are listed with separate calls to listFolder, and the results are merged before
// sorting.
constexpr const char* kArchiveMasks[] = {"*.QBU", "*.QBI"};

// Appends '/' only when it is missing, so "D:/bak" and "D:/bak/" both give "D:/bak/" and an
// archive name can be appended directly.
QString withTrailingSlash(QString folder)
{
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

// The archives of a folder, sorted as a listing sorts them.
std::vector<std::string> archivesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const char* mask : kArchiveMasks)
        for (const FolderEntry& entry : listFolder(folder, mask, ListingKind::Files))
            names.push_back(entry.name);
    // Compares ASCII-lowercased names first and breaks ties on the exact bytes, so "b.QBI",
    // "a.QBU" and "B.QBI" sort as "a.QBU", "B.QBI", "b.QBI", whichever mask found them.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = asciiLowerCase(a);
        const std::string lb = asciiLowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

// Formats as hh:mm:ss, where hours do not wrap and the width of 2 is only a minimum: 3725000 ms
// gives 3725 s, which becomes "01:02:05", and 100 hours gives "100:00:00".
QString elapsedText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QString("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

} // namespace

// The page owns the engine through engine_, and the selection dialog is parented to the page.
DiskRestorePage::DiskRestorePage(DesktopContext& context, QWidget* parent)
    : Page(context, parent), engine_(std::make_unique<TBackupFile>()), dialog_(new TdlgSelectFiles(context, this))
{
    chooseCaption_ = new QLabel(this);
    jobs_ = new QListWidget(this);
    jobs_->setObjectName("restoreJobs");
    pickCaption_ = new QLabel(this);
    archives_ = new QListWidget(this);
    archives_->setObjectName("restoreArchives");
    otherFile_ = new QPushButton(this);
    fileCaption_ = new QLabel(this);
    fileValue_ = new QLabel(this);
    fileValue_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleCaption_ = new QLabel(this);
    titleValue_ = new QLabel(this);
    startCaption_ = new QLabel(this);
    start_ = new QPushButton(this);
    start_->setObjectName("restoreStart");
    // Start stays disabled until an archive or another file has been chosen.
    start_->setEnabled(false);

    auto* lists = new QGridLayout;
    lists->addWidget(chooseCaption_, 0, 0);
    lists->addWidget(jobs_, 1, 0);
    lists->addWidget(pickCaption_, 0, 1);
    lists->addWidget(archives_, 1, 1);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);

    auto* chosen = new QGridLayout;
    chosen->addWidget(otherFile_, 0, 0, 1, 2, Qt::AlignLeft);
    chosen->addWidget(fileCaption_, 1, 0);
    chosen->addWidget(fileValue_, 1, 1);
    chosen->addWidget(titleCaption_, 2, 0);
    chosen->addWidget(titleValue_, 2, 1);
    chosen->addWidget(startCaption_, 3, 0);
    chosen->addWidget(start_, 3, 1, Qt::AlignLeft);
    chosen->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(chosen);

    // Row -1 comes from clearing or resetting the list. Job changes are ignored during a run so
    // the chosen archive cannot change under it.
    connect(jobs_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && !running_)
            chooseJob(row);
    });
    connect(archives_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            chooseArchive(row);
    });
    connect(otherFile_, &QPushButton::clicked, this, [this] { chooseOtherFile(); });
    connect(start_, &QPushButton::clicked, this, &DiskRestorePage::start);
    // Ticks once a second while a run is on, to refresh the elapsed time in the details panel.
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &DiskRestorePage::showElapsed);
}

DiskRestorePage::~DiskRestorePage() = default;

QString DiskRestorePage::title() const
{
    return text(ui::PageDiskRestore);
}

void DiskRestorePage::applyLanguage()
{
    chooseCaption_->setText(toQ(ui::fixed::ChooseBackup));
    pickCaption_->setText(toQ(ui::fixed::PickDate));
    otherFile_->setText(toQ(ui::fixed::OtherFile));
    fileCaption_->setText(toQ(ui::fixed::FileNameLabel));
    titleCaption_->setText(toQ(ui::fixed::TitleLabel));
    startCaption_->setText(toQ(ui::fixed::ClickStart));
    // This caption is a fixed text and does not follow the language texts.
    start_->setText("Start");
    dialog_->applyLanguage();
}

void DiskRestorePage::pageShown()
{
    // During a run the lists and labels are left as they are, so the archive being restored stays
    // shown.
    if (running_)
        return;
    start_->setEnabled(false);
    // Signals are blocked so that filling and resetting the list does not call chooseJob.
    jobs_->blockSignals(true);
    jobs_->clear();
    const Table& table = context().lists.diskJobs;
    // Table row 0 is skipped, so list row i shows table row i + 1, the same mapping chooseJob
    // uses. A row too short to hold the name column is shown with an empty name.
    for (size_t row = 1; row < table.size(); ++row)
        jobs_->addItem(toQ(table[row].size() > djName ? table[row][djName] : std::string()));
    jobs_->setCurrentRow(-1);
    jobs_->blockSignals(false);
    archives_->clear();
    // chooseJob may have hidden the archive list for an unavailable folder, so it is shown again
    // here.
    archives_->show();
    clearLabels();
}

void DiskRestorePage::clearLabels()
{
    fileValue_->clear();
    fileValue_->setToolTip({});
    titleValue_->clear();
}

QString DiskRestorePage::archivePath() const
{
    return fileValue_->text();
}

QString DiskRestorePage::archiveTitle() const
{
    return titleValue_->text();
}

void DiskRestorePage::chooseJob(int index)
{
    const Table& table = context().lists.diskJobs;
    // A negative index would wrap when cast to size_t, which is why the index < 0 test is needed
    // as well.
    const size_t row = static_cast<size_t>(index) + 1;
    if (index < 0 || row >= table.size())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    start_->setEnabled(false);
    // When called from outside the list, this selects the row with signals blocked so that
    // chooseJob is not entered a second time.
    if (jobs_->currentRow() != index) {
        jobs_->blockSignals(true);
        jobs_->setCurrentRow(index);
        jobs_->blockSignals(false);
    }
    // Cleared with signals blocked so that chooseArchive does not run for the emptied list.
    archives_->blockSignals(true);
    archives_->clear();
    archives_->blockSignals(false);
    clearLabels();
    const std::string folder = table[row].size() > djTarget ? table[row][djTarget] : std::string();
    // Stored even for an empty or missing folder, so that it appears in the warning and is where
    // the other-file dialog opens.
    archiveFolder_ = withTrailingSlash(toQ(folder));
    const bool available = !folder.empty() && folderExists(folder);
    archives_->setVisible(available);
    if (available) {
        for (const std::string& name : archivesIn(folder))
            archives_->addItem(toQ(name));
    }
    QGuiApplication::restoreOverrideCursor();
    // The warning comes after the override cursor is restored, so the message box does not show
    // the wait cursor.
    if (!available)
        context().messages.warning(toQ(ui::fixed::DiskNotAvailable) + "\n" + archiveFolder_);
}

void DiskRestorePage::chooseArchive(int row)
{
    QListWidgetItem* item = archives_->item(row);
    const int job = jobs_->currentRow();
    // A selected job is needed because the title is built from its name.
    if (!item || job < 0)
        return;
    if (archives_->currentRow() != row) {
        archives_->blockSignals(true);
        archives_->setCurrentRow(row);
        archives_->blockSignals(false);
    }
    const QString path = archiveFolder_ + item->text();
    fileValue_->setText(path);
    fileValue_->setToolTip(path);
    // The kind is read from the last letter of the path: "X.QBI" is incremental and "X.QBU" is
    // full, giving a title such as "Name (full text)".
    const bool incremental = path.endsWith('I', Qt::CaseInsensitive);
    titleValue_->setText(jobs_->item(job)->text() + " (" +
                         text(incremental ? ui::IncrementalArchive : ui::FullArchive) + ")");
    start_->setEnabled(!running_);
}

void DiskRestorePage::chooseOtherFile(const QString& path)
{
    // With no path given, a file dialog opens in the last job's folder. A cancelled dialog returns
    // an empty name and leaves the labels unchanged.
    const QString chosen =
        path.isEmpty() ? QFileDialog::getOpenFileName(this, toQ(ui::fixed::SelectFileTitle), archiveFolder_) : path;
    if (chosen.isEmpty())
        return;
    fileValue_->setText(chosen);
    fileValue_->setToolTip(chosen);
    // The title is cleared because a file chosen this way is not tied to a job.
    titleValue_->clear();
    start_->setEnabled(!running_);
}

bool DiskRestorePage::loadSelectDialog()
{
    const std::string archive = fromQ(archivePath());
    RestoreSelectionTree& tree = dialog_->tree();
    tree.clear();
    std::vector<std::string> fileList;
    std::string title;
    // Engine errors met while reading the archive are shown as error messages that include the
    // engine's code.
    engine_->OnError = [this](TBackupFile&, int code, const std::string& message) {
        context().messages.error(text(118) + " " + QString::number(code) + ": " + toQ(message));
    };
    engine_->ReadArchiveInfo(archive, &fileList, title);
    dialog_->setArchiveTitle(toQ(title));
    if (fileList.empty()) {
        dialog_->treeFilled();
        context().messages.information(text(ui::NoFilesInBackup));
        return false;
    }
    // Paths go into the tree only when the archive reports a non-empty title.
    if (!title.empty()) {
        int added = 0;
        for (const std::string& line : fileList) {
            // Each line's path is the text before its first tab. A line without a tab is taken
            // whole, because find returns npos and substr then keeps everything.
            tree.addPath(std::string_view(line).substr(0, line.find('\t')));
            // The status shows the count every 5000 paths, at 5000, 10000 and so on, and the final
            // count once after the loop.
            if (++added % 5000 == 0)
                context().window->setStatusText(StatusPane::Left,
                                                toQ(ui::fixed::ReadingFiles) + QString::number(added));
        }
        context().window->setStatusText(StatusPane::Left, toQ(ui::fixed::ReadingFiles) + QString::number(added));
    }
    dialog_->treeFilled();
    dialog_->tickAll();
    return true;
}

void DiskRestorePage::start()
{
    WindowState& state = context().state;
    // Does nothing during this page's run, while an immediate task, a run or a transfer is busy,
    // or when no archive path is shown.
    if (running_ || state.isBusy(Busy::Immediate) || state.runOrTransferBusy() || archivePath().isEmpty())
        return;
    context().window->saveSettings();
    start_->setEnabled(false);
    // Sets the shared continue flag that RunArchiveRestore later receives.
    state.continueFlag().store(true);
    context().window->lockPages(true);
    state.setBusy(Busy::DiskRestore, true);
    // Undoes the Start button, page lock and busy state on each early exit. A successful run
    // undoes them in endRun instead.
    const auto stop = [this, &state] {
        start_->setEnabled(true);
        context().window->lockPages(false);
        state.setBusy(Busy::DiskRestore, false);
    };
    if (!loadSelectDialog()) {
        stop();
        return;
    }
    // The dialog is modal: the wait pointer of the locked pages must not
    // cover it.
    context().window->lockPages(false);
    const int answer = dialog_->exec();
    if (answer != QDialog::Accepted) {
        stop();
        return;
    }
    // The pages are locked again for the run, and endRun unlocks them.
    context().window->lockPages(true);
    runRestore();
}

void DiskRestorePage::runRestore()
{
    WindowActions& window = *context().window;
    // running_ is set first, so job changes and Start are refused for the rest of the run.
    running_ = true;
    elapsed_.start();
    clock_.start();
    window.startReport();
    window.progressPanel().setAbortEnabled(true);
    window.progressPanel().setProgress(0);
    window.progressPanel().setResult({});
    window.setTrayRunning(true, text(ui::TrayRunning));
    DetailsPanel& details = window.detailsPanel();
    details.clear();
    details.set(Detail::Action, toQ(ui::fixed::ActionRestore));
    details.set(Detail::ToFrom, toQ(ui::fixed::KindDisk));
    details.set(Detail::Time, "00:00:00");
    details.set(Detail::TotalFiles, QString::number(dialog_->selectedFiles()));
    details.set(Detail::Mode, dialog_->methodText());
    const QString archive = archivePath();
    // Shows only the part after the last '/'. For a path without '/', lastIndexOf gives -1 and
    // mid(0) keeps the whole path.
    details.set(Detail::CurrentBackup, archive.mid(archive.lastIndexOf('/') + 1));
    window.setStatusText(StatusPane::Left, "Restoring... ");
    // Abort also stops the engine between its progress events (a long
    // stretch of files passed over raises none).
    abortConnection_ = connect(window.progressPanel().abortButton(), &QPushButton::clicked, this,
                               [this] { engine_->Cancel(); });

    // Shared and captured by the worker lambda, so the request lives as long as the run.
    auto request = std::make_shared<ArchiveRestoreRequest>();
    request->archivePath = fromQ(archive);
    request->titleText = fromQ(archiveTitle());
    request->method = dialog_->method();
    request->destination = dialog_->destination();

    // Connected before the worker starts and only for one emission, so endRun runs once for this
    // run.
    connect(&window.runWorker(), &RunWorker::finished, this, &DiskRestorePage::endRun,
            Qt::SingleShotConnection);
    window.runWorker().start([this, request](RunContext& run) {
        // Posts work to the window thread. The report, file detail, current file, status and
        // progress hooks only post and return no value.
        const auto onWindow = [&run](std::function<void()> f) { run.post(std::move(f)); };
        ArchiveRestoreHooks hooks;
        hooks.report = [this, onWindow](const std::string& line) {
            onWindow([this, line] {
                if (DesktopReport* r = context().window->report())
                    r->Add(line);
            });
        };
        hooks.fileDetail = [this, onWindow](const std::string& path) {
            onWindow([this, path] {
                if (DesktopReport* r = context().window->report(); r && r->FileDetails())
                    r->AddFileDetail(path);
            });
        };
        hooks.currentFile = [this, onWindow](const std::string& value) {
            onWindow([this, value] { context().window->detailsPanel().set(Detail::CurrentFile, toQ(value)); });
        };
        hooks.statusBar = [this, onWindow](const std::string& value) {
            onWindow([this, value] { context().window->setStatusText(StatusPane::Left, toQ(value)); });
        };
        hooks.progress = [this, onWindow](int percent) {
            onWindow([this, percent] { context().window->progressPanel().setProgress(percent); });
        };
        hooks.showError = [this, &run](const std::string& line) {
            run.askVoid([this, line] { context().messages.error(toQ(line)); });
        };
        // The question defaults to No. Yes maps to Yes, Cancel maps to Cancel, and any other
        // answer maps to No.
        hooks.askReplace = [this, &run](const std::string& question) {
            return run.ask<ReplaceAnswer>([this, question] {
                const Answer a = context().messages.show(
                    {MessageKind::Question, toQ(question), MessageButtons::YesNoCancel}, Answer::No);
                return a == Answer::Yes ? ReplaceAnswer::Yes
                                        : a == Answer::Cancel ? ReplaceAnswer::Cancel : ReplaceAnswer::No;
            });
        };
        hooks.askVolumeFolder = [this, &run](int volume, const std::string& fileName) {
            return run.ask<std::string>([this, volume, fileName] {
                // The chooser set by tests comes first. Silent mode answers with an empty folder,
                // which stops the restore, and otherwise a folder dialog opens in the archive's
                // folder.
                if (chooseVolumeFolder_)
                    return fromQ(chooseVolumeFolder_(volume, toQ(fileName)));
                if (context().state.silent)
                    return std::string();
                // The page is locked during the run: the window owns the chooser.
                return fromQ(QFileDialog::getExistingDirectory(
                    this->window(), toQ(ui::fixed::VolumeMissing) + toQ(fileName), archiveFolder_));
            });
        };
        const ArchiveRestoreResult result = RunArchiveRestore(*engine_, dialog_->tree(), *request, context().texts,
                                                              hooks, context().state.continueFlag());
        // The result is stored and shown on the window thread, and endRun later emits succeeded_.
        run.post([this, result] {
            succeeded_ = result.succeeded;
            context().window->progressPanel().setResult(toQ(result.resultLine));
            context().window->detailsPanel().set(Detail::Result, toQ(result.outcome));
        });
    });
}

void DiskRestorePage::endRun()
{
    WindowActions& window = *context().window;
    window.endReport();
    window.progressPanel().setAbortEnabled(false);
    // Drops the abort-to-Cancel link so an Abort click outside this run does not reach the engine.
    disconnect(abortConnection_);
    clock_.stop();
    // Called after the clock stops, so the details panel keeps the run's final elapsed time.
    showElapsed();
    window.setTrayRunning(false);
    window.lockPages(false);
    context().state.setBusy(Busy::DiskRestore, false);
    window.setStatusText(StatusPane::Left, {});
    running_ = false;
    // Start is enabled again only when an archive path is still shown.
    start_->setEnabled(!archivePath().isEmpty());
    emit restoreFinished(succeeded_);
}

void DiskRestorePage::showElapsed()
{
    context().window->detailsPanel().set(Detail::Time, elapsedText(elapsed_.elapsed()));
}

} // namespace ulvex::desktop
