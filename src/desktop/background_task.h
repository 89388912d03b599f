#pragma once

// Work that would hold the window (connecting to a server, a folder listing,
// a download) done on a thread of its own, one piece at a time: `work` runs
// there, then `done` on the window thread. The owner's destruction waits for
// work still under way, so `work` may use the owner's members.

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <functional>
#include <utility>

namespace ulvex::desktop {

class BackgroundTask : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BackgroundTask() override
    {
        if (thread_) {
            thread_->wait();
            delete thread_;
        }
    }

    bool busy() const { return thread_ != nullptr; }

    // False (and nothing starts) while earlier work is under way.
    bool start(std::function<void()> work, std::function<void()> done)
    {
        if (thread_)
            return false;
        thread_ = QThread::create(std::move(work));
        connect(thread_, &QThread::finished, this, [this, done = std::move(done)] {
            thread_->deleteLater();
            thread_ = nullptr;
            if (done)
                done();
        }, Qt::QueuedConnection);
        thread_->start();
        return true;
    }

    // Serves window events until the work is done (tests, closing).
    void waitDone()
    {
        while (thread_)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

private:
    QThread* thread_ = nullptr;
};

} // namespace ulvex::desktop
