#pragma once

// The disk backup page: the disk job list, the full and incremental backup
// buttons and the run's progress.

#include "desktop/page.h"

namespace ulvex::desktop {

class DiskBackupPage : public Page {
    Q_OBJECT
public:
    explicit DiskBackupPage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    bool showsOverallProgress() const override { return true; }
    int helpTopic() const override { return 10; }
};

} // namespace ulvex::desktop
