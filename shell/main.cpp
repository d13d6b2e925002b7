#include "base/AppPaths.h"
#include "base/EndSignals.h"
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
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {
// The running start on the folder holds it but does not answer (hung, stopped, or on
// another machine that shares the folder). Said on screen as well as on stderr: a start
// from a launcher has no terminal. The box waits for the person, or for an end signal.
void tellTheRunningOneDoesNotAnswer(const QString &dataFolder, EndSignals &endSignals)
{
    const QString text = QStringLiteral("掌上星园已在运行，但没有响应（数据文件夹 %1）。"
                                        "请稍后再试；如果它一直没有响应，请先结束它再打开。")
                             .arg(QDir::toNativeSeparators(dataFolder));
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    QObject::connect(&endSignals, &EndSignals::ended, &box, &QMessageBox::reject);
    qCInfo(lcInstance).noquote() << "said on screen:" << text;
    box.exec();
}
}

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

    // From here an end signal quits as closing the window does (and closes the box below).
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::ended, &app, &QCoreApplication::quit);

    // One application per data folder: a second start (a launcher clicked twice) brings
    // the running window to the front and ends here, before it connects, checks in or
    // writes anything. Two runs on two folders stay apart.
    SingleInstance instance(dataFolder);
    switch (instance.claim()) {
    case SingleInstance::Claim::HandedOver:
        std::fputs("掌上星园已在运行，已切换到它的窗口。\n", stderr);
        return 0;
    case SingleInstance::Claim::Unreachable:
        tellTheRunningOneDoesNotAnswer(dataFolder, endSignals);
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
    // A signal taken before the application's event loop ran (in a wait of the start's
    // own) asked for a quit that could not be made then: it is made as the loop runs.
    if (endSignals.received())
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int status = app.exec();
    DataEngine::getInstance()->msgEngine()->shutdown();
    return status;
}
