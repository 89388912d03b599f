/*
 * Implements the page that restores files from the immediate backup's version archives. On
 * showing, it reads the catalogue in the target folder into versions_ and fills shown_ with a
 * header row plus the versions that pass the filter text. The hidden backup-name column of the
 * chosen row names the archive file to restore. The restore asks before replacing an existing file
 * and reports each restored file.
 */
#include "desktop/immediate_restore_page.h"

#include "backup/version_archive.h"
#include "desktop/job_grid.h"
#include "desktop/table_model.h"
#include "desktop/ui_texts.h"
#include "desktop/version_list.h"
#include "engine/backup_file.h"
#include "platform/join_path.h"
#include "platform/text_pieces.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <system_error>

namespace ulvex::desktop {

namespace {

constexpr int kPickText = 374;
constexpr int kShowOnlyText = 375;
constexpr int kClickRestoreText = 376;
constexpr int kRestoreText = 377;
constexpr int kSourceHeaderText = 303;
constexpr int kSavedOnHeaderText = 304;
constexpr int kExistsText = 113;
constexpr int kReplaceQuestionText = 114;
constexpr int kRestoredText = 328;
constexpr int kNotRestoredText = 329;

std::string trimmed(std::string_view text)
{
    return std::string(trimView(text, kBlanksAndTabs));
}

// The same engine properties are used for every restore; only the archive path passed to Restore
// varies.
void setUpRestoreEngine(TBackupFile& engine)
{
    engine.BackupTitle = "Immediate Restore";
    engine.CompressionLevel = clFastest;
    engine.MaxSize = 0;
    engine.RestoreFullPath = true;
    engine.RestoreMode = rmAll;
    engine.SaveFileID = true;
    engine.SetArchiveFlag = false;
}

// A catalogue cell names a version archive only as a plain file name.
bool isPlainName(const std::string& name)
{
    // The cell is joined with the target folder, so only a bare file name is accepted: "a/b", "."
    // and ".." are rejected, and the archive stays directly inside the target.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

ImmediateRestorePage::ImmediateRestorePage(DesktopContext& context, QWidget* parent)
    : Page(context, parent), shown_(1, TableRow(kCatalogueColumnCount))
{
    model_ = new TableModel(shown_, {ColumnKind::ReadOnly, ColumnKind::ReadOnly, ColumnKind::ReadOnly}, -1,
                            this);
    grid_ = new JobGrid(model_, QString::fromLatin1(grid::ImRestore), this);
    grid_->setObjectName(QStringLiteral("immediateRestoreGrid"));
    grid_->setColumnHidden(ccBackupName, true);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setSectionResizeMode(ccOriginalName, QHeaderView::Stretch);
    pick_ = new QLabel(this);
    showOnly_ = new QLabel(this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("immediateRestoreFilter"));
    showOnly_->setBuddy(filter_);
    click_ = new QLabel(this);
    restore_ = new QPushButton(this);
    restore_->setObjectName(QStringLiteral("btRestoreIB"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(pick_, 0, 0);
    layout->addWidget(showOnly_, 0, 2);
    layout->addWidget(filter_, 0, 3);
    layout->addWidget(grid_, 1, 0, 1, 4);
    layout->addWidget(click_, 2, 0);
    layout->addWidget(restore_, 2, 1);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(1, 1);

    connect(filter_, &QLineEdit::textChanged, this, &ImmediateRestorePage::applyFilter);
    connect(restore_, &QPushButton::clicked, this, &ImmediateRestorePage::restoreSelected);
    connect(grid_, &QAbstractItemView::doubleClicked, this, &ImmediateRestorePage::restoreSelected);
}

QString ImmediateRestorePage::title() const
{
    return text(ui::PageImmediateRestore);
}

void ImmediateRestorePage::applyLanguage()
{
    pick_->setText(text(kPickText));
    showOnly_->setText(text(kShowOnlyText));
    click_->setText(text(kClickRestoreText));
    restore_->setText(text(kRestoreText));
    setHeaders();
    model_->reload();
}

void ImmediateRestorePage::setHeaders()
{
    // The third header cell is empty because that column, the backup name, is hidden.
    shown_[0] = {fromQ(text(kSourceHeaderText)), fromQ(text(kSavedOnHeaderText)), std::string()};
}

void ImmediateRestorePage::pageShown()
{
    loadList();
}

void ImmediateRestorePage::loadList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Signals are blocked so clearing the filter does not run applyFilter before the list is
    // loaded; it runs once, below.
    filter_->blockSignals(true);
    filter_->clear();
    filter_->blockSignals(false);
    const std::string target = trimmed(context().settings.imTargetDir);
    std::error_code ec;
    // Without a target or a catalogue file, versions_ keeps what it held before.
    if (!target.empty() && std::filesystem::exists(JoinPath(target, kCatalogueFileName), ec)) {
        versions_ = OrderedVersions(ReadCatalogue(target, CatalogueHeader::Desktop));
        grid_->setColumnHidden(ccBackupName, true);
    }
    applyFilter();
    filter_->setFocus();
    QApplication::restoreOverrideCursor();
}

void ImmediateRestorePage::applyFilter()
{
    // shown_ is cut back to its header, the header text is reset, and the filtered rows are
    // appended after it.
    Table shown = FilteredVersions(versions_, fromQ(filter_->text()));
    shown_.resize(1);
    setHeaders();
    shown_.insert(shown_.end(), shown.begin(), shown.end());
    model_->reload();
}

bool ImmediateRestorePage::restoreSelected()
{
    context().window->saveSettings();
    const std::string target = trimmed(context().settings.imTargetDir);
    const int record = grid_->selectedRecord();
    // The record is 0-based, so its row in shown_ is record + 1. That row must exist below the
    // header.
    if (target.empty() || record < 0 || static_cast<std::size_t>(record) + 1 >= shown_.size())
        return false;
    // The row is copied, so changes to shown_ while dialogs are open cannot affect it.
    const TableRow version = shown_[static_cast<std::size_t>(record) + 1];

    restore_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TBackupFile engine;
    setUpRestoreEngine(engine);
    bool declined = false;
    bool restored = false;
    // The question is asked only for existing files. The wait cursor is lifted for the dialog, and
    // the grid is repainted afterwards.
    engine.OnRestoreFile = [&](TBackupFile&, std::string& fileName, DosDateTime, bool& doRestore) {
        std::error_code ec;
        // Asked only when there is a file to replace.
        if (!std::filesystem::exists(fileName, ec))
            return;
        QApplication::restoreOverrideCursor();
        doRestore = context().messages.ask(text(kExistsText) + QLatin1Char(' ') + toQ(fileName) +
                                           QStringLiteral("\n\r") + text(kReplaceQuestionText));
        // Only the answer to the latest question is kept; a later yes clears an earlier no.
        declined = !doRestore;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        grid_->viewport()->update();
    };
    // Any file reported restored makes the whole restore count as done, and each one is announced.
    engine.OnFileRestored = [&](TBackupFile&, std::string& fileName, int&) {
        restored = true;
        QApplication::restoreOverrideCursor();
        context().messages.information(text(kRestoredText) + QStringLiteral(" \n\r") + toQ(fileName));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    bool ok = false;
    // An unacceptable archive name leaves ok false, so the failure message follows unless a
    // replacement was declined.
    if (isPlainName(version[ccBackupName])) {
        try {
            ok = engine.Restore(JoinPath(target, version[ccBackupName]), std::string());
        } catch (...) {
            ok = false;
        }
    }
    QApplication::restoreOverrideCursor();
    // The error appears when the restore failed or restored nothing, unless the user declined a
    // replacement. Declining the only file gives no message and a false result.
    if ((!ok || !restored) && !declined)
        context().messages.error(text(kNotRestoredText));
    grid_->viewport()->update();
    restore_->setEnabled(true);
    // The result is whether at least one file was restored, not whether Restore returned true.
    return restored;
}

} // namespace ulvex::desktop
