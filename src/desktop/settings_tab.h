#pragma once

// The base of the tabs of the settings page. A tab shows part of the
// DesktopSettings (load), writes it back (store) and marks the settings as
// changed on every edit by the user (not while it loads).

#include "common/desktop_settings.h"
#include "desktop/desktop_context.h"

#include <QWidget>

class QSpinBox;

namespace ulvex::desktop {

class SettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTab(DesktopContext& context, QWidget* parent = nullptr)
        : QWidget(parent), context_(context)
    {
    }

    virtual QString title() const = 0;
    // The help text shown below the tab (help1 ... help23).
    virtual int helpText() const = 0;
    virtual void applyLanguage() = 0;
    virtual void load(const DesktopSettings& settings) = 0;
    virtual void store(DesktopSettings& settings) const = 0;

protected:
    DesktopContext& context() const { return context_; }
    QString text(int number) const { return context_.text(number); }

    // Every user edit of `editor` (a line edit, spin box, check box, radio
    // button, text editor or combo box) marks the settings as changed.
    void watch(QWidget* editor);
    void markChanged();
    // A spin box over a setting's range, watched.
    QSpinBox* rangeSpin(SettingRange range);

    // While it lives, edits do not mark the settings as changed.
    class Loading {
    public:
        explicit Loading(const SettingsTab& tab) : tab_(tab), was_(tab.loading_)
        {
            tab_.loading_ = true;
        }
        ~Loading() { tab_.loading_ = was_; }

    private:
        const SettingsTab& tab_;
        bool was_;
    };

private:
    DesktopContext& context_;
    mutable bool loading_ = false;
};

} // namespace ulvex::desktop
