#include "base/AppPaths.h"
#include "base/SingleInstance.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "platform/AppLanguage.h"
#include "platform/AppLifecycle.h"
#include "platform/CameraFrameSource.h"
#include "platform/MainWindow.h"
#include "platform/PhoneAddressBook.h"
#include "platform/PhotoAlbum.h"
#include "platform/WindowSnapshot.h"
#include "public/WebViewController.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/StartupOptions.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The web engine learns of the pages' bridge links before the application exists.
    WebViewController::registerBridgeScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("xingyuan"));
    QApplication::setApplicationDisplayName(QStringLiteral("掌上星园"));
    AppLanguage::install();

    const StartupOptions options = StartupOptions::fromEnvironmentAndArguments(QApplication::arguments());
    const QString dataFolder = options.dataFolder.isEmpty() ? AppPaths::dataFolder() : options.dataFolder;

    // One application per data folder: a second start (a launcher clicked twice) brings
    // the running window to the front and ends here, before it connects, checks in or
    // writes anything. Two runs on two folders stay apart.
    SingleInstance instance(dataFolder);
    switch (instance.claim()) {
    case SingleInstance::Claim::HandedOver:
        std::fputs("掌上星园已在运行，已切换到它的窗口。\n", stderr);
        return 0;
    case SingleInstance::Claim::Unreachable:
        // Said on stderr and in the status, not in a message box: a box would wait for a
        // click that may never come (no display, a launcher in the background).
        std::fprintf(stderr, "掌上星园已在运行（数据文件夹 %s），它的窗口未能唤起。\n", qPrintable(dataFolder));
        return 1;
    case SingleInstance::Claim::First:
    case SingleInstance::Claim::NoLock:
        break;
    }
    QObject::connect(&instance, &SingleInstance::showRequested, &MainWindow::bringToFront);

    AppPaths::setDataFolder(dataFolder);
    PhotoAlbum::setAlbumFolder(options.albumFolder);
    CameraFrameSource::setConfiguredPictures(options.cameraImages);
    PhoneAddressBook::setConfiguredPath(options.contacts);

    OrvaneAppDelegate delegate(options);
    delegate.didFinishLaunchingWithOptions();
    AppLifecycle::instance().start();
    WindowSnapshot::scheduleFromEnvironment();
    const int status = app.exec();
    DataEngine::getInstance()->msgEngine()->shutdown();
    return status;
}
