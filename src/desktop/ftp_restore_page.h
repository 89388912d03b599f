#pragma once

// The FTP restore page: choose a server, a backup and a date, and restore.

#include "desktop/page.h"

namespace ulvex::desktop {

class FtpRestorePage : public Page {
    Q_OBJECT
public:
    explicit FtpRestorePage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    bool showsOverallProgress() const override { return true; }
    int helpTopic() const override { return 14; }
};

} // namespace ulvex::desktop
