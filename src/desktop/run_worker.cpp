/*
 * Runs one step function on its own QThread and gives it a RunContext whose closures are carried
 * back to the RunWorker's thread, the one the RunContext is created with. start() builds the
 * context and thread, and a queued finished connection brings control back to onThreadFinished().
 * That method joins and deletes the thread, drops the context and emits finished. waitFinished()
 * spins a local event loop until that happens or the time runs out, and the destructor relies on
 * it.
 */
#include "desktop/run_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace ulvex::desktop {

void RunContext::post(std::function<void()> onWindow) const
{
    // Queued: the closure runs when the window thread's event loop reaches it, and the caller
    // returns at once.
    QMetaObject::invokeMethod(window_, std::move(onWindow), Qt::QueuedConnection);
}

void RunContext::askVoid(const std::function<void()>& onWindow) const
{
    // On the window thread itself a blocking queued call would deadlock, so the closure runs
    // directly instead.
    if (QThread::currentThread() == window_->thread()) {
        onWindow();
        return;
    }
    QMetaObject::invokeMethod(window_, onWindow, Qt::BlockingQueuedConnection);
}

RunWorker::RunWorker(std::atomic<bool>& continueFlag, QObject* parent)
    : QObject(parent), continue_(continueFlag)
{
}

RunWorker::~RunWorker()
{
    if (thread_) {
        // The step must not outlive the window: stop it and wait. Questions it
        // asks meanwhile cannot be served any more, so it is told to stop first.
        continue_.store(false);
        waitFinished(30000);
        if (thread_) {
            thread_->wait();
            delete thread_;
        }
    }
}

bool RunWorker::start(Step step)
{
    if (thread_)
        return false;
    continue_.store(true);
    // The context's window object is this RunWorker, so posted and asked closures run on the
    // thread this object lives in.
    context_ = std::make_unique<RunContext>(this, continue_);
    RunContext* context = context_.get();
    thread_ = QThread::create([step = std::move(step), context] { step(*context); });
    // Queued so that onThreadFinished runs on this object's thread, never on the worker thread
    // that is ending.
    connect(thread_, &QThread::finished, this, &RunWorker::onThreadFinished, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void RunWorker::onThreadFinished()
{
    if (!thread_)
        return;
    // The finished signal may arrive before the thread has fully returned; wait() makes the delete
    // below safe.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    context_.reset();
    emit finished();
}

bool RunWorker::waitFinished(int milliseconds)
{
    if (!thread_)
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &RunWorker::finished, &loop, &QEventLoop::quit);
    timeout.start(milliseconds);
    loop.exec();
    // True only if onThreadFinished ran inside the loop and cleared thread_.
    return thread_ == nullptr;
}

} // namespace ulvex::desktop
