#pragma once

// The immediate backup page: the watched folders and the queue of changed
// files.

#include "desktop/page.h"

namespace ulvex::desktop {

class ImmediateBackupPage : public Page {
    Q_OBJECT
public:
    explicit ImmediateBackupPage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    bool showsOverallProgress() const override { return false; }
    int helpTopic() const override { return 19; }
};

} // namespace ulvex::desktop
