/*
 * A row for a program path made of a line edit, a chooser button, a test button and a result
 * label. The chooser fills the edit from a file dialog and emits edited, just as typing does. The
 * test runs the trimmed program synchronously through RunAndWait, together with a timestamp, and
 * writes its exit code into the label.
 */
#include "desktop/program_field.h"

#include "desktop/qt_text.h"
#include "desktop/ui_texts.h"
#include "platform/process.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace ulvex::desktop {

ProgramField::ProgramField(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new QLineEdit(this);
    choose_ = new QToolButton(this);
    choose_->setIcon(QIcon::fromTheme(QStringLiteral("document-open"),
                                      QIcon(QStringLiteral(":/icons/file.svg"))));
    test_ = new QPushButton(this);
    result_ = new QLabel(this);
    // Sized for the widest expected result, a three-digit exit code, so the row keeps its layout
    // when the text changes.
    result_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Exitcode = 000")));
    layout->addWidget(edit_, 1);
    layout->addWidget(choose_);
    layout->addWidget(test_);
    layout->addWidget(result_);
    // Giving focus to the field passes it on to the line edit.
    setFocusProxy(edit_);
    connect(choose_, &QToolButton::clicked, this, &ProgramField::choose);
    connect(test_, &QPushButton::clicked, this, &ProgramField::runTest);
    connect(edit_, &QLineEdit::textEdited, this, &ProgramField::edited);
}

QString ProgramField::text() const
{
    return edit_->text();
}

void ProgramField::setText(const QString& text)
{
    edit_->setText(text);
}

void ProgramField::setTestCaption(const QString& caption, const QString& hint)
{
    test_->setText(caption);
    test_->setToolTip(hint);
}

void ProgramField::runTest()
{
    const QString program = edit_->text().trimmed();
    // An empty or whitespace-only path runs nothing and leaves the label as it was.
    if (program.isEmpty())
        return;
    result_->setText(QStringLiteral("Running..."));
    test_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // While waiting, the callback processes only non-input events, so the window repaints but
    // ignores clicks and keys; the button stays disabled until the run returns.
    const RunResult result = RunAndWait(fromQ(program), fromQ(stamp), [] {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    QApplication::restoreOverrideCursor();
    test_->setEnabled(true);
    result_->setText(QStringLiteral("Exitcode = %1").arg(result.exitCode));
}

void ProgramField::choose()
{
    QString start;
    const QFileInfo current(edit_->text().trimmed());
    // The dialog starts in the program's folder only when the trimmed path names something that
    // exists; otherwise start stays empty.
    if (!edit_->text().trimmed().isEmpty() && current.exists())
        start = current.absolutePath();
    const QString file =
        QFileDialog::getOpenFileName(this, toQ(ui::fixed::SelectFileTitle), start);
    if (file.isEmpty())
        return;
    // setText does not emit textEdited, so edited is emitted by hand to report the change.
    edit_->setText(file);
    emit edited();
}

} // namespace ulvex::desktop
