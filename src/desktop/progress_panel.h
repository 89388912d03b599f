#pragma once

// The overall-progress panel below the disk and FTP pages: the overall
// progress bar, the result line, the settings-changed notice and Abort.
// Abort clears the window's continue flag.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ulvex::desktop {

struct DesktopContext;

class ProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPanel(DesktopContext& context, QWidget* parent = nullptr);

    void applyLanguage();
    // 0 to 100.
    void setProgress(int percent);
    void setResult(const QString& text);
    void setAbortEnabled(bool on);
    QPushButton* abortButton() const { return abort_; }

private:
    DesktopContext& context_;
    QLabel* caption_;
    QProgressBar* bar_;
    QLabel* result_;
    QLabel* settingsChanged_;
    QPushButton* abort_;
};

} // namespace ulvex::desktop
