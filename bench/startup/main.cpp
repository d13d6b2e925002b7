// Start-up benchmark: the time from starting the application's process to its window's
// first frame on the screen, for a user whose sign-in is stored (the check-in goes to the
// campus-server double of this process, which answers with nothing new). Each start is a
// fresh process (`bench_startup --launch FOLDER HOST PORT FILES`) that does what the
// application's main does and says when its window's first frame has been drawn and
// flushed; the time counts from the process's start, loading included. Beside it, the
// baseline measured in the same run: a process that shows a bare window of the same size
// (`bench_startup --bare`). Five runs each, alternating; medians printed.
//
// Run it under the platform whose figure is wanted: offscreen, or a display (xvfb-run)
// where windows have a graphics surface.

#include "base/AppPaths.h"
#include "base/SecretStore.h"
#include "bench/Measure.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "platform/AppLanguage.h"
#include "platform/AppLifecycle.h"
#include "platform/DeviceMetrics.h"
#include "public/WebViewController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/AppFixture.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/StartupOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLoggingCategory>
#include <QPalette>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
constexpr int kRuns = 5;
constexpr int kStartWaitMs = 60000;

// Says "frame" once the window's first paint has been flushed (the flush follows the
// paint in the same pass; a call queued from the paint runs after it), then quits.
class FirstFrame : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("frame\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

// A child: the application's start, as its main makes it.
int launch(int argc, char *argv[], const QStringList &args)
{
    WebViewController::registerBridgeScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("xingyuan"));
    QApplication::setApplicationDisplayName(QStringLiteral("掌上星园"));
    AppLanguage::install();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    SecretStore::instance().setKeychainEnabled(false);
    AppPaths::setDataFolder(args.at(2));
    StartupOptions options;
    options.serverHost = args.at(3);
    options.serverPort = args.at(4);
    options.pushHost = QStringLiteral("127.0.0.1");
    options.pushPort = QStringLiteral("1");
    options.filesUrl = args.at(5);
    FirstFrame frame;
    int status = 0;
    {
        OrvaneAppDelegate delegate(options);
        delegate.didFinishLaunchingWithOptions();
        delegate.window()->installEventFilter(&frame);
        AppLifecycle::instance().start();
        status = app.exec();
    }
    DataEngine::getInstance()->msgEngine()->shutdown();
    return status;
}

// A child: a bare window of the application's size.
int bare(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(DeviceMetrics::screenSize().toSize());
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    FirstFrame frame;
    window.installEventFilter(&frame);
    window.show();
    return app.exec();
}

// One child run: milliseconds from its start to its first frame; negative when it failed.
double timeToFirstFrame(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    double ms = -1;
    // The double of this process answers the child's requests meanwhile.
    while (clock.elapsed() < kStartWaitMs && child.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        child.waitForReadyRead(5);
        if (ms < 0 && child.readAll().contains("frame"))
            ms = double(clock.nsecsElapsed()) / 1e6;
        if (ms >= 0)
            break;
    }
    if (!child.waitForFinished(10000))
        child.kill();
    child.waitForFinished(5000);
    return ms;
}
} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() == 6 && args.at(1) == QLatin1String("--launch"))
        return launch(argc, argv, args);
    if (args.size() == 2 && args.at(1) == QLatin1String("--bare"))
        return bare(argc, argv);

    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QTemporaryDir folder;
    SecretStore::instance().setKeychainEnabled(false);
    AppPaths::setDataFolder(folder.path());
    AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
    CampusServerDouble server;
    if (!server.listen()) {
        std::fprintf(stderr, "the server double does not listen\n");
        return 1;
    }
    server.setReply(QStringLiteral("checkIn"),
                    CampusServerDouble::Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                                  {QStringLiteral("msg"), QVariantList()}}));
    const QStringList launchArgs = {QStringLiteral("--launch"), folder.path(), server.host(),
                                    QString::number(server.port()), server.fileEngineUrl()};

    QList<double> application, baseline;
    for (int run = 0; run < kRuns; ++run) {
        const double app = timeToFirstFrame(launchArgs);
        const double base = timeToFirstFrame({QStringLiteral("--bare")});
        if (app < 0 || base < 0) {
            std::fprintf(stderr, "run %d: a child showed no frame\n", run + 1);
            return 1;
        }
        application.append(app);
        baseline.append(base);
    }
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)"));
    std::printf("start-up to the first frame, platform %s, medians of %d runs\n", qPrintable(platform), kRuns);
    std::printf("  application (stored sign-in)  %8.1f ms\n", median(application));
    std::printf("  baseline: a bare window       %8.1f ms\n", median(baseline));
    return 0;
}
