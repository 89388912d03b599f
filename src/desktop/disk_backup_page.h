#pragma once

// The disk backup page: the disk job list with its buttons (Add, Remove,
// All, None) and the full and incremental runs. A run is a DiskBackupRun on
// the window's run worker; this page only draws what it reports. While the
// service runs, Full and Incr hand the run to the service.

#include "desktop/page.h"
#include "engine/backup_file.h"

#include <ctime>
#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;
class QLabel;

namespace ulvex {
class ArchiveFlagStore;
}

namespace ulvex::desktop {

class JobGrid;
class TableModel;

class DiskBackupPage : public Page {
    Q_OBJECT
public:
    explicit DiskBackupPage(DesktopContext& context, QWidget* parent = nullptr);
    ~DiskBackupPage() override;

    QString title() const override;
    void applyLanguage() override;
    void pageShown() override;
    void listsLoaded() override;
    bool showsOverallProgress() const override { return true; }
    int helpTopic() const override { return 10; }

    // The Full and Incr buttons: saves the settings, then hands the run to
    // the service while it runs, else runs it here with a report of its own.
    void startFromButton(TBackupMode mode);
    // A step of the automatic run sequence: the run writes into the
    // sequence's report.
    void startAutomatic(TBackupMode mode);

    // The local time the runs name their archives by (tests set it).
    void setClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }

    // Enables the buttons by the page's rules.
    void refreshButtons();

    JobGrid* grid() const { return grid_; }

private:
    class WindowObserver;

    void startRun(TBackupMode mode, bool ownReport);
    void onRunFinished();
    void addJob();
    void removeSelectedJob();
    void setAllActive(bool on);
    bool anyRunnableJob() const;

    TableModel* model_ = nullptr;
    JobGrid* grid_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* none_ = nullptr;
    QPushButton* full_ = nullptr;
    QPushButton* incr_ = nullptr;
    QLabel* jobProgressLabel_ = nullptr;
    QProgressBar* jobProgress_ = nullptr;

    TBackupFile engine_;
    std::unique_ptr<ArchiveFlagStore> flagStore_;
    std::function<std::tm()> clock_;
    bool running_ = false;
    bool ownReport_ = false;
};

} // namespace ulvex::desktop
