#pragma once

// The FTP backup page: the FTP job list and the full and incremental FTP
// backup buttons.

#include "desktop/page.h"

namespace ulvex::desktop {

class FtpBackupPage : public Page {
    Q_OBJECT
public:
    explicit FtpBackupPage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    bool showsOverallProgress() const override { return true; }
    int helpTopic() const override { return 13; }
};

} // namespace ulvex::desktop
