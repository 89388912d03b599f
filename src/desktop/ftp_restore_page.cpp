/*
 * Leads an FTP restore through four user steps: choose a usable server slot and connect, choose a
 * job folder, choose a backup folder whose file list is fetched, then tick files in a selection
 * dialog and start. Connecting, listing and fetching run on task_ with the page's own client_.
 * Each is gated by Busy::FtpTransfer and task_->busy(), so one transfer runs at a time, and a
 * second callable updates the widgets from shared results. The restore runs on the window's run
 * worker with the same client and engine. jobFolder_, backupFolder_ and downloaded_ carry choices
 * from step to step.
 */
#include "desktop/ftp_restore_page.h"

#include "backup/desktop_report.h"
#include "backup/ftp_listings.h"
#include "backup/ftp_restore_run.h"
#include "backup/ftp_run_hooks.h"
#include "backup/ftp_slot_connect.h"
#include "desktop/background_task.h"
#include "desktop/details_panel.h"
#include "desktop/ftp_run_view.h"
#include "desktop/progress_panel.h"
#include "desktop/run_worker.h"
#include "desktop/select_files_dialog.h"
#include "desktop/ui_texts.h"
#include "engine/backup_file.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

namespace ulvex::desktop {

namespace {

// Codes of the code label after connecting.
constexpr int kNoSuchSlot = 1;
// Each code is a separate bit value. One code is shown per connect attempt, and 0 means connected
// and listed.
constexpr int kNoConnection = 2;
constexpr int kBaseDirMissing = 4;
constexpr int kNoFolderList = 8;

QStringList toList(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& name : names)
        list.append(toQ(name));
    return list;
}

} // namespace

FtpRestorePage::FtpRestorePage(DesktopContext& context, QWidget* parent)
    : Page(context, parent), engine_(std::make_unique<TBackupFile>())
{
    auto label = [this](const char* name = nullptr) {
        auto* l = new QLabel(this);
        if (name)
            l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    step1_ = label();
    servers_ = new QComboBox(this);
    servers_->setObjectName(QStringLiteral("ftpRestoreServers"));
    connect_ = new QPushButton(this);
    connect_->setObjectName(QStringLiteral("ftpRestoreConnect"));
    serverCaption_ = label();
    serverState_ = label("ftpRestoreServerState");
    step2_ = label();
    jobs_ = new QListWidget(this);
    jobs_->setObjectName(QStringLiteral("ftpRestoreJobs"));
    step3_ = label();
    backups_ = new QListWidget(this);
    backups_->setObjectName(QStringLiteral("ftpRestoreBackups"));
    step4_ = label();
    start_ = new QPushButton(this);
    start_->setObjectName(QStringLiteral("ftpRestoreStart"));
    backupCaption_ = label();
    backupName_ = label();
    backupFolderName_ = label();
    kind_ = label("ftpRestoreKind");
    filesCaption_ = label();
    files_ = label("ftpRestoreFiles");
    code_ = label("ftpRestoreCode");

    auto* layout = new QGridLayout(this);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(servers_, 1);
    serverRow->addWidget(connect_);
    layout->addWidget(step1_, 0, 0);
    layout->addLayout(serverRow, 1, 0);
    layout->addWidget(step2_, 2, 0);
    layout->addWidget(jobs_, 3, 0);
    layout->addWidget(step3_, 0, 1);
    layout->addWidget(backups_, 1, 1, 3, 1);
    auto* info = new QGridLayout;
    info->addWidget(serverCaption_, 0, 0);
    info->addWidget(serverState_, 0, 1);
    info->addWidget(backupCaption_, 1, 0);
    info->addWidget(backupName_, 1, 1);
    info->addWidget(backupFolderName_, 2, 1);
    info->addWidget(kind_, 3, 1);
    info->addWidget(filesCaption_, 4, 0);
    info->addWidget(files_, 4, 1);
    info->addWidget(step4_, 5, 0, 1, 2);
    info->addWidget(start_, 6, 0, 1, 2, Qt::AlignLeft);
    info->addWidget(code_, 7, 0, 1, 2);
    info->setRowStretch(8, 1);
    info->setColumnStretch(1, 1);
    layout->addLayout(info, 0, 2, 4, 1);
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(2, 3);
    layout->setRowStretch(3, 1);

    dialog_ = new TdlgSelectFiles(context, this);
    task_ = new BackgroundTask(this);
    client_.setReadTimeoutMs(kFtpReadTimeoutMs);
    client_.setConnectTimeoutMs(kFtpReadTimeoutMs);
    // The view hands its updates back to this page's thread as queued invokeMethod calls.
    FtpRunView view(context, [this](std::function<void()> f) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    });
    // client_ treats a false continue flag as the signal to stop.
    view.attach(client_, log_, [this] { return !this->context().state.continueFlag().load(); });

    // Connect is offered only when a server is chosen and no connection is open.
    connect(servers_, &QComboBox::currentIndexChanged, this,
            [this] { connect_->setEnabled(servers_->currentIndex() >= 0 && !connected()); });
    connect(connect_, &QPushButton::clicked, this, &FtpRestorePage::connectButton);
    connect(jobs_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { chooseJobFolder(jobs_->row(item)); });
    connect(backups_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseBackupFolder(backups_->row(item)); });
    connect(start_, &QPushButton::clicked, this, &FtpRestorePage::start);
    start_->setEnabled(false);
    connect_->setEnabled(false);
}

FtpRestorePage::~FtpRestorePage()
{
    delete task_;  // waits for work that uses the client
    // Handlers are cleared before the members are destroyed, so client_ keeps no callbacks into
    // this page.
    client_.events() = {};
}

QString FtpRestorePage::title() const
{
    return text(ui::PageFtpRestore);
}

void FtpRestorePage::applyLanguage()
{
    step1_->setText(text(ui::FtpSelectServer));
    step2_->setText(text(ui::FtpSelectBackup));
    step3_->setText(text(ui::FtpPickDate));
    step4_->setText(text(ui::FtpClickStart));
    serverCaption_->setText(text(ui::FtpServerLabel));
    backupCaption_->setText(text(ui::FtpBackupLabel));
    filesCaption_->setText(text(ui::FtpFilesLabel));
    start_->setText(text(ui::FtpStart));
    connect_->setText(toQ(connected() ? ui::fixed::Disconnect : ui::fixed::Connect));
    dialog_->applyLanguage();
}

void FtpRestorePage::pageShown()
{
    // The list is filled only on first show or when nothing is chosen, so a chosen server and its
    // lists survive page switches.
    if (servers_->count() == 0 || servers_->currentIndex() < 0)
        fillServers();
}

void FtpRestorePage::fillServers()
{
    servers_->clear();
    for (const FtpServerSlot& slot : context().settings.ftpServers)
        if (slot.canBeUsed)
            servers_->addItem(toQ(slot.name));
    clearLists();
    serverState_->clear();
    code_->clear();
    connect_->setEnabled(servers_->currentIndex() >= 0);
}

void FtpRestorePage::clearLists()
{
    jobs_->clear();
    backups_->clear();
    backupName_->clear();
    backupFolderName_->clear();
    kind_->clear();
    files_->clear();
    start_->setEnabled(false);
}

const FtpServerSlot* FtpRestorePage::chosenSlot() const
{
    // The slot is found by its shown name. The first slot with that name is returned, or nullptr
    // when settings no longer hold one.
    const std::string name = fromQ(servers_->currentText());
    for (const FtpServerSlot& slot : context().settings.ftpServers)
        if (slot.name == name)
            return &slot;
    return nullptr;
}

void FtpRestorePage::setTransferBusy(bool on)
{
    // The busy flag and the page lock are always set and cleared together.
    context().state.setBusy(Busy::FtpTransfer, on);
    context().window->lockPages(on);
}

bool FtpRestorePage::refuseWhileRunning()
{
    // Only an FTP backup run is reported here; callers check the other busy states themselves.
    if (!context().state.isBusy(Busy::FtpRun))
        return false;
    context().messages.information(toQ(ui::fixed::FtpRunInProgress));
    return true;
}

void FtpRestorePage::connectButton()
{
    if (servers_->currentIndex() < 0 || refuseWhileRunning())
        return;
    // While a transfer or background task is busy, the click does nothing and shows no message.
    if (context().state.isBusy(Busy::FtpTransfer) || task_->busy())
        return;
    clearLists();
    serverState_->clear();
    code_->clear();
    // With a connection open, the button acts as Disconnect. The lists are already cleared, the
    // client closes and the button goes back to Connect.
    if (connected()) {
        client_.disconnect();
        connect_->setText(toQ(ui::fixed::Connect));
        context().state.setFtpConnected(false);
        return;
    }
    // Busy is set before the slot lookup, so the missing-slot path clears it again.
    setTransferBusy(true);
    const FtpServerSlot* slot = chosenSlot();
    const QString name = servers_->currentText();
    if (!slot) {
        code_->setText(toQ(ui::fixed::CodeLabel) + QString::number(kNoSuchSlot));
        setTransferBusy(false);
        return;
    }
    serverState_->setText(name + toQ(ui::fixed::ServerConnecting));
    // The connected state is set for the attempt and recomputed from connected() when it ends.
    context().state.setFtpConnected(true);
    struct Outcome {
        SlotConnectStage stage = SlotConnectStage::NoConnection;
        bool listed = false;
        std::vector<std::string> folders;
    };
    // The work callable fills stage, listed and folders, and the completion callable reads them.
    auto outcome = std::make_shared<Outcome>();
    task_->start(
        [this, chosen = *slot, outcome] {
            outcome->stage = ConnectToSlot(client_, chosen).stage;
            // Folders are listed only after a full connect.
            if (outcome->stage == SlotConnectStage::Connected)
                outcome->listed = ListFolders(client_, "", outcome->folders);
        },
        [this, outcome, name, baseDir = toQ(slot->baseDir)] {
            int code = 0;
            switch (outcome->stage) {
            case SlotConnectStage::Connected:
                serverState_->setText(name + toQ(ui::fixed::ServerConnected));
                // A connection whose listing failed still shows as connected, with code
                // kNoFolderList and possibly an empty job list.
                if (!outcome->listed)
                    code = kNoFolderList;
                jobs_->addItems(toList(outcome->folders));
                break;
            case SlotConnectStage::BaseDirRefused:
                serverState_->setText(toQ(ui::fixed::BaseDirPrefix) + baseDir + toQ(ui::fixed::NotFoundSuffix));
                code = kBaseDirMissing;
                break;
            case SlotConnectStage::BadPort:
            case SlotConnectStage::NoConnection:
                serverState_->setText(toQ(ui::fixed::ProblemConnecting));
                code = kNoConnection;
                break;
            }
            // After a failed stage the client is closed. connected() then sets the button text and
            // the shared FTP-connected state.
            if (!connected())
                client_.disconnect();
            connect_->setText(toQ(connected() ? ui::fixed::Disconnect : ui::fixed::Connect));
            context().state.setFtpConnected(connected());
            code_->setText(toQ(ui::fixed::CodeLabel) + QString::number(code));
            setTransferBusy(false);
        });
}

void FtpRestorePage::chooseJobFolder(int row)
{
    if (refuseWhileRunning())
        return;
    // Job folders load only when connected and idle; an out-of-range row is ignored.
    if (context().state.isBusy(Busy::FtpTransfer) || task_->busy() || !connected() || row < 0 ||
        row >= jobs_->count())
        return;
    start_->setEnabled(false);
    backups_->clear();
    // jobFolder_ is kept for the backup-folder step and for the restore request.
    jobFolder_ = jobs_->item(row)->text();
    backupName_->setText(jobFolder_);
    backupFolderName_->clear();
    kind_->clear();
    files_->clear();
    setTransferBusy(true);
    auto folders = std::make_shared<std::vector<std::string>>();
    task_->start(
        [this, folders, job = fromQ(jobFolder_)] {
            // The job name must pass IsSafeRemoteName before the client enters it; otherwise the
            // backup list stays empty. After a successful listing the client returns to the parent
            // folder, so the next job folder is entered from the same place.
            if (IsSafeRemoteName(job) && client_.changeDir(job)) {
                if (ListFolders(client_, "", *folders))
                    client_.changeDirUp();
            }
        },
        [this, folders] {
            backups_->addItems(toList(*folders));
            setTransferBusy(false);
        });
}

void FtpRestorePage::chooseBackupFolder(int row)
{
    if (context().state.isBusy(Busy::FtpTransfer) || task_->busy() || !connected() || row < 0 ||
        row >= backups_->count())
        return;
    backupFolder_ = backups_->item(row)->text();
    backupFolderName_->setText(backupFolder_);
    if (backupFolder_.startsWith(QLatin1Char('F')))
        kind_->setText(toQ(ui::fixed::FullBackupKind));
    else if (backupFolder_.startsWith(QLatin1Char('I')))
        kind_->setText(toQ(ui::fixed::IncrementalBackupKind));
    else
        kind_->clear();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setTransferBusy(true);
    // The fetch starts from a copy of downloaded_. The completion puts the result back into
    // downloaded_ even when the fetch reports failure.
    auto list = std::make_shared<FtpFileList>(downloaded_);
    auto ok = std::make_shared<bool>(false);
    task_->start(
        [this, list, ok, job = fromQ(jobFolder_), backup = fromQ(backupFolder_)] {
            *ok = FetchFtpBackupFileList(client_, job, backup, context().names.tempFolder, *list);
        },
        [this, list, ok] {
            // This step shows 0 on success and 1 on failure, not one of the connect codes.
            code_->setText(*ok ? QStringLiteral("0") : QStringLiteral("1"));
            downloaded_ = *list;
            int saved = 0;
            // Only active records count, and Start is offered when at least one exists. For
            // example, 5 records with 3 active shows 3.
            for (const FtpFileRecord& record : downloaded_.records)
                saved += record.active ? 1 : 0;
            files_->setText(QString::number(saved));
            start_->setEnabled(saved > 0);
            setTransferBusy(false);
            // Each fetch restores the wait cursor it set before starting.
            QGuiApplication::restoreOverrideCursor();
        });
}

void FtpRestorePage::start()
{
    WindowState& state = context().state;
    // Refused during an immediate job or a transfer, or when not connected.
    if (state.isBusy(Busy::Immediate) || state.isBusy(Busy::FtpTransfer) || !connected())
        return;
    context().window->saveSettings();
    start_->setEnabled(false);
    RestoreSelectionTree& tree = dialog_->tree();
    // The tree is rebuilt from the active records each time and fully ticked, so the dialog opens
    // with every saved file chosen.
    tree.clear();
    for (const FtpFileRecord& record : downloaded_.records)
        if (record.active)
            tree.addPath(record.fqfn);
    dialog_->treeFilled();
    dialog_->setArchiveTitle(text(ui::RestoreFrom) + QStringLiteral(": ") + jobFolder_);
    dialog_->tickAll();
    // On cancel, Start is enabled again and nothing runs.
    if (dialog_->exec() != QDialog::Accepted) {
        start_->setEnabled(true);
        return;
    }
    runRestore();
}

void FtpRestorePage::runRestore()
{
    DesktopContext& c = context();
    WindowActions& window = *c.window;
    // Everything the worker needs goes into one request that is shared with the worker lambda.
    auto request = std::make_shared<FtpRestoreRequest>();
    request->jobFolder = fromQ(jobFolder_);
    request->backupFolder = fromQ(backupFolder_);
    request->workFolder = c.names.tempFolder;
    request->list = downloaded_;
    request->filesInList = dialog_->totalFiles();
    request->method = dialog_->method();
    request->destination = dialog_->destination();
    const RestoreSelectionTree& tree = dialog_->tree();
    // Only ticked file nodes are sent, in tree order and by their stored paths; folder nodes are
    // skipped.
    for (RestoreSelectionTree::NodeId node : tree.treeOrder())
        if (tree.isFile(node) && tree.state(node) == CheckState::Ticked)
            request->chosenPaths.push_back(tree.storedPath(node));

    DetailsPanel& details = window.detailsPanel();
    details.clear();
    details.set(Detail::Action, toQ(ui::fixed::ActionRestore));
    details.set(Detail::ToFrom, servers_->currentText());
    details.set(Detail::TotalFiles, QString::number(dialog_->selectedFiles()));
    details.set(Detail::Time, QStringLiteral("00:00:00"));
    details.set(Detail::Mode, dialog_->methodText());
    details.set(Detail::CurrentBackup, jobFolder_ + QStringLiteral(", ") + kind_->text());
    window.progressPanel().setProgress(0);
    window.progressPanel().setAbortEnabled(true);
    c.state.continueFlag().store(true);
    setTransferBusy(true);
    window.setTrayRunning(true, text(ui::TrayRunning));
    // As on the backup page, a report is opened here only when none is open, and only then ended
    // by this restore.
    const bool ownReport = window.report() == nullptr;
    if (ownReport)
        window.startReport();
    window.report()->ResetFileDetails();
    window.report()->Add(c.texts.text(ui::FtpRestoreReportHeading) + " " + fromQ(serverState_->text()));
    window.report()->Add(c.texts.text(ui::RestoreSource) + " " + request->jobFolder);
    window.report()->Add(c.texts.text(ui::RestoreMethod) + " " + fromQ(dialog_->methodText()));

    // SingleShotConnection makes this handler run for this restore only. After any restore the
    // page counts as disconnected: the worker closes client_, and this handler clears both lists
    // and resets the button.
    connect(&window.runWorker(), &RunWorker::finished, this, [this, ownReport] {
        WindowActions& w = *context().window;
        connect_->setText(toQ(ui::fixed::Connect));
        context().state.setFtpConnected(false);
        jobs_->clear();
        backups_->clear();
        if (ownReport)
            w.endReport();
        w.progressPanel().setAbortEnabled(false);
        w.setTrayRunning(false);
        context().state.continueFlag().store(true);
        setTransferBusy(false);
        emit restoreFinished();
    }, Qt::SingleShotConnection);
    window.runWorker().start([this, request](RunContext& run) {
        FtpRunView view(context(), run);
        FtpRestoreHooks hooks;
        hooks.display = view.display();
        hooks.report = view.report();
        hooks.shouldContinue = [&run] { return run.shouldContinue(); };
        // The replace question goes through run.ask. Yes maps to ReplaceAnswer::Yes, Cancel to
        // Cancel, and any other answer to No.
        hooks.askReplace = [this, &run](const std::string& question) {
            return run.ask<ReplaceAnswer>([this, question] {
                const Answer a = context().messages.show(
                    {MessageKind::Question, toQ(question), MessageButtons::YesNoCancel}, Answer::No);
                return a == Answer::Yes ? ReplaceAnswer::Yes
                                        : a == Answer::Cancel ? ReplaceAnswer::Cancel : ReplaceAnswer::No;
            });
        };
        // In-use warnings are posted without waiting for a reply.
        hooks.showInUse = [this, &run](const std::string& message) {
            run.post([this, message] { context().messages.warning(toQ(message)); });
        };
        const FtpRestoreResult result = RunFtpRestore(
            *engine_, client_, *request, RunTexts(context().texts),
            hooks);
        // client_ is closed after every restore, matching the disconnected state the finished
        // handler shows.
        client_.disconnect();
        // The result line reaches the progress panel through run.post, not by setting it from the
        // worker.
        run.post([this, result] { context().window->progressPanel().setResult(toQ(result.resultLine)); });
    });
}

void FtpRestorePage::waitIdle()
{
    // Lets callers wait until a pending connect, listing or fetch on client_ has ended.
    task_->waitDone();
}

} // namespace ulvex::desktop
