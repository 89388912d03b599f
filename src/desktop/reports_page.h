#pragma once

// The reports page: the report of the last run, or any report file the user
// opens; at start the newest report file of the report folder.

#include "desktop/page.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ulvex::desktop {

class ReportsPage : public Page {
    Q_OBJECT
public:
    explicit ReportsPage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    int helpTopic() const override { return 1; }

    // Shows a report and its file name.
    void showReport(const QStringList& lines, const QString& name);
    // The newest report file of `folder`; nothing changes when there is none.
    void loadLatest(const QString& folder);
    // Shows a report file (its name without folder in the name label).
    bool loadFile(const QString& path);

    QString shownName() const;
    QString shownText() const;

private:
    void openOther();

    QLabel* nameCaption_;
    QLabel* name_;
    QPlainTextEdit* text_;
    QPushButton* other_;
    QString folder_;
};

} // namespace ulvex::desktop
