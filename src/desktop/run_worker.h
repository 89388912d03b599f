#pragma once

// Runs one run step (a backup, a restore, a transfer) on a worker thread
// while the window stays responsive.
//
// - The step gets a RunContext. It checks `shouldContinue()` between its
//   steps; Abort clears the window's continue flag, so a step that checks at
//   least every few hundred milliseconds ends within a second.
// - `post()` hands a closure to the window thread as a queued call: progress,
//   report lines, labels. The worker does not wait for it.
// - `ask()` runs a closure on the window thread and blocks the worker until
//   it returns (a question to the user, a message box through Messages). The
//   window never waits on the worker: `waitFinished()` keeps serving events,
//   so a question asked while the window waits is still answered.
// - `finished` is emitted on the window thread after the step returned and
//   every posted closure ran.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace ulvex::desktop {

class RunContext {
public:
    RunContext(QObject* window, std::atomic<bool>& continueFlag)
        : window_(window), continue_(continueFlag)
    {
    }

    bool shouldContinue() const { return continue_.load(); }
    void abort() { continue_.store(false); }

    // Runs `onWindow` later on the window thread.
    void post(std::function<void()> onWindow) const;

    // Runs `onWindow` on the window thread and waits for its result.
    template <typename T>
    T ask(std::function<T()> onWindow) const
    {
        T result{};
        askVoid([&] { result = onWindow(); });
        return result;
    }
    void askVoid(const std::function<void()>& onWindow) const;

private:
    QObject* window_;
    std::atomic<bool>& continue_;
};

class RunWorker : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(RunContext&)>;

    // `continueFlag` is the window's; it is set at the start of each run.
    explicit RunWorker(std::atomic<bool>& continueFlag, QObject* parent = nullptr);
    ~RunWorker() override;

    // Starts the step; false when a step is still running.
    bool start(Step step);
    bool running() const { return thread_ != nullptr; }
    // Clears the continue flag; the step ends its own way.
    void abort() { continue_.store(false); }
    // Serves window events until the step has finished or `milliseconds`
    // passed; true when it finished.
    bool waitFinished(int milliseconds);

signals:
    void finished();

private:
    void onThreadFinished();

    std::atomic<bool>& continue_;
    QThread* thread_ = nullptr;
    std::unique_ptr<RunContext> context_;
};

} // namespace ulvex::desktop
