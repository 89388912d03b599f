/*
 * Supplies the table view and item delegate used for the job lists. The delegate asks the
 * TableModel for each column's kind and makes a folder field with a chooser button, a day-name
 * combo box, an HH:mm time editor, no editor for check-box and read-only columns, or the standard
 * editor for text. setEditorData and setModelData move the cell's string in and out of whichever
 * editor was made. JobGrid shows the model with single whole-row selection and keeps column widths
 * in QSettings under its grid name. loadColumnWidths marks the columns with a stored width, and
 * fitColumns, run then and on every model reset, sizes only the other columns to their contents.
 */
#include "desktop/job_grid.h"

#include "desktop/table_model.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>

namespace ulvex::desktop {

namespace {

// One format is used both to read and to write times, so a time the editor stored always parses
// back when the cell is edited again.
const char* const kTimeFormat = "HH:mm";

// A line edit with a small button that opens a folder chooser.
class FolderEditor : public QWidget {
public:
    // `title` heads the chooser: the column's title ("Source folder", ...).
    FolderEditor(QWidget* parent, QString title) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        edit = new QLineEdit(this);
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        // Focus given to the cell editor passes on to the line edit, so typing goes straight into
        // the text.
        setFocusProxy(edit);
        connect(button, &QToolButton::clicked, this, [this, title] {
            // The chooser opens at the folder already typed. A cancelled dialog returns an empty
            // string, which leaves the text as it was.
            const QString folder = QFileDialog::getExistingDirectory(this, title, edit->text());
            if (!folder.isEmpty())
                edit->setText(folder);
        });
    }
    QLineEdit* edit;
};

} // namespace

QWidget* TableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // With a model that is not a TableModel there are no column kinds, and every cell gets the
    // standard editor.
    const auto* model = qobject_cast<const TableModel*>(index.model());
    if (!model)
        return QStyledItemDelegate::createEditor(parent, option, index);
    switch (model->kind(index.column())) {
    case ColumnKind::Folder:
        // The column's display title becomes the heading of the folder chooser.
        return new FolderEditor(
            parent, model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
    case ColumnKind::DayCombo: {
        auto* combo = new QComboBox(parent);
        combo->addItems(model->dayNames());
        return combo;
    }
    case ColumnKind::Time: {
        auto* edit = new QTimeEdit(parent);
        edit->setDisplayFormat(QString::fromLatin1(kTimeFormat));
        return edit;
    }
    case ColumnKind::CheckBox:
    case ColumnKind::ReadOnly:
        // Returning null means that a double click or key press opens no editor in these columns.
        return nullptr;
    case ColumnKind::Text:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString value = index.data(Qt::EditRole).toString();
    // FolderEditor has no Q_OBJECT macro, so qobject_cast cannot identify it and dynamic_cast is
    // used instead.
    if (auto* folder = dynamic_cast<FolderEditor*>(editor)) {
        folder->edit->setText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A value that is not among the day names makes findText return -1, which leaves the combo
        // box with no current item.
        combo->setCurrentIndex(combo->findText(value));
    } else if (auto* time = qobject_cast<QTimeEdit*>(editor)) {
        const QTime parsed = QTime::fromString(value, QString::fromLatin1(kTimeFormat));
        // Text that does not parse as HH:mm, an empty cell included, starts the editor at 00:00.
        time->setTime(parsed.isValid() ? parsed : QTime(0, 0));
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void TableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const
{
    if (auto* folder = dynamic_cast<FolderEditor*>(editor)) {
        // Folder text is trimmed before it reaches the model.
        model->setData(index, folder->edit->text().trimmed(), Qt::EditRole);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, combo->currentText(), Qt::EditRole);
    } else if (auto* time = qobject_cast<QTimeEdit*>(editor)) {
        // Always the five-character form.
        model->setData(index, time->time().toString(QString::fromLatin1(kTimeFormat)),
                       Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

JobGrid::JobGrid(TableModel* model, QString gridName, QWidget* parent)
    : QTableView(parent), model_(model), gridName_(std::move(gridName))
{
    setModel(model_);
    // The delegate is parented to the view, so it is destroyed together with the view.
    setItemDelegate(new TableDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a double click, on the platform's edit key, on any typed key, or on a
    // click on a cell that is already selected.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    horizontalHeader()->setStretchLastSection(true);
    // Rows are eight pixels taller than one line of text, which leaves room for the editors.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setAlternatingRowColors(true);
    // New titles (another language) or new content: unstored widths refit.
    connect(model_, &QAbstractItemModel::modelReset, this, &JobGrid::fitColumns);
}

int JobGrid::selectedRecord() const
{
    const QModelIndex current = currentIndex();
    // Without a current index the result is -1. The row is the model's own row because the view
    // shows model_ directly.
    return current.isValid() ? current.row() : -1;
}

void JobGrid::loadColumnWidths()
{
    QSettings settings(QStringLiteral("UlvexBackup"), QStringLiteral("Settings"));
    settings.beginGroup(gridName_);
    // Every flag starts false, sized to the current column count. A column is marked only when a
    // valid, non-negative whole-number width is found for it.
    stored_.assign(static_cast<std::size_t>(model_->columnCount()), false);
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QVariant width = settings.value(QStringLiteral("Col%1").arg(c));
        if (!width.isValid())
            continue;
        bool ok = false;
        const int w = width.toInt(&ok);
        // A width that is not a number, or a negative width, is ignored, and the column is left
        // for fitColumns to size.
        if (!ok || w < 0)
            continue;
        stored_[static_cast<std::size_t>(c)] = true;
        // A stored 0 is how saveColumnWidths records a hidden column. For example, Col2=0 hides
        // column 2, and Col2=120 sets column 2 to 120 pixels.
        if (w == 0)
            setColumnHidden(c, true);
        else
            setColumnWidth(c, w);
    }
    fitColumns();
}

void JobGrid::fitColumns()
{
    for (int c = 0; c < model_->columnCount(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Columns past the end of stored_, for example when no widths have been loaded yet, count
        // as unstored. Hidden columns are never resized.
        if ((i >= stored_.size() || !stored_[i]) && !isColumnHidden(c))
            resizeColumnToContents(c);
    }
}

void JobGrid::saveColumnWidths() const
{
    QSettings settings(QStringLiteral("UlvexBackup"), QStringLiteral("Settings"));
    settings.beginGroup(gridName_);
    for (int c = 0; c < model_->columnCount(); ++c)
        settings.setValue(QStringLiteral("Col%1").arg(c), isColumnHidden(c) ? 0 : columnWidth(c));
}

} // namespace ulvex::desktop
