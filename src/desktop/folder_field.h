#pragma once

// A folder field of the settings page: a line edit with a chooser button.
// When the field is left with a text, the folder is created with all missing
// parents; when that fails, `createError` is shown through Messages.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace ulvex::desktop {

class Messages;

class FolderField : public QWidget {
    Q_OBJECT
public:
    FolderField(Messages& messages, QString chooserTitle, QString createError,
                QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }
    // Creates the folder of a non-empty field; false (and the message) on
    // failure.
    bool createFolder();

signals:
    // The user typed or chose a folder.
    void edited();

private:
    void choose();

    Messages& messages_;
    QString chooserTitle_;
    QString createError_;
    QLineEdit* edit_;
    QToolButton* button_;
};

} // namespace ulvex::desktop
