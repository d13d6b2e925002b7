#include "data/DataEngine.h"
#include "platform/AppPaths.h"
#include "platform/WindowSnapshot.h"
#include "shell/StartupOptions.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("xingyuan"));
    QApplication::setApplicationDisplayName(QStringLiteral("掌上星园"));

    const StartupOptions options = StartupOptions::fromEnvironmentAndArguments(QApplication::arguments());
    if (!options.dataFolder.isEmpty())
        AppPaths::setDataFolder(options.dataFolder);
    else
        AppPaths::setDataFolder(AppPaths::dataFolder());

    DataEngine *hub = DataEngine::getInstance();
    hub->setServerName(options.serverHost);
    hub->setServerPort(options.serverPort);
    hub->setServerProjectName(QStringLiteral("mqtt"));
    hub->setServerUri(QStringLiteral("execute.jsp"));
    hub->setMsgServerName(options.pushHost);
    hub->setMsgServerPort(options.pushPort);
    hub->setAppId(QStringLiteral("mobile_XYU"));
    hub->setMsgBroadcastName(QStringLiteral("MessageFromDataengine_xyu"));
    hub->setFileEngineeUrl(options.fileEngineUrl());

    QWidget window;
    window.setWindowTitle(QStringLiteral("掌上星园"));
    window.resize(320, 568);
    window.show();
    WindowSnapshot::scheduleFromEnvironment();
    return app.exec();
}
