/*
 * Builds and runs the main window: a page bar over a stack of pages beside a details panel, a
 * progress panel, a toolbar with a service indicator, a three-pane status bar and a tray icon.
 * After building these, the constructor calls startUp, which loads the data folder, job lists,
 * settings, languages and service in a fixed order. The first showEvent finishes start-up by
 * reading the command line, starting the timers and saving once. Automatic runs go from the
 * scheduler or the command line through armRun, a one-shot run timer and a RunSequence stepped by
 * a third timer. Closing goes through runClosingSequence before the close is accepted.
 */
#include "desktop/main_window.h"

#include "backup/legacy_files.h"
#include "backup/update_check.h"
#include "common/language.h"
#include "desktop/details_panel.h"
#include "desktop/disk_backup_page.h"
#include "desktop/disk_restore_page.h"
#include "desktop/ftp_backup_page.h"
#include "desktop/ftp_settings_tab.h"
#include "desktop/ftp_restore_page.h"
#include "desktop/help_screen.h"
#include "desktop/immediate_backup_page.h"
#include "desktop/immediate_restore_page.h"
#include "desktop/job_grid.h"
#include "desktop/misc_settings_tab.h"
#include "desktop/notes_page.h"
#include "desktop/progress_panel.h"
#include "desktop/reports_page.h"
#include "desktop/reports_settings_tab.h"
#include "desktop/run_worker.h"
#include "desktop/scheduler_settings_tab.h"
#include "desktop/service_control.h"
#include "desktop/service_settings_tab.h"
#include "desktop/service_status_display.h"
#include "desktop/settings_page.h"
#include "desktop/tray_icon.h"
#include "desktop/ui_texts.h"
#include "platform/program_folder.h"
#include "platform/shutdown.h"
#include "platform/system_info.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMetaMethod>
#include <QUrl>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QStackedWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <chrono>

namespace ulvex::desktop {

namespace {

// How long closing waits for a run of this program to end by itself; kCloseAbortWaitMs below is
// how long the worker gets after an abort.
constexpr int kCloseWaitMs = 30000;
constexpr int kCloseAbortWaitMs = 60000;
constexpr QSize kMinimumWindowSize(800, 560);
constexpr QSize kStartWindowSize(1024, 700);

// The desktop theme's icon is preferred; when the theme has no icon of that name, the program's
// own SVG from the resources is used.
QIcon ToolIcon(const char* themeName, const char* ownName)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(ownName))));
}

std::tm LocalNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so the result does not depend on the shared
    // buffer that localtime uses.
    localtime_r(&t, &local);
    return local;
}

// Colour of the service indicator by state.
QString IndicatorColour(int state)
{
    switch (state) {
    case kServiceRunning: return QStringLiteral("#2ecc71");
    case kServiceStopped: return QStringLiteral("#e74c3c");
    case kQueryFailed: return QStringLiteral("#7f8c8d");
    // Any state other than these three is drawn in light grey.
    default: return QStringLiteral("#bdc3c7");
    }
}

} // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options))
{
    context_.window = this;
    context_.messages.setParent(this);
    if (options_.answerer)
        context_.messages.setAnswerer(options_.answerer);
    // Known before anything can ask: a command-line run never waits on a box.
    switches_ = ParseArguments(options_.arguments);
    context_.state.silent = switches_.silent;
    context_.messages.setSilent(switches_.silent);
    // Message lines go into the report only while one is open; with no report open, they are
    // dropped.
    context_.messages.setReportSink([this](const QString& line) {
        if (report_)
            report_->Add(fromQ(line));
    });

    setWindowTitle(toQ(ui::fixed::ApplicationTitle));
    setWindowIcon(QIcon(QStringLiteral(":/icons/ulvexbackup.svg")));
    // The worker shares the window state's continue flag, which abortRun in the closing sequence
    // acts on.
    worker_ = std::make_unique<RunWorker>(context_.state.continueFlag(), this);
    service_ = new ServiceControl(context_, this);
    // The pages are built before the toolbar, and buildToolbar connects to service_, so service_
    // must be created first, as it is on the line above.
    buildPages(*service_);
    buildToolbar();
    buildStatusBar();
    tray_ = new TrayIcon(this);
    connect(tray_, &TrayIcon::openRequested, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
    connect(tray_, &TrayIcon::exitRequested, this, &MainWindow::requestClose);
    attachHelpScreen(*this);

    // The scheduler timer repeats; the run timer and the sequence timer fire once each time they
    // are started.
    schedulerTimer_.setSingleShot(false);
    connect(&schedulerTimer_, &QTimer::timeout, this, &MainWindow::onSchedulerTimer);
    runTimer_.setSingleShot(true);
    connect(&runTimer_, &QTimer::timeout, this, &MainWindow::onRunTimer);
    sequenceTimer_.setSingleShot(true);
    connect(&sequenceTimer_, &QTimer::timeout, this, &MainWindow::stepSequence);

    // startUp runs last because it fills the pages, grids and tray that are built above.
    startUp();
}

MainWindow::~MainWindow()
{
    // The service control is told to shut down here as well as in the closing sequence, so this
    // also happens when the window is destroyed without a close event.
    service_->shutDown();
}

// ---------------------------------------------------------------------------
// Building the window

void MainWindow::buildPages(ServiceControl& service)
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    // The page bar spans the whole width above the pages and the details
    // panel, so the captions of every page fit at 1024 pixels in each language.
    pageBar_ = new QTabBar(central);
    pageBar_->setObjectName(QStringLiteral("pages"));
    pageBar_->setDocumentMode(true);
    pageBar_->setExpanding(false);
    pageBar_->setDrawBase(true);
    pageBar_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 5px 8px; }"));
    layout->addWidget(pageBar_);
    splitter_ = new QSplitter(Qt::Horizontal, central);
    pageStack_ = new QStackedWidget(splitter_);

    auto* diskBackup = new DiskBackupPage(context_, pageStack_);
    if (options_.clock)
        diskBackup->setClock(options_.clock);
    // The two automatic disk steps start the page's run with bmAll or with bmIncremental.
    setRunStep(RunStep::FullDisk, [diskBackup] { diskBackup->startAutomatic(bmAll); });
    setRunStep(RunStep::IncrDisk, [diskBackup] { diskBackup->startAutomatic(bmIncremental); });
    // pageList_ is indexed by PageId, and the same indices are used for the page bar and the page
    // stack below.
    pageList_[static_cast<int>(PageId::DiskBackup)] = diskBackup;
    pageList_[static_cast<int>(PageId::DiskRestore)] = new DiskRestorePage(context_, pageStack_);
    pageList_[static_cast<int>(PageId::FtpBackup)] = new FtpBackupPage(context_, pageStack_);
    pageList_[static_cast<int>(PageId::FtpRestore)] = new FtpRestorePage(context_, pageStack_);
    // The immediate backup page gets two callbacks: one tells whether the immediate restore page
    // is the page shown, and one gives the window's current time.
    immediatePage_ = new ImmediateBackupPage(
        context_, [this] { return currentPage() == PageId::ImmediateRestore; },
        [this] { return now(); }, pageStack_);
    pageList_[static_cast<int>(PageId::ImmediateBackup)] = immediatePage_;
    pageList_[static_cast<int>(PageId::ImmediateRestore)] =
        new ImmediateRestorePage(context_, pageStack_);
    reportsPage_ = new ReportsPage(context_, pageStack_);
    pageList_[static_cast<int>(PageId::Reports)] = reportsPage_;
    notesPage_ = new NotesPage(context_, pageStack_);
    pageList_[static_cast<int>(PageId::Notes)] = notesPage_;
    settingsPage_ = new SettingsPage(context_, service, pageStack_);
    pageList_[static_cast<int>(PageId::Settings)] = settingsPage_;
    // Tabs and stack widgets are added in pageList_ order, so index i in the bar, in the stack and
    // in pageList_ always means the same page. The tab captions stay empty until applyLanguage
    // sets them.
    for (Page* p : pageList_) {
        pageBar_->addTab(QString());
        pageStack_->addWidget(p);
    }
    // The settings tab starts hidden; showPage shows it only while the settings page is the page
    // being shown.
    pageBar_->setTabVisible(static_cast<int>(PageId::Settings), false);
    connect(pageBar_, &QTabBar::currentChanged, this, &MainWindow::onPageTabChanged);

    details_ = new DetailsPanel(context_, splitter_);
    splitter_->addWidget(pageStack_);
    splitter_->addWidget(details_);
    // Only the page stack takes extra width when the window grows, and only the page stack is kept
    // from collapsing; the details panel can still be collapsed.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setCollapsible(0, false);
    layout->addWidget(splitter_, 1);

    progress_ = new ProgressPanel(context_, central);
    layout->addWidget(progress_);
    setCentralWidget(central);

    // This static_cast relies on the FtpBackup slot holding the FtpBackupPage created above.
    auto* ftpBackup = static_cast<FtpBackupPage*>(pageList_[static_cast<int>(PageId::FtpBackup)]);
    // startRun(true) is the full FTP run, and startRun(false) is the incremental one.
    setRunStep(RunStep::FullFtp, [ftpBackup] { ftpBackup->startRun(true); });
    setRunStep(RunStep::IncrFtp, [ftpBackup] { ftpBackup->startRun(false); });

    connect(settingsPage_->miscTab(), &MiscSettingsTab::languageChosen, this,
            &MainWindow::chooseLanguage);
    connect(settingsPage_->serviceTab(), &ServiceSettingsTab::uninstallRequested, this,
            &MainWindow::uninstallService);
    connect(settingsPage_->reportsTab(), &ReportsSettingsTab::statusText, this,
            [this](const QString& text) { setStatusText(StatusPane::Left, text); });
}

void MainWindow::buildToolbar()
{
    auto* bar = addToolBar(QString());
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(28, 28));
    closeAction_ = bar->addAction(ToolIcon("application-exit", "close"), QString(), this,
                                  &MainWindow::requestClose);
    bar->addSeparator();
    // This button's text, hint and icon switch between start and stop in showServiceIndicator.
    serviceAction_ = bar->addAction(ToolIcon("media-playback-start", "service-start"), QString(),
                                    this, [this] { service_->startStop(); });
    optionsAction_ = bar->addAction(ToolIcon("preferences-system", "options"), QString(), this,
                                    &MainWindow::showOptions);
    detailsAction_ = bar->addAction(ToolIcon("view-list-details", "details"), QString());
    detailsAction_->setCheckable(true);
    // Toggling the button both shows or hides the panel and records the choice in the settings, so
    // the choice is saved.
    connect(detailsAction_, &QAction::toggled, this, [this](bool on) {
        setDetailsVisible(on);
        context_.settings.detailsVisible = on;
    });
    helpAction_ = bar->addAction(ToolIcon("help-contents", "help"), QString(), this,
                                 &MainWindow::showHelp);
    updateAction_ = bar->addAction(ToolIcon("system-software-update", "update"), QString(), this,
                                   &MainWindow::checkForUpdate);
    infoAction_ = bar->addAction(ToolIcon("help-about", "info"), QString(), this,
                                 &MainWindow::showInfo);
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    serviceIndicator_ = new QLabel(bar);
    serviceIndicator_->setObjectName(QStringLiteral("serviceIndicator"));
    serviceIndicator_->setFixedSize(18, 18);
    bar->addWidget(serviceIndicator_);
    auto* margin = new QWidget(bar);
    margin->setFixedWidth(8);
    bar->addWidget(margin);
    // Until the service reports a state, the indicator is drawn as kQueryFailed, which uses the
    // not-installed hint.
    showServiceIndicator(kQueryFailed);

    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    f1->setContext(Qt::ApplicationShortcut);  // F1 in every window of the program
    // F1 triggers the help action, so it does exactly what the Help button does.
    connect(f1, &QShortcut::activated, helpAction_, &QAction::trigger);
    connect(service_, &ServiceControl::stateShown, this, &MainWindow::showServiceIndicator);
    connect(service_, &ServiceControl::statusPolled, this, &MainWindow::showLiveStatus);
}

void MainWindow::buildStatusBar()
{
    // The left pane takes the spare width; the middle and runs panes are permanent widgets at the
    // right end. The order of statusPanes_ must match the StatusPane values that setStatusText
    // uses as indices.
    for (auto& pane : statusPanes_) {
        pane = new QLabel(this);
        pane->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    statusPanes_[0]->setObjectName(QStringLiteral("statusLeft"));
    statusPanes_[1]->setObjectName(QStringLiteral("statusMiddle"));
    statusPanes_[2]->setObjectName(QStringLiteral("statusRuns"));
    statusBar()->addWidget(statusPanes_[0], 1);
    statusBar()->addPermanentWidget(statusPanes_[1]);
    statusBar()->addPermanentWidget(statusPanes_[2]);
}

// ---------------------------------------------------------------------------
// Start-up

void MainWindow::startUp()
{
    // 1. Settings-changed notice hidden, service control object made.
    context_.state.setSettingsChanged(false);
    // 2. Data folder and file names; 3. files of older installations.
    setUpDataFolder();
    MigrateLegacyFiles(context_.names);
    // 4. Details "-", nothing busy.
    details_->clear();
    // 5. Job lists and their column widths; 7. notes and ignore list.
    std::string error;
    // A failed list load is reported, but start-up goes on, and the pages are still told that the
    // lists are loaded.
    if (!LoadJobLists(context_.names, context_.lists, &error))
        context_.messages.error(toQ(error));
    for (Page* p : pageList_)
        p->listsLoaded();
    // Widths are read after listsLoaded, so each grid's model already has its columns when
    // loadColumnWidths sizes stored_ to the column count.
    for (JobGrid* grid : findChildren<JobGrid*>())
        grid->loadColumnWidths();
    notesPage_->loadNotes();
    // 6. The language table; the window's size at start is its least size.
    resize(kStartWindowSize);
    setMinimumSize(kMinimumWindowSize);
    // 8. The settings file.
    loadSettings();
    // 9. Languages and their texts.
    fillLanguageList();
    applyLanguage();
    // 10. The service: install on a first start or when asked, then watch it.
    if (options_.serviceControl && !context_.state.closing) {
        // With serviceControl off, or with closing already set by a data folder failure,
        // startedOk_ is not touched here; main ends with code 1 when it is false.
        startedOk_ = service_->startUp(context_.firstStart, context_.settings.installService);
        if (startedOk_ && context_.state.serviceInstalled())
            service_->showServiceState();
    }
    // 11. The internet-access choice is applied with the settings page (8).
    // 12. The tray icon exists; the immediate backup's monitors.
    immediatePage_->createMonitors();
    // The tray menu texts are set here and set again in applyLanguage.
    tray_->setMenuTexts(context_.text(ui::TrayOpen), context_.text(ui::TrayExit));
}

void MainWindow::setUpDataFolder()
{
    const int failed = InitFileNames(context_.names, programFilePath());
    const QString lineBreak = QStringLiteral("\n\r");
    // Only one error box is shown: a data folder failure is reported in preference to a temp
    // folder failure.
    if (failed & kDataFolderFailed)
        context_.messages.error(toQ(ui::fixed::CouldNotCreate) + lineBreak +
                                toQ(context_.names.dataFolder));
    else if (failed & kTempFolderFailed)
        context_.messages.error(toQ(ui::fixed::CouldNotCreate) + lineBreak +
                                toQ(context_.names.tempFolder));
    // Any failure bit, including bits other than these two, marks the window as closing, and
    // startUp then skips the service.
    if (failed != 0)
        context_.state.closing = true;
    // Language files are installed whenever the data folder exists, even when only the temp folder
    // failed.
    if (!(failed & kDataFolderFailed))
        installLanguageFiles(programFolder(), context_.names.dataFolder);
}

void MainWindow::loadSettings()
{
    DesktopSettingsLoad loaded = LoadDesktopSettings(context_.names);
    // A failed load is reported, but the settings it returned are still used.
    if (!loaded.ok)
        context_.messages.error(toQ(loaded.error));
    context_.settings = std::move(loaded.settings);
    context_.firstStart = loaded.firstStart;
    if (!context_.settings.reportFolder.empty())
        QDir().mkpath(toQ(context_.settings.reportFolder));
    // The settings page fills its tabs from context_.settings, so this must come after the
    // assignment above.
    settingsPage_->loadSettings();
    // On a first start the details panel shows (and is saved as shown).
    const bool details = context_.firstStart || context_.settings.detailsVisible;
    setDetailsVisible(details);
    context_.settings.detailsVisible = details;
}

void MainWindow::fillLanguageList()
{
    QStringList names;
    for (const std::string& name : languageNames(context_.names.languageFile))
        names.append(toQ(name));
    QString current = toQ(context_.settings.language);
    // An empty stored language falls back to kDefaultLanguage.
    if (current.isEmpty())
        current = toQ(kDefaultLanguage);
    context_.texts.setCurrentLanguage(fromQ(current));
    settingsPage_->miscTab()->setLanguages(names, current);
}

void MainWindow::applyLanguage()
{
    const bool loaded = context_.texts.LoadLanguage(context_.names.languageFile,
                                                    kHighestLanguageText, context_.names.helpFile);
    // When the language file cannot be loaded, the language choice list is emptied.
    if (!loaded) {
        settingsPage_->miscTab()->setLanguages({}, QString());
    }
    // The settings take the texts' current language, so the language saved is the one the texts
    // actually use.
    context_.settings.language = context_.texts.currentLanguage();
    ApplyColumnTitles(context_.lists, context_.texts.texts());
    // Each page's title is read after its applyLanguage, so the tab caption is in the new
    // language.
    for (int i = 0; i < kPageCount; ++i) {
        pageList_[i]->applyLanguage();
        pageBar_->setTabText(i, pageList_[i]->title());
    }
    progress_->applyLanguage();
    details_->applyLanguage();
    closeAction_->setText(context_.text(ui::ToolClose));
    closeAction_->setToolTip(context_.text(ui::HintClose));
    optionsAction_->setText(context_.text(ui::ToolOptions));
    optionsAction_->setToolTip(context_.text(ui::HintOptions) + QStringLiteral("..."));
    detailsAction_->setText(context_.text(ui::ToolDetails));
    detailsAction_->setToolTip(context_.text(ui::HintDetails));
    helpAction_->setText(context_.text(ui::ToolHelp));
    helpAction_->setToolTip(context_.text(ui::HintHelp));
    updateAction_->setText(context_.text(ui::ToolUpdate));
    updateAction_->setToolTip(context_.text(ui::HintUpdate));
    infoAction_->setText(context_.text(ui::ToolInfo));
    infoAction_->setToolTip(context_.text(ui::HintInfo));
    // The indicator is redrawn for the last known state so that its hint and the service button's
    // texts change language as well.
    showServiceIndicator(service_->lastState());
    tray_->setMenuTexts(context_.text(ui::TrayOpen), context_.text(ui::TrayExit));
}

void MainWindow::chooseLanguage(const QString& name)
{
    context_.texts.setCurrentLanguage(fromQ(name));
    applyLanguage();
    // Day names in the schedule follow the language; codes are recomputed.
    TranslateScheduleDays(context_.lists.schedule, context_.texts.texts());
    settingsPage_->schedulerTab()->calcSchedule();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // firstShow runs only on the first show; later shows, for example from the tray, do nothing
    // more here.
    if (!shownOnce_) {
        shownOnce_ = true;
        firstShow();
    }
}

void MainWindow::firstShow()
{
    // 2. Day names of either shipped language become the current one's.
    TranslateScheduleDays(context_.lists.schedule, context_.texts.texts());
    settingsPage_->schedulerTab()->calcSchedule();
    // 3. Caption, page buttons, the last report.
    setWindowTitle(toQ(ui::fixed::ApplicationTitle));
    // The start page gets its pageShown call here, because showPage returns early for the page
    // that is already current.
    pageList_[shownPage_]->pageShown();
    reportsPage_->loadLatest(toQ(context_.settings.reportFolder));
    // 4. The command line.
    context_.state.closeAfterRun = switches_.closeAfterRun;
    if (switches_.anyRun() || switches_.flags.shutDown)
        setStatusText(StatusPane::Runs, CommandLineStatusText(switches_));
    // Runs from the command line are armed in the same way as scheduled runs.
    if (switches_.anyRun())
        armRun(switches_.flags);
    // 5. The pages' hooks; the immediate backup's timer unless the service
    //    does that work or the program ends after its runs; the scheduler:
    //    first tick after a second, then every three.
    for (Page* p : pageList_)
        p->windowShown();
    if (!context_.state.serviceLink() && !switches_.closeAfterRun)
        immediatePage_->startTimer();
    schedulerTimer_.start(kSchedulerFirstTickMs);
    // 6. Everything saved once; the settings count as loaded and unchanged.
    saveSettings();
    // settingsLoaded is set only after the first save, and runClosingSequence saves only once it
    // is true.
    context_.state.settingsLoaded = true;
    context_.state.setSettingsChanged(false);
}

// ---------------------------------------------------------------------------
// Pages

PageId MainWindow::currentPage() const
{
    return static_cast<PageId>(shownPage_);
}

Page* MainWindow::page(PageId id) const
{
    return pageList_[static_cast<int>(id)];
}

bool MainWindow::showPage(PageId id)
{
    const int index = static_cast<int>(id);
    // The page already shown returns true at once, with no checks and no pageShown call.
    if (index == shownPage_)
        return true;
    // While a run or transfer is busy, the page does not change and false is returned, with no
    // message.
    if (context_.state.runOrTransferBusy())
        return false;
    if (context_.state.ftpConnected()) {
        context_.messages.warning(toQ(ui::fixed::DisconnectFirst));
        return false;
    }
    const bool leavingSettings = shownPage_ == static_cast<int>(PageId::Settings);
    // Leaving the settings page stores its tabs into the settings and saves them before the
    // switch.
    if (leavingSettings) {
        settingsPage_->storeSettings();
        saveSettings();
    }
    // changingPage_ makes onPageTabChanged ignore the currentChanged signal that this
    // setCurrentIndex emits.
    changingPage_ = true;
    pageBar_->setTabVisible(static_cast<int>(PageId::Settings), id == PageId::Settings);
    pageBar_->setCurrentIndex(index);
    pageStack_->setCurrentIndex(index);
    changingPage_ = false;
    shownPage_ = index;
    Page* shown = pageList_[index];
    progress_->setVisible(shown->showsOverallProgress());
    // The settings page has no run to detail and needs the width for its tabs.
    details_->setVisible(detailsAction_->isChecked() && id != PageId::Settings);
    shown->pageShown();
    return true;
}

void MainWindow::onPageTabChanged(int index)
{
    if (changingPage_ || index < 0)
        return;
    // A click on the page control: undo it, then apply the rules.
    changingPage_ = true;
    // The old tab is put back first, so a switch that showPage refuses leaves the bar on the page
    // still shown; when the switch succeeds, showPage moves the bar itself.
    pageBar_->setCurrentIndex(shownPage_);
    changingPage_ = false;
    showPage(static_cast<PageId>(index));
}

void MainWindow::showOptions()
{
    // This check is made here too, so the warning appears even when the settings page is already
    // shown and showPage would return at once.
    if (context_.state.ftpConnected()) {
        context_.messages.warning(toQ(ui::fixed::DisconnectFirst));
        return;
    }
    showPage(PageId::Settings);
}

void MainWindow::lockPages(bool locked)
{
    pageBar_->setEnabled(!locked);
    // Only the current page is disabled; the other pages cannot be reached while the page bar is
    // disabled.
    pageStack_->currentWidget()->setEnabled(!locked);
    optionsAction_->setEnabled(!locked);
    if (locked)
        pageStack_->setCursor(Qt::WaitCursor);
    else
        pageStack_->unsetCursor();
}

void MainWindow::setDetailsVisible(bool on)
{
    // setChecked is called only on a change. Its toggled handler calls this method again with the
    // same value; that call stops here because the check state already matches, and it records the
    // choice in the settings.
    if (detailsAction_->isChecked() != on)
        detailsAction_->setChecked(on);
    details_->setVisible(on && currentPage() != PageId::Settings);
}

bool MainWindow::detailsVisible() const
{
    return detailsAction_->isChecked();
}

// ---------------------------------------------------------------------------
// Status bar, tray, service display

void MainWindow::setStatusText(StatusPane pane, const QString& text)
{
    statusPanes_[static_cast<int>(pane)]->setText(text);
}

QString MainWindow::statusText(StatusPane pane) const
{
    return statusPanes_[static_cast<int>(pane)]->text();
}

void MainWindow::setTrayRunning(bool running, const QString& runningText)
{
    tray_->setRunning(running, toQ(ui::fixed::TrayBusyPrefix) + runningText);
}

QString MainWindow::serviceIndicatorHint() const
{
    return serviceIndicatorHint_;
}

void MainWindow::showServiceIndicator(int state)
{
    // A state other than the three known ones shows the pending text.
    int hintText = ui::ServicePending;
    switch (state) {
    case kQueryFailed: hintText = ui::ServiceNotInstalled; break;
    case kServiceStopped: hintText = ui::ServiceStopped; break;
    case kServiceRunning: hintText = ui::ServiceRunning; break;
    default: break;
    }
    serviceIndicatorHint_ = context_.text(hintText);
    serviceIndicator_->setToolTip(serviceIndicatorHint_);
    serviceIndicator_->setEnabled(state == kServiceRunning);
    serviceIndicator_->setStyleSheet(
        QStringLiteral("background-color: %1; border-radius: 9px; border: 1px solid #555;")
            .arg(IndicatorColour(state)));
    const bool running = state == kServiceRunning;
    const bool stopped = state == kServiceStopped;
    // Start and stop are offered only when the service is known to be running or stopped; when it
    // is not installed or pending, the button is disabled.
    serviceAction_->setEnabled(running || stopped);
    serviceAction_->setText(context_.text(running ? ui::ToolStopService : ui::ToolStartService));
    serviceAction_->setToolTip(
        context_.text(running ? ui::HintStopService : ui::HintStartService));
    serviceAction_->setIcon(running ? ToolIcon("media-playback-stop", "service-stop")
                                    : ToolIcon("media-playback-start", "service-start"));
}

void MainWindow::showLiveStatus(const std::optional<TAgentStatus>& status)
{
    // No status means the service could not be asked; the middle pane shows the not-available text
    // and the details keep their values.
    if (!status) {
        setStatusText(StatusPane::Middle, QString::fromLatin1(kStatusNotAvailable));
        return;
    }
    const ServiceStatusDisplay d = DescribeServiceStatus(*status, context_.texts,
                                                         std::chrono::system_clock::now());
    setStatusText(StatusPane::Middle, toQ(d.version));
    // The run-detail labels show the service's run while it does not run here.
    if (context_.state.anyBusy())
        return;
    details_->set(Detail::Action, toQ(d.headline));
    details_->set(Detail::Status, toQ(d.runKind));
    details_->set(Detail::CurrentBackup, toQ(d.jobLabel));
    details_->set(Detail::JobsDone, toQ(d.jobCounter));
    // Mode and elapsed time are updated only when the description has them; otherwise the earlier
    // values stay.
    if (d.mode)
        details_->set(Detail::Mode, toQ(*d.mode));
    if (d.elapsed)
        details_->set(Detail::Time, toQ(*d.elapsed));
    details_->set(Detail::TotalFiles, toQ(d.files));
    details_->set(Detail::TotalBytes, toQ(d.bytes));
}

bool MainWindow::sendServiceCommand(int command)
{
    // Without a service link, nothing is saved or sent and false is returned. Otherwise the
    // settings file is written before the command goes, and the details are cleared for the
    // service's run.
    if (!context_.state.serviceLink())
        return false;
    saveSettings();
    details_->clear();
    return service_->sendCommand(command);
}

void MainWindow::uninstallService()
{
    service_->uninstall();
    saveSettings();
    context_.messages.information(toQ(ui::fixed::StoppedToReleaseService));
    // The window then closes through requestClose, which runs the full closing sequence.
    requestClose();
}

// ---------------------------------------------------------------------------
// Settings

bool MainWindow::saveSettings()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The settings page and the notes are first stored into memory, and then everything is
    // written.
    settingsPage_->storeSettings();
    notesPage_->storeNotes();
    const QList<JobGrid*> grids = findChildren<JobGrid*>();
    // SaveAllSettings is given this callback; for a SettingsGrid value it saves the widths of
    // every JobGrid whose name equals GridStoreName of that value.
    auto saveWidths = [&grids](SettingsGrid which) {
        const QString name = toQ(GridStoreName(which));
        for (JobGrid* grid : grids) {
            if (grid->gridName() == name)
                grid->saveColumnWidths();
        }
    };
    std::string error;
    const bool ok = SaveAllSettings(context_.names, context_.settings, context_.lists,
                                    context_.texts.texts(), saveWidths, &error);
    // The normal cursor comes back before any error box is shown.
    QApplication::restoreOverrideCursor();
    if (!ok)
        context_.messages.error(toQ(error));
    return ok;
}

// ---------------------------------------------------------------------------
// Scheduler and automatic runs

std::tm MainWindow::now() const
{
    // A clock in the options replaces the system time for the scheduler, the immediate backup page
    // and the report ending alike.
    return options_.clock ? options_.clock() : LocalNow();
}

void MainWindow::onSchedulerTimer()
{
    // The first tick comes after kSchedulerFirstTickMs; each later tick uses kSchedulerTickMs.
    schedulerTimer_.setInterval(kSchedulerTickMs);
    schedulerTick(now());
}

void MainWindow::schedulerTick(const std::tm& at)
{
    // With the service installed, the scheduling here is skipped, and the tick only refreshes the
    // service state.
    if (context_.state.serviceInstalled()) {
        service_->showServiceState();
        return;
    }
    const bool busy = context_.state.anyBusy() || runSequenceActive();
    // The timer is stopped here and restarted at the end, so the next tick comes a full interval
    // after this one ends.
    schedulerTimer_.stop();
    const SchedulerTick tick = DesktopSchedulerTick(context_.lists.schedule, at, schedulerMemory_,
                                                    false, busy);
    if (tick.row >= 0)
        settingsPage_->schedulerTab()->load(context_.settings);
    // DesktopSchedulerTick is told whether anything is busy. When it arms a run, its status text
    // goes to the runs pane and its flags go to armRun.
    if (tick.armRunTimer()) {
        setStatusText(StatusPane::Runs, toQ(tick.statusText));
        armRun(tick.flags);
    }
    schedulerTimer_.start(kSchedulerTickMs);
}

void MainWindow::armRun(const ScheduleRunFlags& flags)
{
    // While a sequence runs, a new arm is dropped, not queued. A second arm before the run timer
    // fires replaces the flags and restarts the delay.
    if (runSequenceActive())
        return;
    armedRun_ = flags;
    runTimer_.start(static_cast<int>(kRunSequenceArmDelay.count()));
}

void MainWindow::setRunStep(RunStep step, std::function<void()> run)
{
    runSteps_[static_cast<int>(step)] = std::move(run);
}

void MainWindow::onRunTimer()
{
    // A fresh RunSequence is built for each armed run from the stored step callbacks and the
    // report hooks.
    RunSequenceSteps steps;
    steps.startReport = [this] { startReport(); };
    steps.fullDisk = runSteps_[static_cast<int>(RunStep::FullDisk)];
    steps.incrDisk = runSteps_[static_cast<int>(RunStep::IncrDisk)];
    // Until an FTP page provides its runs, an FTP step says so in the report.
    const auto ftpStep = [this](RunStep step) -> std::function<void()> {
        if (runSteps_[static_cast<int>(step)])
            return runSteps_[static_cast<int>(step)];
        return [this] {
            if (report_)
                report_->Add(std::string(ui::fixed::NoFtpRun));
        };
    };
    steps.fullFtp = ftpStep(RunStep::FullFtp);
    steps.incrFtp = ftpStep(RunStep::IncrFtp);
    steps.ftpBusy = [this] { return context_.state.isBusy(Busy::FtpRun); };
    steps.endReport = [this] { endReport(); };
    steps.finish = [this](bool shutDown) { finishSequence(shutDown); };
    // Making the sequence here replaces any earlier one.
    sequence_ = std::make_unique<RunSequence>(std::move(steps));
    sequence_->Arm(armedRun_, context_.state.closeAfterRun);
    // The first step runs at once; sequenceTimer_ times the later steps.
    stepSequence();
}

void MainWindow::stepSequence()
{
    if (!sequence_)
        return;
    // A run started by a step ends on its own time: step on once it has.
    if (context_.state.runOrTransferBusy() || worker_->running()) {
        sequenceTimer_.start(static_cast<int>(kRunSequenceStepDelay.count()));
        return;
    }
    const auto delay = sequence_->Step();
    // Step returns no delay when the sequence is done, and the sequence is then dropped; otherwise
    // the delay says when the next step runs.
    if (!delay) {
        sequence_.reset();
        return;
    }
    sequenceTimer_.start(static_cast<int>(delay->count()));
}

void MainWindow::finishSequence(bool shutDown)
{
    if (shutDown) {
        // Shutdown starts one second later. A close after runs comes at 1.5 s, half a second after
        // the shutdown call; without a shutdown, the close is queued with no delay.
        QTimer::singleShot(1000, this, [] { ShutdownWindows(ewShutdown | ewPowerOff); });
    }
    if (context_.state.closeAfterRun) {
        QTimer::singleShot(shutDown ? 1500 : 0, this, &MainWindow::requestClose);
    }
}

// ---------------------------------------------------------------------------
// Reports

void MainWindow::startReport()
{
    // A new report replaces any open one; message lines go into it for as long as it exists.
    report_ = DesktopReport::Start(ProgramVersion(), context_.settings.fileDetails);
}

void MainWindow::endReport()
{
    if (!report_)
        return;
    // Pages are locked while the report is finished and shown, and they are unlocked before any
    // save error box appears.
    lockPages(true);
    const EndReportResult result =
        EndReport(std::move(*report_),
                  MakeReportSettings(context_.settings, context_.texts.text(lang::MailFailed)),
                  now());
    // report_ is reset right after its contents are moved into EndReport, so later message lines
    // are not added to a finished report.
    report_.reset();
    if (result.mailTried)
        setStatusText(StatusPane::Left, context_.text(ui::MailConnectionClosed));
    QStringList lines;
    for (const std::string& line : result.lines)
        lines.append(toQ(line));
    showReport(lines, toQ(result.fileName));
    lockPages(false);
    if (!result.saveError.empty())
        context_.messages.error(toQ(result.saveError));
}

void MainWindow::ftpProtocolLine(const QString& line)
{
    settingsPage_->ftpTab()->appendLog(line);
}

void MainWindow::showReport(const QStringList& lines, const QString& name)
{
    reportsPage_->showReport(lines, name);
}

// ---------------------------------------------------------------------------
// Toolbar buttons

void MainWindow::checkForUpdate()
{
    // The settings page is stored first, so an update address the user has just typed is used.
    settingsPage_->storeSettings();
    const UpdateSource source = MakeUpdateSource(context_.settings);
    setStatusText(StatusPane::Left, context_.text(ui::UpdateChecking));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The check runs on this thread under a wait cursor, and the window does not respond until it
    // returns.
    const UpdateCheckResult check = CheckForUpdate(source);
    QApplication::restoreOverrideCursor();
    setStatusText(StatusPane::Left, QString());
    const QString versions = QStringLiteral("\n\n%1: %2\n%3: %4")
                                 .arg(context_.text(ui::ToolInfo), toQ(check.installedVersion),
                                      context_.text(ui::ToolUpdate), toQ(check.newestVersion));
    switch (check.status) {
    case UpdateCheckStatus::NoSource:
        context_.messages.information(toQ(ui::fixed::NoUpdateSource));
        return;
    case UpdateCheckStatus::NoInternet:
        context_.messages.information(context_.text(ui::InternetNone));
        return;
    case UpdateCheckStatus::Unreachable:
    case UpdateCheckStatus::BadManifest:
        context_.messages.error(toQ(check.error));
        return;
    case UpdateCheckStatus::UpToDate:
        context_.messages.information(context_.text(ui::UpdateNone) + versions);
        return;
    case UpdateCheckStatus::NewerAvailable:
        break;
    }
    // Only a newer version reaches this point; declining the question ends here without a
    // download.
    if (!context_.messages.ask(context_.text(ui::UpdateAvailable) + versions))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const UpdateDownloadResult download =
        DownloadUpdate(check, source, context_.names.tempFolder);
    QApplication::restoreOverrideCursor();
    // A saved download only shows its path; nothing is started from it.
    if (download.status == UpdateDownloadStatus::Saved)
        context_.messages.information(toQ(download.path));
    else
        context_.messages.error(toQ(download.error));
}

void MainWindow::showHelp()
{
    // When anything is connected to helpRequested, the current page's help topic is sent there;
    // the manual is opened only when nothing is connected.
    if (isSignalConnected(QMetaMethod::fromSignal(&MainWindow::helpRequested))) {
        emit helpRequested(pageList_[shownPage_]->helpTopic());
        return;
    }
    // No help screen: the manual of the current language in the desktop's viewer.
    const QString document = toQ(context_.texts.helpDocument().string());
    if (QFileInfo(document).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(document));
}

void MainWindow::showInfo()
{
    context_.messages.information(toQ(ui::fixed::ApplicationTitle) + QStringLiteral("\n") +
                                  toQ(ProgramVersion()));
}

// ---------------------------------------------------------------------------
// Second start, closing

HandOver MainWindow::handleSecondStart(const QStringList& arguments)
{
    // The second start's switches are parsed the same way as the first start's switches.
    const CommandLineRuns runs = ParseArguments(arguments);
    if (runs.anyRun()) {
        // A run is refused while anything is busy, a sequence runs or a run is already armed. The
        // caller gets Busy, and the window is not raised.
        if (context_.state.anyBusy() || runSequenceActive() || runTimer_.isActive())
            return HandOver::Busy;
        switches_ = runs;
        // A second start can only turn silent mode and close-after-run on, never off.
        context_.state.silent = context_.state.silent || runs.silent;
        context_.messages.setSilent(context_.state.silent);
        context_.state.closeAfterRun = context_.state.closeAfterRun || runs.closeAfterRun;
        setStatusText(StatusPane::Runs, CommandLineStatusText(runs));
        armRun(runs.flags);
    }
    showNormal();
    raise();
    activateWindow();
    // Without runs, the window is only raised, and the caller gets Raised.
    return runs.anyRun() ? HandOver::Taken : HandOver::Raised;
}

void MainWindow::requestClose()
{
    context_.state.closing = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Once the closing sequence has agreed, later close events are accepted at once.
    if (closeConfirmed_) {
        event->accept();
        return;
    }
    context_.state.closing = true;
    if (!runClosingSequence()) {
        // A refused close clears the closing flag, so the window goes on working normally.
        context_.state.closing = false;
        event->ignore();
        return;
    }
    closeConfirmed_ = true;
    event->accept();
}

bool MainWindow::runClosingSequence()
{
    // 1. Settings the running service does not know yet.
    if (context_.state.settingsChanged() &&
        !context_.messages.confirm(toQ(ui::fixed::SettingsChangedQuestion)))
        return false;
    // Covers the four kinds of work of this program; runs of the service are not counted.
    auto busy = [this] {
        const WindowState& s = context_.state;
        return s.isBusy(Busy::FtpRun) || s.isBusy(Busy::FtpTransfer) || s.isBusy(Busy::DiskRun) ||
               s.isBusy(Busy::Immediate);
    };
    // 2. Give a run of this program time to end by itself.
    if (!context_.state.serviceInstalled()) {
        // For up to 30 s, events are processed in 10 ms steps so that the run can finish; this
        // wait is skipped when the service is installed.
        QDeadlineTimer deadline(kCloseWaitMs);
        while (busy() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
    }
    // Still running: abort it and let it end its own way (incomplete archive
    // removed, report closed) before the window goes.
    if (worker_->running() || context_.state.anyBusy()) {
        context_.state.abortRun();
        // The worker gets up to 60 s to end, and then the busy flags get another 30 s to clear.
        worker_->waitFinished(kCloseAbortWaitMs);
        QDeadlineTimer deadline(kCloseWaitMs);
        while (context_.state.anyBusy() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
    }
    // The timers are stopped and the sequence is dropped, so no new run or step starts while the
    // pages close.
    schedulerTimer_.stop();
    runTimer_.stop();
    sequenceTimer_.stop();
    sequence_.reset();
    // 3. and 4.: the pages' last work (the immediate backup saves its queue
    // when the service does not), then the settings. The update never asks
    // for a close here (it only downloads), so the service stays installed.
    for (Page* p : pageList_)
        p->windowClosing();
    service_->shutDown();
    // Settings are saved only if start-up reached the first save in firstShow.
    if (context_.state.settingsLoaded)
        saveSettings();
    tray_->setRunning(false, QString());
    return true;
}

} // namespace ulvex::desktop
