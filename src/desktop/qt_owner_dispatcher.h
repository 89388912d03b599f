#pragma once

// The window thread as the owner of directory monitors: a monitor's worker
// thread posts each change batch here, and the batch's events run on the
// window thread in the order they were posted. Tasks still queued when the
// dispatcher goes are dropped, so it must outlive its monitors only.

#include "platform/owner_dispatcher.h"

#include <QObject>

namespace ulvex::desktop {

class QtOwnerDispatcher : public QObject, public TOwnerDispatcher {
    Q_OBJECT
public:
    using QObject::QObject;

    void post(std::function<void()> task) override;
};

} // namespace ulvex::desktop
