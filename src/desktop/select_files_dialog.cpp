/*
 * Builds the restore selection dialog. On the left, a checkable file tree shows the dialog's
 * RestoreSelectionTree through a SelectionTreeModel, with total and ticked counts and buttons to
 * tick or expand all. On the right are the restore method radio group, the stored-path and
 * keep-structure boxes, and a folder tree for another target. OK is enabled only while at least
 * one file is ticked and a destination exists. Each showEvent resets the options to their
 * defaults, and the results are read afterwards through method(), methodText() and destination().
 */
#include "desktop/select_files_dialog.h"

#include "desktop/desktop_context.h"
#include "desktop/selection_tree_model.h"
#include "desktop/ui_texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace ulvex::desktop {

namespace {

// Shows the wait cursor for its scope; Qt stacks override cursors, so nested uses restore
// correctly, and copying is blocked so each one restores only once.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

TdlgSelectFiles::TdlgSelectFiles(DesktopContext& context, QWidget* parent)
    : QDialog(parent), context_(context), model_(new SelectionTreeModel(tree_, this))
{
    setObjectName("dlgSelectFiles");
    buildLayout();
    // applyLanguage needs the widgets that buildLayout has just created.
    applyLanguage();
    resize(760, 600);
}

TdlgSelectFiles::~TdlgSelectFiles() = default;

void TdlgSelectFiles::buildLayout()
{
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);

    filesCaption_ = new QLabel(this);
    totalLabel_ = new QLabel("0", this);
    selectedCaption_ = new QLabel(this);
    selectedLabel_ = new QLabel("0", this);
    fileView_ = new QTreeView(this);
    fileView_->setObjectName("fileTree");
    fileView_->setModel(model_);
    fileView_->setHeaderHidden(true);
    fileView_->setUniformRowHeights(true);
    // Every tick change, by click or by select all/none, recounts and re-evaluates OK.
    connect(model_, &SelectionTreeModel::checksChanged, this, &TdlgSelectFiles::recount);

    all_ = new QPushButton(this);
    none_ = new QPushButton(this);
    expand_ = new QPushButton(this);
    collapse_ = new QPushButton(this);
    connect(all_, &QPushButton::clicked, this, &TdlgSelectFiles::selectAll);
    connect(none_, &QPushButton::clicked, this, &TdlgSelectFiles::selectNone);
    connect(expand_, &QPushButton::clicked, this, &TdlgSelectFiles::expandAll);
    connect(collapse_, &QPushButton::clicked, this, &TdlgSelectFiles::collapseAll);

    auto* counts = new QHBoxLayout;
    counts->addWidget(filesCaption_);
    counts->addWidget(totalLabel_);
    counts->addSpacing(24);
    counts->addWidget(selectedCaption_);
    counts->addWidget(selectedLabel_);
    counts->addStretch();
    auto* treeButtons = new QHBoxLayout;
    for (QPushButton* b : {all_, none_, expand_, collapse_})
        treeButtons->addWidget(b);
    treeButtons->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(title_);
    left->addLayout(counts);
    left->addWidget(fileView_, 1);
    left->addLayout(treeButtons);

    methodGroup_ = new QGroupBox(this);
    methods_ = new QButtonGroup(this);
    auto* methodLayout = new QVBoxLayout(methodGroup_);
    // Each button's id is its method index, so checkedId() in method() maps straight to
    // RestoreMethod.
    for (int i = 0; i < kRestoreMethodCount; ++i) {
        methodButtons_[static_cast<size_t>(i)] = new QRadioButton(methodGroup_);
        methods_->addButton(methodButtons_[static_cast<size_t>(i)], i);
        methodLayout->addWidget(methodButtons_[static_cast<size_t>(i)]);
    }

    storedPath_ = new QCheckBox(this);
    storedPath_->setObjectName("cbOrgPad");
    keepStructure_ = new QCheckBox(this);
    keepStructure_->setObjectName("cbOrgStruct");
    connect(storedPath_, &QCheckBox::toggled, this, &TdlgSelectFiles::onStoredPathToggled);

    otherTarget_ = new QGroupBox(this);
    folders_ = new QFileSystemModel(this);
    // Directories and drives only, from the file system root.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath("/");
    folderView_ = new QTreeView(otherTarget_);
    folderView_->setObjectName("folderTree");
    folderView_->setModel(folders_);
    // Only the name column is kept.
    for (int column = 1; column < folders_->columnCount(); ++column)
        folderView_->hideColumn(column);
    folderView_->setHeaderHidden(true);
    targetLabel_ = new QLabel(otherTarget_);
    targetLabel_->setWordWrap(true);
    auto* targetLayout = new QVBoxLayout(otherTarget_);
    targetLayout->addWidget(folderView_, 1);
    targetLayout->addWidget(targetLabel_);
    connect(folderView_, &QTreeView::clicked, this, &TdlgSelectFiles::onFolderClicked);
    // Follows keyboard moves as well as clicks, so the target always matches the current folder.
    connect(folderView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TdlgSelectFiles::onFolderClicked);

    auto* right = new QVBoxLayout;
    right->addWidget(methodGroup_);
    right->addWidget(storedPath_);
    right->addWidget(keepStructure_);
    right->addWidget(otherTarget_, 1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    ok_ = new QPushButton(this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(this);
    // Recounts first so that the decision to accept uses the current ticks and target.
    connect(ok_, &QPushButton::clicked, this, [this] {
        recount();
        if (ok_->isEnabled())
            accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns, 1);
    outer->addLayout(bottom);
}

void TdlgSelectFiles::applyLanguage()
{
    const auto t = [this](int n) { return context_.text(n); };
    setWindowTitle(t(ui::SelectCaption));
    filesCaption_->setText(t(ui::FilesInBackupLabel));
    all_->setText(t(ui::SelectAll));
    none_->setText(t(ui::SelectNone));
    expand_->setText(t(ui::ExpandAll));
    collapse_->setText(t(ui::CollapseAll));
    selectedCaption_->setText(t(ui::SelectedLabel));
    storedPath_->setText(t(ui::StoredPathBox));
    keepStructure_->setText(t(ui::KeepStructureBox));
    methodGroup_->setTitle(t(ui::MethodGroup));
    otherTarget_->setTitle(t(ui::OtherTargetGroup));
    ok_->setText(t(ui::OkButton));
    cancel_->setText(t(ui::CancelButton));
    for (int i = 0; i < kRestoreMethodCount; ++i)
        methodButtons_[static_cast<size_t>(i)]->setText(t(kFirstRestoreMethodText + i));
    all_->setToolTip(t(ui::HintSelectAll));
    none_->setToolTip(t(ui::HintSelectNone));
    expand_->setToolTip(t(ui::HintExpandAll));
    collapse_->setToolTip(t(ui::HintCollapseAll));
    storedPath_->setToolTip(t(ui::HintStoredPath));
    keepStructure_->setToolTip(t(ui::HintKeepStructure));
    methodGroup_->setToolTip(t(ui::HintMethod));
    otherTarget_->setToolTip(t(ui::HintOtherTarget));
    // The placeholder is shown only while no folder is chosen, so a language change keeps a chosen
    // path.
    if (targetFolder_.isEmpty())
        targetLabel_->setText(t(ui::ChooseFolder));
}

void TdlgSelectFiles::treeFilled()
{
    model_->reload();
}

void TdlgSelectFiles::setArchiveTitle(const QString& title)
{
    title_->setText(title);
}

void TdlgSelectFiles::tickAll()
{
    tree_.setAll(true);
    model_->reload();
    recount();
}

void TdlgSelectFiles::showEvent(QShowEvent* event)
{
    applyLanguage();
    recount();
    // The total is the ticked count when the dialog is shown; after tickAll() this is every file
    // in the archive.
    total_ = selected_;
    totalLabel_->setText(QString::number(total_));
    // Every show resets the options: stored paths on, keep structure on, method Always; the chosen
    // target folder is kept.
    storedPath_->setChecked(true);
    keepStructure_->setChecked(true);
    // Called explicitly because setChecked(true) emits toggled only when the state actually
    // changes.
    onStoredPathToggled(true);
    fileView_->expandAll();
    setMethod(RestoreMethod::Always);
    QDialog::showEvent(event);
}

void TdlgSelectFiles::selectAll()
{
    WaitCursor wait;
    model_->setAllTicked(true);
}

void TdlgSelectFiles::selectNone()
{
    WaitCursor wait;
    model_->setAllTicked(false);
}

void TdlgSelectFiles::expandAll()
{
    WaitCursor wait;
    fileView_->expandAll();
}

void TdlgSelectFiles::collapseAll()
{
    WaitCursor wait;
    fileView_->collapseAll();
}

void TdlgSelectFiles::recount()
{
    selected_ = tree_.tickedFileCount();
    selectedLabel_->setText(QString::number(selected_));
    updateOk();
}

void TdlgSelectFiles::updateOk()
{
    // Without the stored paths the files need a folder to go to.
    const bool haveTarget = storedPath_->isChecked() || !targetFolder_.isEmpty();
    // Example: 3 files ticked, stored paths off and no folder chosen gives a disabled OK; choosing
    // a folder enables it.
    ok_->setEnabled(selected_ > 0 && haveTarget);
}

void TdlgSelectFiles::onStoredPathToggled(bool on)
{
    // The other target matters only without stored paths, and keep structure is editable only
    // then.
    otherTarget_->setVisible(!on);
    keepStructure_->setEnabled(!on);
    updateOk();
}

void TdlgSelectFiles::onFolderClicked()
{
    const QModelIndex current = folderView_->currentIndex();
    // Nothing happens while the tree has no current folder, for example before any selection.
    if (!current.isValid())
        return;
    targetFolder_ = folders_->filePath(current);
    targetLabel_->setText(targetFolder_);
    targetLabel_->setToolTip(targetFolder_);
    updateOk();
}

void TdlgSelectFiles::chooseTargetFolder(const QString& folder)
{
    // A folder the model does not know still becomes the target; only the tree selection stays
    // unchanged.
    const QModelIndex at = folders_->index(folder);
    if (at.isValid()) {
        folderView_->setCurrentIndex(at);
        folderView_->scrollTo(at);
    }
    targetFolder_ = folder;
    targetLabel_->setText(folder);
    targetLabel_->setToolTip(folder);
    updateOk();
}

void TdlgSelectFiles::setMethod(RestoreMethod method)
{
    // The method value is used as an index into the button array, so it must be below
    // kRestoreMethodCount.
    methodButtons_[static_cast<size_t>(method)]->setChecked(true);
}

RestoreMethod TdlgSelectFiles::method() const
{
    const int id = methods_->checkedId();
    // With no button checked, Always is reported.
    return id < 0 ? RestoreMethod::Always : static_cast<RestoreMethod>(id);
}

QString TdlgSelectFiles::methodText() const
{
    return context_.text(kFirstRestoreMethodText + static_cast<int>(method()));
}

RestoreDestination TdlgSelectFiles::destination() const
{
    RestoreDestination d;
    d.storedPaths = storedPath_->isChecked();
    d.keepStructure = keepStructure_->isChecked();
    // The folder is filled in even when stored paths are used.
    d.folder = targetFolder_.toStdString();
    return d;
}

} // namespace ulvex::desktop
