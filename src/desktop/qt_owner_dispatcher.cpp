/*
 * Queues each task so it runs later on this object's thread through the Qt event loop, in posting
 * order.
 */
#include "desktop/qt_owner_dispatcher.h"

#include <QMetaObject>

namespace ulvex::desktop {

void QtOwnerDispatcher::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

} // namespace ulvex::desktop
