#pragma once

// One running copy of the desktop program per user and data folder.
//
// The first copy listens on a local socket named after the user and the data
// folder. A second start connects and sends its arguments (one line, each
// argument percent-encoded, separated by blanks) and reads one word back:
//   "raised"  the first copy brought its window to the front: exit 0;
//   "taken"   the first copy took over the run switches: exit 0;
//   "busy"    the first copy is busy with a run and refused them: exit 1.
// A socket left behind by a copy that died is removed and taken over.

#include <QObject>
#include <QStringList>

#include <functional>

class QLocalServer;

namespace ulvex::desktop {

enum class HandOver { Raised, Taken, Busy, NoAnswer };

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` tells copies apart: the user and the data folder.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString serverName(const QString& dataFolder);

    // Becomes the first copy; false when another copy answers.
    bool listen();
    // Sends `arguments` to the running copy and returns its answer.
    HandOver handOver(const QStringList& arguments, int timeoutMs = 5000);

    // The first copy's answer to a second start: called with the arguments;
    // returns the answer word to send.
    using Handler = std::function<HandOver(const QStringList& arguments)>;
    void setHandler(Handler handler) { handler_ = std::move(handler); }

private:
    void onConnection();

    QString name_;
    QLocalServer* server_ = nullptr;
    Handler handler_;
};

} // namespace ulvex::desktop
