#include "desktop/disk_backup_page.h"

#include "desktop/ui_texts.h"

#include <QVBoxLayout>

namespace ulvex::desktop {

DiskBackupPage::DiskBackupPage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    new QVBoxLayout(this);
}

QString DiskBackupPage::title() const
{
    return text(ui::PageDiskBackup);
}

void DiskBackupPage::applyLanguage()
{
}

} // namespace ulvex::desktop
