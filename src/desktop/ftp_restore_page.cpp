#include "desktop/ftp_restore_page.h"

#include "desktop/ui_texts.h"

#include <QVBoxLayout>

namespace ulvex::desktop {

FtpRestorePage::FtpRestorePage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    new QVBoxLayout(this);
}

QString FtpRestorePage::title() const
{
    return text(ui::PageFtpRestore);
}

void FtpRestorePage::applyLanguage()
{
}

} // namespace ulvex::desktop
