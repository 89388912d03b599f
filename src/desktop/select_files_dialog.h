#pragma once

// TdlgSelectFiles: the modal dialog in which the user chooses, before a
// restore, which files of an archive come back, where to and under which
// condition. It restores nothing itself.
//
// Use: clear and fill tree() (addPath per stored path), call treeFilled(),
// setArchiveTitle(), tickAll(), exec(); on Accepted read selectedFiles(),
// totalFiles(), tree() states, method() and destination(). Reused for every
// archive; every text comes from the language table.

#include "backup/archive_restore_run.h"
#include "backup/restore_selection_tree.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace ulvex::desktop {

struct DesktopContext;
class SelectionTreeModel;

class TdlgSelectFiles : public QDialog {
    Q_OBJECT
public:
    explicit TdlgSelectFiles(DesktopContext& context, QWidget* parent = nullptr);
    ~TdlgSelectFiles() override;

    RestoreSelectionTree& tree() { return tree_; }
    const RestoreSelectionTree& tree() const { return tree_; }
    // The tree was cleared or filled.
    void treeFilled();
    void setArchiveTitle(const QString& title);
    void tickAll();
    void applyLanguage();

    // After exec().
    int totalFiles() const { return total_; }
    int selectedFiles() const { return selected_; }
    RestoreMethod method() const;
    QString methodText() const;
    RestoreDestination destination() const;

    // The controls, for the page and the tests.
    QTreeView* fileView() const { return fileView_; }
    SelectionTreeModel* model() const { return model_; }
    QPushButton* okButton() const { return ok_; }
    QCheckBox* storedPathBox() const { return storedPath_; }
    QCheckBox* keepStructureBox() const { return keepStructure_; }
    QGroupBox* otherTargetGroup() const { return otherTarget_; }
    QLabel* selectedLabel() const { return selectedLabel_; }
    QLabel* totalLabel() const { return totalLabel_; }
    void setMethod(RestoreMethod method);
    // Chooses `folder` in the folder tree as the other target.
    void chooseTargetFolder(const QString& folder);
    QString targetFolder() const { return targetFolder_; }

    void selectAll();
    void selectNone();
    void expandAll();
    void collapseAll();
    // Counts the ticked files, shows the number and enables OK.
    void recount();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void onStoredPathToggled(bool on);
    void onFolderClicked();
    void updateOk();

    DesktopContext& context_;
    RestoreSelectionTree tree_;
    SelectionTreeModel* model_ = nullptr;
    int total_ = 0;
    int selected_ = 0;
    QString targetFolder_;

    QLabel* title_ = nullptr;
    QLabel* filesCaption_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    QLabel* selectedCaption_ = nullptr;
    QLabel* selectedLabel_ = nullptr;
    QTreeView* fileView_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* none_ = nullptr;
    QPushButton* expand_ = nullptr;
    QPushButton* collapse_ = nullptr;
    QGroupBox* methodGroup_ = nullptr;
    QButtonGroup* methods_ = nullptr;
    std::array<QRadioButton*, kRestoreMethodCount> methodButtons_{};
    QCheckBox* storedPath_ = nullptr;
    QCheckBox* keepStructure_ = nullptr;
    QGroupBox* otherTarget_ = nullptr;
    QTreeView* folderView_ = nullptr;
    QFileSystemModel* folders_ = nullptr;
    QLabel* targetLabel_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace ulvex::desktop
