/*
 * Helpers for the settings tabs: editors registered with watch report every edit to markChanged,
 * which sets the window's settings-changed marker unless the tab is loading.
 */
#include "desktop/settings_tab.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace ulvex::desktop {

void SettingsTab::markChanged()
{
    // Filling the editors from stored settings fires the same change signals, and loading_ keeps
    // those from counting as edits.
    if (!loading_)
        context_.state.markSettingsChanged();
}

QSpinBox* SettingsTab::rangeSpin(SettingRange range)
{
    auto* spin = new QSpinBox(this);
    spin->setRange(range.min, range.max);
    spin->setMinimumWidth(90);
    // The spin box is watched when it is created, so callers need not call watch for it.
    watch(spin);
    return spin;
}

void SettingsTab::watch(QWidget* editor)
{
    // The types are tried in order. Check boxes and radio buttons match QAbstractButton and report
    // through toggled. An editor of none of these types gets no connection, and its edits are not
    // noticed.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        connect(line, &QLineEdit::textChanged, this, [this] { markChanged(); });
    else if (auto* spin = qobject_cast<QSpinBox*>(editor))
        connect(spin, &QSpinBox::valueChanged, this, [this] { markChanged(); });
    else if (auto* button = qobject_cast<QAbstractButton*>(editor))
        connect(button, &QAbstractButton::toggled, this, [this] { markChanged(); });
    else if (auto* text = qobject_cast<QPlainTextEdit*>(editor))
        connect(text, &QPlainTextEdit::textChanged, this, [this] { markChanged(); });
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { markChanged(); });
}

} // namespace ulvex::desktop
