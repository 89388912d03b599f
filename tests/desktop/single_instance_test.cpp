// One running copy: a second start of the real program raises the first and
// ends with 0; run switches are taken over by an idle first copy, refused
// with 1 while it is busy; the first copy then runs them and ends by itself.

#include "desktop_fixture.h"

#include "desktop/single_instance.h"
#include "support/free_port.h"

#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartHandsOverAndEnds();
};

namespace {

const QString kProgram = QStringLiteral(ULVEX_BINARY_DIR "/bin/ulvexbackup");

QProcessEnvironment Environment(const DesktopFixture& f)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ULVEXBACKUP_DATA_DIR", toQ(f.data().string()));
    env.insert("XDG_CONFIG_HOME", toQ((f.dir().path() / "config").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ULVEXBACKUP_SHUTDOWN_COMMAND", "true");
    env.insert("ULVEXBACKUP_SERVICE_BACKEND", "supervisor");
    env.insert("ULVEXBACKUP_STATUS_PORT", QString::number(FreePort()));
    return env;
}

// Runs a second copy to its end; its exit code (-1 when it did not end).
int RunSecond(const DesktopFixture& f, const QStringList& arguments)
{
    QProcess second;
    second.setProcessEnvironment(Environment(f));
    second.start(kProgram, arguments);
    if (!second.waitForFinished(20000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

bool Listening(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(200);
}

} // namespace

void SingleInstanceTest::secondStartHandsOverAndEnds()
{
    DesktopFixture f;
    // Not a first start and no installation asked: the service is left alone.
    f.writeData("ulvexbackup.cfg", "[Gui]\r\nTaal=English\r\n[Service]\r\ninstall=0\r\n");
    QProcess first;
    first.setProcessEnvironment(Environment(f));
    first.start(kProgram, {"h"});
    QVERIFY(first.waitForStarted());
    const QString name = SingleInstance::serverName(toQ(f.data().string()));
    QTRY_VERIFY_WITH_TIMEOUT(Listening(name), 20000);

    QCOMPARE(RunSecond(f, {}), 0);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(RunSecond(f, {"di"}), 0);
    // The first copy now waits to run them: it is busy for another copy's runs.
    QCOMPARE(RunSecond(f, {"FF"}), 1);
    // It runs the incremental disk backup it took over, and closes after it.
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
}

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
