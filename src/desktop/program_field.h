#pragma once

// A program field of the settings page ("Run before FULL backup:"): a line
// edit, a file chooser titled "Select file" that opens in the folder of the
// current program, and a Test button that runs the program with the current
// time as "yyyymmddhhnnss" and shows its exit code.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ulvex::desktop {

class ProgramField : public QWidget {
    Q_OBJECT
public:
    explicit ProgramField(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setTestCaption(const QString& caption, const QString& hint);
    // The test runs the program and waits, serving window events meanwhile.
    void runTest();

signals:
    void edited();

private:
    void choose();

    QLineEdit* edit_;
    QToolButton* choose_;
    QPushButton* test_;
    QLabel* result_;
};

} // namespace ulvex::desktop
