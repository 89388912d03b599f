#pragma once

// The disk restore page: choose a disk job and one of the archives in its
// target folder (or any archive file), press Start, choose the files in the
// selection dialog; the archive engine restores them on the run worker while
// the window stays responsive. The run is written to the report.

#include "desktop/page.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace ulvex {
class TBackupFile;
}

namespace ulvex::desktop {

class TdlgSelectFiles;

class DiskRestorePage : public Page {
    Q_OBJECT
public:
    explicit DiskRestorePage(DesktopContext& context, QWidget* parent = nullptr);
    ~DiskRestorePage() override;

    QString title() const override;
    void applyLanguage() override;
    void pageShown() override;
    bool showsOverallProgress() const override { return true; }
    int helpTopic() const override { return 11; }

    // Job row i + 1 of the disk job list.
    void chooseJob(int index);
    void chooseArchive(int row);
    // "Ander bestand...": `path` given, or asked with a file dialog.
    void chooseOtherFile(const QString& path = {});
    void start();
    // Fills the selection dialog from the chosen archive and ticks every
    // file; false (after saying why) when the archive lists no files.
    bool loadSelectDialog();

    TdlgSelectFiles& selectDialog() { return *dialog_; }
    QListWidget* jobList() const { return jobs_; }
    QListWidget* archiveList() const { return archives_; }
    QPushButton* startButton() const { return start_; }
    QString archivePath() const;
    QString archiveTitle() const;
    bool running() const { return running_; }

    // Asks for the folder that holds a missing volume; a file dialog unless
    // set (tests). An empty answer stops the restore.
    using VolumeFolderChooser = std::function<QString(int volume, const QString& fileName)>;
    void setVolumeFolderChooser(VolumeFolderChooser chooser) { chooseVolumeFolder_ = std::move(chooser); }

signals:
    // A restore run ended (after the report was closed).
    void restoreFinished(bool succeeded);

private:
    void clearLabels();
    void runRestore();
    void endRun();
    void showElapsed();

    std::unique_ptr<TBackupFile> engine_;
    TdlgSelectFiles* dialog_ = nullptr;
    VolumeFolderChooser chooseVolumeFolder_;

    QLabel* chooseCaption_ = nullptr;
    QListWidget* jobs_ = nullptr;
    QLabel* pickCaption_ = nullptr;
    QListWidget* archives_ = nullptr;
    QPushButton* otherFile_ = nullptr;
    QLabel* fileCaption_ = nullptr;
    QLabel* fileValue_ = nullptr;
    QLabel* titleCaption_ = nullptr;
    QLabel* titleValue_ = nullptr;
    QLabel* startCaption_ = nullptr;
    QPushButton* start_ = nullptr;
    QString archiveFolder_;

    bool running_ = false;
    bool succeeded_ = false;
    QMetaObject::Connection abortConnection_;
    QElapsedTimer elapsed_;
    QTimer clock_;
};

} // namespace ulvex::desktop
