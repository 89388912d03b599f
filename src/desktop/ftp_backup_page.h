#pragma once

// The FTP backup page: the FTP job list and the full and incremental FTP
// backup buttons. A run goes to the service while it answers; otherwise the
// page runs FtpBackupRun on the window's run worker and shows its progress.

#include "desktop/page.h"

class QPushButton;

namespace ulvex::desktop {

class JobGrid;
class TableModel;

class FtpBackupPage : public Page {
    Q_OBJECT
public:
    explicit FtpBackupPage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    void pageShown() override;
    void listsLoaded() override;
    bool showsOverallProgress() const override { return true; }
    int helpTopic() const override { return 13; }

    // Full and Incr: hands the run to the service while it answers, or runs
    // it here. False when it could not start (another run is busy).
    bool startRun(bool full);
    JobGrid* grid() const { return grid_; }

signals:
    void runFinished(unsigned errorWord);

private:
    void addJob();
    void removeJob();
    void updateButtons();
    bool canRun() const;
    void runHere(bool full);

    TableModel* model_;
    JobGrid* grid_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* all_;
    QPushButton* none_;
    QPushButton* full_;
    QPushButton* incremental_;
};

} // namespace ulvex::desktop
