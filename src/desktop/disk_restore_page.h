#pragma once

// The disk restore page: choose a job's archive and restore its files.

#include "desktop/page.h"

namespace ulvex::desktop {

class DiskRestorePage : public Page {
    Q_OBJECT
public:
    explicit DiskRestorePage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    bool showsOverallProgress() const override { return true; }
    int helpTopic() const override { return 11; }
};

} // namespace ulvex::desktop
