#pragma once

#include "data/DataEngine.h"
#include "platform/NavigationController.h"
#include "platform/UserDefaults.h"
#include "shell/LaunchImageTransition.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/StartupOptions.h"
#include "support/CampusServerDouble.h"

#include <QPixmap>
#include <QString>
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
inline void storeSignedInUser(const QString &number, const QString &schemaVersion = LaunchImageTransition::kSchemaVersion)
{
    DataEngine *hub = DataEngine::getInstance();
    const QString userId = QStringLiteral("u") + number;
    hub->setUserId(userId);
    hub->setUserPassword(QStringLiteral("xingyuan"));
    hub->setGlobalVar(QStringLiteral("USER_ID"), userId);
    hub->setGlobalVar(QStringLiteral("USER_PASSWORD"), QStringLiteral("xingyuan"));
    hub->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), number);
    if (!schemaVersion.isEmpty())
        hub->setGlobalVar(LaunchImageTransition::schemaVersionKey(), schemaVersion);
    UserDefaults::standard().setValue(QStringLiteral("isNoNeedInfo"), true);
}

inline QString topClass(OrvaneAppDelegate *app)
{
    NavigationController *nav = app->rootNavigationController();
    ViewController *top = nav ? nav->topViewController() : nullptr;
    return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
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
