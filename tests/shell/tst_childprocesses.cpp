// The processes a test starts (the broker, the local campus server, the application)
// end with the test however it ends. A test that aborts, crashes or is killed (a runner's
// time-out) never reaches its fixtures' stop: here a run of this program (with
// --start-then-end) starts them as the end-to-end tests do and ends so, and none of them
// is left behind.

#include "AppFixture.h"

#include "support/AppProcess.h"
#include "support/TestDataFolder.h"
#include "support/TiedProcess.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Starting the campus and the application takes seconds on a busy machine.
constexpr int kStartMs = 60000;

// A process's start time since boot (the 22nd field of /proc/PID/stat) and its state
// (the 3rd); empty where no such process is.
QList<QByteArray> statOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The name, in parentheses, may hold spaces: the fields after it are counted.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return {};
    return {fields.at(19), fields.at(0)};
}

// Whether the process that started at `started` has ended: gone, a zombie that nobody
// reaps, or its id taken by another.
bool hasEnded(qint64 pid, const QByteArray &started)
{
    const QList<QByteArray> stat = statOf(pid);
    return stat.isEmpty() || stat.at(0) != started || stat.at(1) == "Z" || stat.at(1) == "X";
}

// The run that starts the local campus (its broker and campus-sim) and the application
// against it, says the id and name of each of its child processes ("PID NAME") and then
// "started", and ends as `way` says once it reads a line (or its input ends): "abort"
// or "crash"; "killed" waits for the SIGKILL.
int startThenEnd(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray way = argv[2];
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore); // the ends asked for leave no core file
    TestDataFolder folder;
    LocalCampus campus;
    if (!campus.start())
        return 2;
    std::unique_ptr<AppRun> application = AppRun::start(
        folder.path(), QStringLiteral("127.0.0.1:") + campus.port(), QStringLiteral("127.0.0.1:%1").arg(campus.pushPort()));
    if (!application->process.waitForStarted(kStartMs))
        return 3;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            if (!pid.trimmed().isEmpty() && name.open(QIODevice::ReadOnly))
                std::printf("%s %s\n", pid.trimmed().constData(), name.readAll().trimmed().constData());
        }
    }
    std::printf("started\n");
    std::fflush(stdout);
    if (way == "killed") {
        for (;;)
            ::pause();
    }
    (void)std::getchar();
    if (way == "crash")
        std::raise(SIGSEGV);
    std::abort();
}
}

class TestChildProcesses : public QObject
{
    Q_OBJECT

private slots:
    void childProcessesEndWithTheTest_data()
    {
        QTest::addColumn<QByteArray>("way");
        QTest::newRow("an abort") << QByteArray("abort");
        QTest::newRow("a crash") << QByteArray("crash");
        QTest::newRow("killed, as by a runner's time-out") << QByteArray("killed");
    }
    void childProcessesEndWithTheTest()
    {
        QFETCH(QByteArray, way);
        TiedProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-then-end"), QString::fromLatin1(way)});
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += run.readAllStandardOutput();
                return said.contains("started\n") || run.state() == QProcess::NotRunning;
            },
            kStartMs));
        QVERIFY2(said.contains("started\n"), said.constData());

        // Each child of the run, with its start time, read while the run still holds it.
        QMap<QByteArray, QPair<qint64, QByteArray>> children; // by name
        for (const QByteArray &line : said.left(said.indexOf("started\n")).split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() != 2)
                continue;
            const QList<QByteArray> stat = statOf(words.at(0).toLongLong());
            QVERIFY2(!stat.isEmpty(), line.constData());
            children.insert(words.at(1), {words.at(0).toLongLong(), stat.at(0)});
        }
        QCOMPARE(children.keys(), (QList<QByteArray>{"campus-sim", "mosquitto", "xingyuan"}));

        if (way == "killed")
            run.kill();
        else
            run.write("end\n");
        QVERIFY(run.waitForFinished(kStartMs));
        QVERIFY(run.exitStatus() == QProcess::CrashExit || run.exitCode() != 0);
        for (auto child = children.cbegin(); child != children.cend(); ++child)
            QTRY_VERIFY2(hasEnded(child->first, child->second), child.key().constData());
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--start-then-end") == 0)
        return startThenEnd(argc, argv);
    QApplication app(argc, argv);
    TestChildProcesses tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_childprocesses.moc"
