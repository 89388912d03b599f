#include "desktop/immediate_backup_page.h"

#include "desktop/ui_texts.h"

#include <QVBoxLayout>

namespace ulvex::desktop {

ImmediateBackupPage::ImmediateBackupPage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    new QVBoxLayout(this);
}

QString ImmediateBackupPage::title() const
{
    return text(ui::PageImmediateBackup);
}

void ImmediateBackupPage::applyLanguage()
{
}

} // namespace ulvex::desktop
