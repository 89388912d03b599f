// The disk restore page and the selection dialog with real archives written
// by the engine: the job's archive list, the title, the dialog's tree and
// counts, and a restore of chosen files into another folder.

#include "desktop_fixture.h"

#include "desktop/disk_restore_page.h"
#include "desktop/progress_panel.h"
#include "desktop/reports_page.h"
#include "desktop/select_files_dialog.h"
#include "desktop/selection_tree_model.h"
#include "desktop/ui_texts.h"
#include "engine/backup_file.h"

#include "support/engine_files.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

namespace fs = std::filesystem;

class DiskRestoreTest : public QObject {
    Q_OBJECT
private slots:
    void dialogTreeAndCounts();
    void emptyTitleGivesEmptyTreeWithoutOk();
    void pageListsArchivesAndRestoresChosenFiles();
    void missingTargetFolderIsReported();
};

namespace {

// Returns the first child of `parent` in column 0 whose display text is `text`, or an invalid
// index when there is none. An invalid index passed back in as a parent searches the top level
// instead.
QModelIndex childNamed(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex at = model.index(row, 0, parent);
        if (at.data().toString() == text)
            return at;
    }
    return {};
}

// Three files in two folders and a job whose target folder holds their
// full backup and one incremental archive.
struct RestoreSetup {
    // `source` and `target` both end in '/', so file names and archive names can be appended
    // directly.
    explicit RestoreSetup(DesktopFixture& f)
    {
        source = f.dir().str() + "/src/";
        target = f.dir().str() + "/target/";
        f.dir().write("src/a/one.txt", "one");
        f.dir().write("src/a/two.txt", "two");
        f.dir().write("src/b/three.txt", "three");
        fs::create_directories(target);
        TBackupFile writer;
        writer.BackupTitle = "Documents";
        writer.SaveFileID = true;
        // The full archive covers the whole source with its subfolders. The next day's incremental
        // archive holds only a/one.txt. The title "Documents" is stored in the archives and shown
        // by the page.
        bool ok = writer.Backup({source + "*.* /s"}, target + "20260101-1200.QBU");
        // `ok &&` skips the second backup when the first one failed.
        ok = ok && writer.Backup({source + "a/one.txt"}, target + "20260102-1200.QBI");
        // qFatal ends the whole test run, because a constructor cannot make the calling test
        // function fail and return.
        if (!ok)
            qFatal("the test archives could not be written");
        // A file that is not an archive lies next to the archives, so an archive list of exactly 2
        // shows that it was left out.
        f.dir().write("target/notes.txt", "not an archive");
        // Job 0, Documents, is active and points at the archives. Job 1, Gone, is inactive and its
        // target folder does not exist; missingTargetFolderIsReported uses it.
        f.writeData("Disk.csv", "Active,Name,Source,Mask,SubDirs,Target,Last\r\n"
                                "Y,Documents," + source + ",*.*,Y," + target + ",\r\n"
                                "N,Gone," + source + ",*.*,Y," + f.dir().str() + "/nowhere,\r\n");
    }
    std::string source;
    std::string target;
};

} // namespace

void DiskRestoreTest::dialogTreeAndCounts()
{
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    // The dialog is built directly on the window's context, without a page, and the tree is filled
    // by hand.
    TdlgSelectFiles dialog(w.context(), &w);
    // y.txt is added twice, and both entries stay: folder B gets two rows and the total count is
    // 3.
    for (const char* path : {"/C/A/x.txt", "/C/A/B/y.txt", "/C/A/B/y.txt"})
        dialog.tree().addPath(path);
    // treeFilled is called after all paths have been added and before ticking, so the model and
    // counts are built from the finished tree.
    dialog.treeFilled();
    dialog.tickAll();
    dialog.show();
    QCOMPARE(dialog.totalLabel()->text(), QString("3"));
    QCOMPARE(dialog.selectedLabel()->text(), QString("3"));
    QVERIFY(dialog.storedPathBox()->isChecked());
    // With the stored path ticked there is no other target, so keep-structure is disabled.
    QVERIFY(!dialog.keepStructureBox()->isEnabled());
    QVERIFY(dialog.okButton()->isEnabled());
    QCOMPARE(dialog.windowTitle(), w.context().text(ui::SelectCaption));

    // One root "/", one C, one A holding x.txt and B with y.txt twice.
    const SelectionTreeModel& model = *dialog.model();
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(root.data().toString(), QString("/"));
    const QModelIndex a = childNamed(model, childNamed(model, root, "C"), "A");
    QCOMPARE(model.rowCount(a), 2);
    const QModelIndex b = childNamed(model, a, "B");
    QCOMPARE(model.rowCount(b), 2);
    QVERIFY(dialog.fileView()->isExpanded(b));

    // Clearing one file: its folder is partly ticked, one fewer selected.
    QVERIFY(dialog.model()->setData(model.index(0, 0, b), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(b.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    QCOMPARE(a.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    QCOMPARE(dialog.selectedLabel()->text(), QString("2"));

    dialog.selectNone();
    QCOMPARE(dialog.selectedLabel()->text(), QString("0"));
    // With nothing selected, OK is disabled.
    QVERIFY(!dialog.okButton()->isEnabled());
    dialog.selectAll();
    QCOMPARE(root.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(dialog.okButton()->isEnabled());

    // Another target: the folder tree shows, keep-structure is enabled and
    // still ticked, and OK waits for a folder.
    dialog.storedPathBox()->setChecked(false);
    QVERIFY(dialog.otherTargetGroup()->isVisible());
    QVERIFY(dialog.keepStructureBox()->isEnabled());
    QVERIFY(dialog.keepStructureBox()->isChecked());
    QVERIFY(!dialog.okButton()->isEnabled());
    dialog.chooseTargetFolder(QString::fromStdString(f.dir().str()));
    QVERIFY(dialog.okButton()->isEnabled());
    // The chosen folder comes back unchanged as the restore destination.
    QCOMPARE(dialog.destination().folder, f.dir().str());
    dialog.collapseAll();
    QVERIFY(!dialog.fileView()->isExpanded(a));
    dialog.hide();
}

void DiskRestoreTest::emptyTitleGivesEmptyTreeWithoutOk()
{
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    // The archive is written without a BackupTitle and is chosen as a separate file, outside any
    // job.
    const std::string archive = f.dir().str() + "/untitled.QBU";
    f.dir().write("src/x", "x");
    TBackupFile writer;
    writer.SaveFileID = true;
    QVERIFY(writer.Backup({f.dir().str() + "/src/x"}, archive));
    auto& page = static_cast<DiskRestorePage&>(*w.page(PageId::DiskRestore));
    QVERIFY(w.showPage(PageId::DiskRestore));
    page.chooseOtherFile(QString::fromStdString(archive));
    QVERIFY(page.startButton()->isEnabled());
    bool okEnabled = true;
    int files = -1;
    // A zero timer fires only once start() is processing events with the dialog open. It reads the
    // dialog's state and rejects it, and the results are checked after start() returns.
    QTimer::singleShot(0, [&] {
        okEnabled = page.selectDialog().okButton()->isEnabled();
        files = page.selectDialog().model()->rowCount();
        page.selectDialog().reject();
    });
    page.start();
    QVERIFY(!okEnabled);
    // No title gives an empty tree (0 rows) and a disabled OK.
    QCOMPARE(files, 0);
    // Rejecting the dialog leaves the page idle, with Start enabled again.
    QVERIFY(page.startButton()->isEnabled());
    QVERIFY(!w.context().state.isBusy(Busy::DiskRestore));
}

void DiskRestoreTest::pageListsArchivesAndRestoresChosenFiles()
{
    DesktopFixture f;
    RestoreSetup setup(f);
    MainWindow& w = f.open(f.options());
    auto& page = static_cast<DiskRestorePage&>(*w.page(PageId::DiskRestore));
    QVERIFY(w.showPage(PageId::DiskRestore));
    // The inactive job Gone is listed as well.
    QCOMPARE(page.jobList()->count(), 2);
    // Start stays disabled until an archive has been chosen.
    QVERIFY(!page.startButton()->isEnabled());

    page.chooseJob(0);
    QCOMPARE(page.archiveList()->count(), 2);
    // The first archive in the list is the full one, written a day before the incremental one.
    QCOMPARE(page.archiveList()->item(0)->text(), QString("20260101-1200.QBU"));
    page.chooseArchive(1);
    // The title is the stored archive title followed by the archive kind in parentheses.
    QCOMPARE(page.archiveTitle(), "Documents (" + w.context().text(ui::IncrementalArchive) + ")");
    page.chooseArchive(0);
    QCOMPARE(page.archivePath(), QString::fromStdString(setup.target + "20260101-1200.QBU"));
    QCOMPARE(page.archiveTitle(), "Documents (" + w.context().text(ui::FullArchive) + ")");
    QVERIFY(page.startButton()->isEnabled());

    const std::string other = f.dir().str() + "/restored";
    fs::create_directories(other);
    QTimer::singleShot(0, [&] {
        TdlgSelectFiles& d = page.selectDialog();
        QCOMPARE(d.totalLabel()->text(), QString("3"));
        QModelIndex folder = d.model()->index(0, 0);
        // Walk down to src/a and clear two.txt.
        for (const QString& name : QString::fromStdString(setup.source).split('/', Qt::SkipEmptyParts))
            folder = childNamed(*d.model(), folder, name);
        const QModelIndex two = childNamed(*d.model(), childNamed(*d.model(), folder, "a"), "two.txt");
        d.model()->setData(two, Qt::Unchecked, Qt::CheckStateRole);
        d.storedPathBox()->setChecked(false);
        d.chooseTargetFolder(QString::fromStdString(other));
        d.okButton()->click();
    });
    // The spy must exist before start(), because the signal can come after the dialog closes while
    // the restore runs on.
    QSignalSpy finished(&page, &DiskRestorePage::restoreFinished);
    page.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // Keep-structure stays ticked (its state when the other target is enabled), so files land
    // under `other` followed by their full source path.
    QCOMPARE(readFile(other + setup.source + "a/one.txt"), std::string("one"));
    QCOMPARE(readFile(other + setup.source + "b/three.txt"), std::string("three"));
    QVERIFY(!fs::exists(other + setup.source + "a/two.txt"));

    // t(n) returns the numbered text of the current language. The report lines are matched by
    // these numbers followed by their values.
    const auto t = [&](int n) { return w.context().text(n); };
    const QString report = w.reportsPage()->shownText();
    QVERIFY2(report.contains(t(94) + " Documents (" + t(ui::FullArchive) + ")"), qPrintable(report));
    // The count is 2 because two.txt was unticked out of the three files.
    QVERIFY(report.contains(t(105) + " 2"));
    QVERIFY(report.contains(t(106) + " 2"));
    QVERIFY(report.contains(t(109) + " " + t(97)));
    QVERIFY(!w.context().state.isBusy(Busy::DiskRestore));
    QVERIFY(!w.progressPanel().abortButton()->isEnabled());
    QVERIFY(w.showPage(PageId::Reports));
}

void DiskRestoreTest::missingTargetFolderIsReported()
{
    DesktopFixture f;
    RestoreSetup setup(f);
    MainWindow& w = f.open(f.options());
    auto& page = static_cast<DiskRestorePage&>(*w.page(PageId::DiskRestore));
    QVERIFY(w.showPage(PageId::DiskRestore));
    // Choosing the inactive job whose target is missing hides the archive list and keeps Start
    // disabled. The message box text is recorded.
    page.chooseJob(1);
    QVERIFY(!page.archiveList()->isVisibleTo(&page));
    QVERIFY(!page.startButton()->isEnabled());
    QVERIFY(!f.shown.isEmpty());
    // The message is the fixed text, a line break, and the job's target with '/' appended.
    QCOMPARE(f.shown.last(), toQ(ui::fixed::DiskNotAvailable) + "\n" + QString::fromStdString(f.dir().str()) +
                             "/nowhere/");
}

QTEST_MAIN(DiskRestoreTest)
#include "disk_restore_test.moc"
