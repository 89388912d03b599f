/*
 * Keeps one running copy per user and data folder. listen() first probes the server name; if no
 * copy answers, it becomes the server for that name. handOver() is the second copy's side: it
 * sends one encoded line and blocks until one answer line comes back. onConnection() answers each
 * incoming line through the handler given to setHandler. The constructor fixes the name once, so
 * both copies must pass the same data folder text to meet.
 */
#include "desktop/single_instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <unistd.h>

namespace ulvex::desktop {

namespace {

// Each argument is percent-encoded, so blanks, newlines and "%" inside it cannot split the line.
// An empty argument becomes a lone "%", which encoding never yields because a literal % turns into
// "%25". For example, {"-a", "", "x y"} gives "-a % x%20y\n".
QByteArray EncodeArguments(const QStringList& arguments)
{
    QByteArray line;
    for (const QString& a : arguments) {
        if (!line.isEmpty())
            line += ' ';
        // An empty argument still needs a mark of its own.
        line += a.isEmpty() ? QByteArray("%") : QUrl::toPercentEncoding(a);
    }
    return line + '\n';
}

QStringList DecodeArguments(const QByteArray& line)
{
    QStringList arguments;
    // trimmed() drops the newline, and empty parts from doubled blanks are skipped.
    for (const QByteArray& part : line.trimmed().split(' ')) {
        if (part.isEmpty())
            continue;
        arguments.append(part == "%" ? QString() : QUrl::fromPercentEncoding(part));
    }
    return arguments;
}

// NoAnswer is never a word on the wire, so it falls back to "raised".
QByteArray AnswerWord(HandOver answer)
{
    switch (answer) {
    case HandOver::Raised: return "raised\n";
    case HandOver::Taken: return "taken\n";
    case HandOver::Busy: return "busy\n";
    case HandOver::NoAnswer: break;
    }
    return "raised\n";
}

HandOver ParseAnswer(const QByteArray& word)
{
    const QByteArray w = word.trimmed();
    if (w == "raised")
        return HandOver::Raised;
    if (w == "taken")
        return HandOver::Taken;
    if (w == "busy")
        return HandOver::Busy;
    // Any unknown word, including an empty line, counts as no answer.
    return HandOver::NoAnswer;
}

// Caps one request line; a client sending more without a newline is cut off.
constexpr int kMaxLineBytes = 64 * 1024;

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), name_(serverName(dataFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& dataFolder)
{
    // The first 16 hex digits of the folder's SHA-256, plus the effective user id, keep names
    // apart per user and folder, giving "ulvexbackup-1000-" followed by 16 hex digits for uid
    // 1000.
    const QByteArray hash =
        QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("ulvexbackup-%1-%2").arg(geteuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::listen()
{
    {
        // The block scope closes the probe socket before this copy starts listening.
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(1000))
            return false;
    }
    server_ = new QLocalServer(this);
    // Only the same user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The probe got no answer, so a failing listen is taken as a leftover socket name.
    if (!server_->listen(name_)) {
        // Left behind by a copy that ended without closing it.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_))
            return true; // go on without the guard rather than not at all
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

HandOver SingleInstance::handOver(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs))
        return HandOver::NoAnswer;
    socket.write(EncodeArguments(arguments));
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOver::NoAnswer;
    // Each wait gets the full timeout, so the whole exchange can take several times timeoutMs.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return HandOver::NoAnswer;
    }
    return ParseAnswer(socket.readLine());
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Bytes pile up over several readyRead calls until a newline arrives or the cap is
            // passed.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLineBytes)
                    socket->abort();
                return;
            }
            const QStringList arguments = DecodeArguments(socket->readLine(kMaxLineBytes));
            // With no handler set, every second start is told "raised".
            const HandOver answer = handler_ ? handler_(arguments) : HandOver::Raised;
            socket->write(AnswerWord(answer));
            socket->flush();
            // Each connection carries one request and one answer.
            socket->disconnectFromServer();
        });
    }
}

} // namespace ulvex::desktop
