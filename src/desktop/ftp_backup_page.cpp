#include "desktop/ftp_backup_page.h"

#include "desktop/ui_texts.h"

#include <QVBoxLayout>

namespace ulvex::desktop {

FtpBackupPage::FtpBackupPage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    new QVBoxLayout(this);
}

QString FtpBackupPage::title() const
{
    return text(ui::PageFtpBackup);
}

void FtpBackupPage::applyLanguage()
{
}

} // namespace ulvex::desktop
