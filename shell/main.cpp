#include "base/AppPaths.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "platform/AppLanguage.h"
#include "platform/AppLifecycle.h"
#include "platform/CameraFrameSource.h"
#include "platform/PhoneAddressBook.h"
#include "platform/PhotoAlbum.h"
#include "platform/WindowSnapshot.h"
#include "public/WebViewController.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/StartupOptions.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web engine learns of the pages' bridge links before the application exists.
    WebViewController::registerBridgeScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("xingyuan"));
    QApplication::setApplicationDisplayName(QStringLiteral("掌上星园"));
    AppLanguage::install();

    const StartupOptions options = StartupOptions::fromEnvironmentAndArguments(QApplication::arguments());
    AppPaths::setDataFolder(options.dataFolder.isEmpty() ? AppPaths::dataFolder() : options.dataFolder);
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
