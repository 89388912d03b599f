#pragma once

// The immediate restore page: the saved versions and their restore.

#include "desktop/page.h"

namespace ulvex::desktop {

class ImmediateRestorePage : public Page {
    Q_OBJECT
public:
    explicit ImmediateRestorePage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    bool showsOverallProgress() const override { return false; }
    int helpTopic() const override { return 20; }
};

} // namespace ulvex::desktop
