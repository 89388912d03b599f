#include "desktop/disk_restore_page.h"

#include "desktop/ui_texts.h"

#include <QVBoxLayout>

namespace ulvex::desktop {

DiskRestorePage::DiskRestorePage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    new QVBoxLayout(this);
}

QString DiskRestorePage::title() const
{
    return text(ui::PageDiskRestore);
}

void DiskRestorePage::applyLanguage()
{
}

} // namespace ulvex::desktop
