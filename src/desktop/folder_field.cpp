/*
 * Combines a line edit and a folder-chooser button, and creates the entered folder, with any
 * missing parents, once editing ends. The editingFinished handler acts only on modified text, and
 * setText clears that flag, so loading a value never creates a folder. choose() writes the cleaned
 * dialog path, emits edited() itself, then creates the folder. Failures show the error text given
 * at construction through Messages.
 */
#include "desktop/folder_field.h"

#include "desktop/messages.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace ulvex::desktop {

FolderField::FolderField(Messages& messages, QString chooserTitle, QString createError,
                         QWidget* parent)
    : QWidget(parent), messages_(messages), chooserTitle_(std::move(chooserTitle)),
      createError_(std::move(createError))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new QLineEdit(this);
    button_ = new QToolButton(this);
    button_->setIcon(QIcon::fromTheme(QStringLiteral("folder-open"),
                                      QIcon(QStringLiteral(":/icons/folder.svg"))));
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    setFocusProxy(edit_);
    connect(button_, &QToolButton::clicked, this, &FolderField::choose);
    connect(edit_, &QLineEdit::textEdited, this, &FolderField::edited);
    connect(edit_, &QLineEdit::editingFinished, this, [this] {
        // Only typed changes create a folder. The flag is reset first, so a second editingFinished
        // for the same text (Enter, then leaving the field) does not try again.
        if (edit_->isModified()) {
            edit_->setModified(false);
            createFolder();
        }
    });
}

QString FolderField::text() const
{
    return edit_->text();
}

void FolderField::setText(const QString& text)
{
    edit_->setText(text);
    edit_->setModified(false);
}

bool FolderField::createFolder()
{
    const QString folder = edit_->text().trimmed();
    // A blank field needs no folder and counts as success.
    if (folder.isEmpty())
        return true;
    if (QDir().mkpath(folder))
        return true;
    messages_.error(createError_);
    return false;
}

void FolderField::choose()
{
    const QString folder = QFileDialog::getExistingDirectory(this, chooserTitle_, edit_->text());
    if (folder.isEmpty())
        return;
    edit_->setText(QDir::cleanPath(folder));
    // setText does not emit textEdited, so edited is raised here by hand.
    emit edited();
    createFolder();
}

} // namespace ulvex::desktop
