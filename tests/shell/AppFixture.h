#pragma once

#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/store/StoreSchema.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/LaunchImageTransition.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/StartupOptions.h"
#include "shell/TabbarViewController.h"
#include "support/MosquittoBroker.h"
#include "support/TiedProcess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

// Helpers of the shell tests: the application delegate pointed at the campus-server
// double, and the stored state of a signed-in user.
namespace AppFixture {
inline StartupOptions optionsFor(const CampusServerDouble &server, quint16 pushPort = 1)
{
    StartupOptions o;
    o.serverHost = server.host();
    o.serverPort = QString::number(server.port());
    o.pushHost = QStringLiteral("127.0.0.1");
    o.pushPort = QString::number(pushPort);
    o.filesUrl = server.fileEngineUrl();
    return o;
}

// A launched application whose start-up routing has run.
inline std::unique_ptr<OrvaneAppDelegate> launch(const StartupOptions &options)
{
    auto app = std::make_unique<OrvaneAppDelegate>(options);
    app->didFinishLaunchingWithOptions();
    return app;
}

// What a past sign-in of `number` (user id "u" + number) leaves behind.
inline void storeSignedInUser(const QString &number, const QString &schemaVersion = StoreSchema::kVersion)
{
    DataEngine *hub = DataEngine::getInstance();
    const QString userId = QStringLiteral("u") + number;
    hub->setUserId(userId);
    hub->setUserPassword(QStringLiteral("xingyuan"));
    hub->setGlobalVar(QStringLiteral("USER_ID"), userId);
    hub->setGlobalVar(QStringLiteral("USER_PASSWORD"), QStringLiteral("xingyuan"));
    hub->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), number);
    if (!schemaVersion.isEmpty())
        hub->setGlobalVar(StoreSchema::versionKey(), schemaVersion);
    UserDefaults::standard().setValue(QStringLiteral("isNoNeedInfo"), true);
}

inline QString topClass(OrvaneAppDelegate *app)
{
    NavigationController *nav = app->rootNavigationController();
    ViewController *top = nav ? nav->topViewController() : nullptr;
    return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
}

// The main tabs in the drawer's centre; null before sign-in.
inline TabbarViewController *mainTabs(OrvaneAppDelegate *app)
{
    SideDrawerController *drawer = app ? app->rAVIravirOvovoraded() : nullptr;
    return drawer ? qobject_cast<TabbarViewController *>(drawer->centerViewController()) : nullptr;
}

// Saves a picture of the widget in the folder and, when asked, copies it elsewhere.
inline void snapshot(QWidget *widget, const QString &folder, const QString &name, const QString &copyTo = QString())
{
    const QPixmap picture = widget->grab();
    picture.save(folder + QLatin1Char('/') + name, "PNG");
    if (!copyTo.isEmpty())
        picture.save(copyTo, "PNG");
}
}

// The local campus of the end-to-end tests: a real broker, the local campus server
// (build/campus-sim) relaying its pushes through it, and the application launched
// against both. Stopped in turn: the application and its push client, the server,
// then the broker. Each step reports why it failed and returns false or null, for
// the test to verify.
class LocalCampus
{
public:
    LocalCampus() = default;
    LocalCampus(const LocalCampus &) = delete;
    LocalCampus &operator=(const LocalCampus &) = delete;
    ~LocalCampus() { stop(); }

    // Starts the broker and the campus server; true once the server listens.
    bool start()
    {
        if (!m_broker.start()) {
            qWarning("LocalCampus: the broker did not start");
            return false;
        }
        m_sim.setProcessChannelMode(QProcess::MergedChannels);
        m_sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/campus-sim"),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--push"),
                     QStringLiteral("127.0.0.1:%1").arg(m_broker.port())});
        if (!m_sim.waitForStarted(10000)) {
            qWarning() << "LocalCampus: campus-sim did not start:" << m_sim.errorString();
            return false;
        }
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        if (!QTest::qWaitFor([&] { return listening.match(log()).hasMatch() || m_sim.state() == QProcess::NotRunning; },
                             20000)
            || !listening.match(m_log).hasMatch()) {
            qWarning().noquote() << "LocalCampus: campus-sim does not listen; it printed:" << m_log;
            return false;
        }
        m_port = listening.match(m_log).captured(1);
        return true;
    }

    // The campus server's HTTP port, and the broker's.
    QString port() const { return m_port; }
    quint16 pushPort() const { return m_broker.port(); }

    StartupOptions options() const
    {
        StartupOptions o;
        o.serverHost = QStringLiteral("127.0.0.1");
        o.serverPort = m_port;
        o.pushHost = QStringLiteral("127.0.0.1");
        o.pushPort = QString::number(m_broker.port());
        o.filesUrl = QStringLiteral("http://127.0.0.1:%1/fe").arg(m_port);
        return o;
    }

    // Everything the campus server printed so far; it logs each command with the
    // signed-in user, as in `checkIn "u2021010001"`.
    QString log()
    {
        m_log += QString::fromUtf8(m_sim.readAll());
        return m_log;
    }

    // Launches the application against the campus; its window is active on return.
    OrvaneAppDelegate *launch()
    {
        m_app = AppFixture::launch(options());
        m_launched = true;
        if (!QTest::qWaitForWindowActive(m_app->window())) {
            qWarning("LocalCampus: the application's window did not become active");
            return nullptr;
        }
        return m_app.get();
    }

    // The same for the user a past sign-in left behind (AppFixture::storeSignedInUser):
    // the start-up routing ends on the main drawer.
    OrvaneAppDelegate *launchSignedIn()
    {
        if (!launch())
            return nullptr;
        const QString drawer = QStringLiteral("SideDrawerController");
        if (!QTest::qWaitFor([&] { return AppFixture::topClass(m_app.get()) == drawer; }, 15000)) {
            qWarning() << "LocalCampus: the start ended on" << AppFixture::topClass(m_app.get())
                       << "instead of the main drawer";
            return nullptr;
        }
        return m_app.get();
    }

    OrvaneAppDelegate *app() const { return m_app.get(); }
    ViewController *top() const { return m_app->rootNavigationController()->topViewController(); }
    TabbarViewController *tabs() const { return AppFixture::mainTabs(m_app.get()); }

    void stop()
    {
        if (m_launched) {
            m_app.reset();
            DataEngine::getInstance()->msgEngine()->shutdown();
            m_launched = false;
        }
        if (m_sim.state() != QProcess::NotRunning) {
            m_sim.terminate();
            if (!m_sim.waitForFinished(5000)) {
                m_sim.kill();
                m_sim.waitForFinished(5000);
            }
        }
        m_broker.stop();
    }

private:
    MosquittoBroker m_broker;
    TiedProcess m_sim;
    QString m_log;
    QString m_port;
    std::unique_ptr<OrvaneAppDelegate> m_app;
    bool m_launched = false;
};
