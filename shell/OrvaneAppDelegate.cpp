#include "shell/OrvaneAppDelegate.h"

#include "base/BroadcastNames.h"
#include "base/LocationService.h"
#include "base/NotificationCenter.h"
#include "base/ObjectFormat.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/TabRefresh.h"
#include "data/UserSettings.h"
#include "data/store/StoreHealth.h"
#include "data/store/StoreSchema.h"
#include "platform/AppLifecycle.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/MainWindow.h"
#include "platform/NavigationController.h"
#include "platform/PushRegistration.h"
#include "platform/Reachability.h"
#include "platform/SideDrawerController.h"
#include "platform/UiLog.h"
#include "platform/WebView.h"
#include "shell/LaunchImageTransition.h"
#include "shell/ShellRoutes.h"
#include "widgets/screen/MainDrawer.h"

#include <QCoreApplication>
#include <QDir>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {
OrvaneAppDelegate *g_delegate = nullptr;

// The public host whose reachability stands for "the network is up".
const QString kNetProbeHost = QStringLiteral("www.baidu.com");

// The location kit's manager, held for the whole run.
LocationService *g_locationManager = nullptr;
}

OrvaneAppDelegate::OrvaneAppDelegate(const StartupOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    g_delegate = this;
    // The data layer's hooks and the makers of the routes between the screens, before the first screen.
    ShellRoutes::install();
}

OrvaneAppDelegate::~OrvaneAppDelegate()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (g_delegate == this)
        g_delegate = nullptr;
    MainDrawer::setCurrent(nullptr);
    delete m_window.data();
}

OrvaneAppDelegate *OrvaneAppDelegate::sharedDelegate()
{
    return g_delegate;
}

bool OrvaneAppDelegate::didFinishLaunchingWithOptions(const QVariantMap &)
{
    initBaseData();

    auto *launch = new LaunchImageTransition;

    m_window = new QWidget;
    m_window->setWindowTitle(QStringLiteral("掌上星园"));
    m_window->resize(DeviceMetrics::screenSize().toSize());
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigation = new NavigationController(launch, m_window);
    layout->addWidget(m_navigation);
    // Made fit for the web pages its screens open: a page opening makes no new window.
    WebView::prepareWindow(m_window);
    MainWindow::setCurrent(m_window);
    m_window->show();
    m_window->activateWindow(); // key and visible

    if (!g_locationManager) {
        // The kit's manager asks for no fix of its own: check-in starts the fixes.
        g_locationManager = new LocationService(QCoreApplication::instance());
        onGetNetworkState(0);
    }

    setNeedRefresh(false);
    setMqttState(0);

    PushRegistration &push = PushRegistration::instance();
    push.cancelAllLocalNotifications();
    connect(&push, &PushRegistration::didRegisterWithDeviceToken, this,
            &OrvaneAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken, Qt::UniqueConnection);
    push.registerForRemoteNotifications(PushRegistration::Badge | PushRegistration::Sound | PushRegistration::Alert);
    push.setApplicationIconBadgeNumber(0);

    AppLifecycle &life = AppLifecycle::instance();
    connect(&life, &AppLifecycle::didBecomeActive, this, &OrvaneAppDelegate::applicationDidBecomeActive, Qt::UniqueConnection);
    connect(&life, &AppLifecycle::willResignActive, this, &OrvaneAppDelegate::applicationWillResignActive, Qt::UniqueConnection);
    connect(&life, &AppLifecycle::didEnterBackground, this, &OrvaneAppDelegate::applicationDidEnterBackground, Qt::UniqueConnection);
    connect(&life, &AppLifecycle::willEnterForeground, this, &OrvaneAppDelegate::applicationWillEnterForeground, Qt::UniqueConnection);
    connect(&life, &AppLifecycle::willTerminate, this, &OrvaneAppDelegate::applicationWillTerminate, Qt::UniqueConnection);
    connect(&life, &AppLifecycle::didReceiveRemoteNotification, this, &OrvaneAppDelegate::didReceiveRemoteNotification,
            Qt::UniqueConnection);

    // A store that cannot be read, or has no room to write, is said on screen, once: the
    // account would look empty, or quiet.
    if (!m_observingStore) {
        m_observingStore = true;
        NotificationCenter::defaultCenter().addObserver(this, BroadcastNames::kStoreUnreadable,
                                                        [this](const Notification &) { tellStoreUnreadable(); });
    }
    if (StoreHealth::firstTrouble())
        tellStoreUnreadable();
    return true;
}

QString OrvaneAppDelegate::storeUnreadableText(StoreHealth::Fault fault, const QString &path)
{
    // What is stored reads as before; what is new stays on the server until it can be stored.
    // Once the disk has room, what could not be read or kept comes by itself (CheckIn).
    if (fault == StoreHealth::Fault::NoRoomToWrite)
        return QStringLiteral("磁盘空间已满，新消息暂时无法保存到本机，也暂时发不出去。"
                              "新消息会留在服务器上，不会丢失，腾出一些磁盘空间后就会收到。");
    if (fault == StoreHealth::Fault::NoRoom)
        return QStringLiteral("磁盘空间已满，本机保存的聊天记录、通讯录和应用暂时无法读取，现在只能显示一部分内容。"
                              "这些数据仍完好地保存在磁盘上，新消息也会留在服务器上，不会丢失。"
                              "腾出一些磁盘空间后就会恢复。");
    return QStringLiteral("本机保存的聊天记录、通讯录和应用所在的文件无法读取，现在只能显示一部分内容。"
                          "新消息会留在服务器上，不会丢失。文件：%1")
        .arg(QDir::toNativeSeparators(path));
}

void OrvaneAppDelegate::tellStoreUnreadable()
{
    if (m_toldStoreUnreadable)
        return;
    m_toldStoreUnreadable = true;
    // Shown after the store call that found the fault has returned, over whatever screen
    // is in front (the main window's, as the screen may go meanwhile).
    QTimer::singleShot(0, this, [] {
        const std::optional<StoreHealth::Trouble> trouble = StoreHealth::firstTrouble();
        if (!trouble)
            return;
        const QString text = storeUnreadableText(trouble->fault, trouble->path);
        auto *alert = new AlertView(QStringLiteral("提示"), text, QStringLiteral("确定"), {});
        alert->setTag(kStoreUnreadableAlertTag);
        alert->show(nullptr);
        qCInfo(lcUi).noquote() << "said on screen:" << text;
    });
}

void OrvaneAppDelegate::initBaseData()
{
    DataEngine *hub = DataEngine::getInstance();
    ServerEngine *requests = hub->serverEngine();
    requests->setServerName(m_options.serverHost);
    requests->setServerProjectName(QStringLiteral("mqtt"));
    requests->setServerPort(m_options.serverPort);
    requests->setServerUri(QStringLiteral("execute.jsp"));
    MsgEngine *push = hub->msgEngine();
    push->setMsgServerName(m_options.pushHost);
    push->setMsgServerPort(m_options.pushPort);
    hub->setAppId(QStringLiteral("mobile_XYU"));
    hub->setMsgBroadcastName(QStringLiteral("MessageFromDataengine_xyu"));
    hub->setFileEngineUrl(m_options.fileEngineUrl());
}

void OrvaneAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &token)
{
    // The token's hexadecimal digits in order, without spaces or angle brackets.
    DataEngine::getInstance()->setDeviceToken(QString::fromLatin1(token.toHex()));
}

bool OrvaneAppDelegate::isSignedIn()
{
    return UserSettings::hasStoredSignIn();
}

bool OrvaneAppDelegate::isStoreCurrent()
{
    return StoreSchema::isCurrent();
}

void OrvaneAppDelegate::applicationDidBecomeActive()
{
    PushRegistration::instance().setApplicationIconBadgeNumber(0);
    if (isSignedIn() && isNetConnect()) {
        if (isStoreCurrent())
            DataEngine::getInstance()->reload();
        else
            qCInfo(lcUi) << "发现有新的数据库版本了，需要更新，重新登录";
    }
    // One registration for the run: a registration per activation would start one
    // check-in per activation so far at every network change.
    if (!m_observingReachability) {
        m_observingReachability = true;
        NotificationCenter::defaultCenter().addObserver(this, Reachability::kReachabilityChangedNotification,
                                                        [this](const Notification &n) { reachabilityChanged(n); });
    }
    if (m_hostReach) {
        m_hostReach->stopNotifier(); // silent at once, though deleted later
        m_hostReach->deleteLater();
    }
    m_hostReach = Reachability::reachabilityWithHostName(kNetProbeHost, this);
    // A push connection made before a change of network may be cut without a word: the
    // next check-in's answer connects anew.
    connect(m_hostReach, &Reachability::networkChanged, this,
            [] { DataEngine::getInstance()->msgEngine()->networkChanged(); });
    m_hostReach->startNotifier();
}

void OrvaneAppDelegate::reachabilityChanged(const Notification &notification)
{
    auto *probe = qobject_cast<Reachability *>(notification.object.value<QObject *>());
    const int status = probe ? probe->currentReachabilityStatus() : 0;
    if (status == 0) {
        setMqttState(0); // the push client itself is left as it is
        return;
    }
    if (isSignedIn() && isNetConnect() && mqttState() != 2) {
        if (isStoreCurrent())
            DataEngine::getInstance()->reload();
        else
            qCInfo(lcUi) << "发现有新的数据库版本了，需要更新，重新登录";
    }
}

void OrvaneAppDelegate::didReceiveRemoteNotification(const QVariantMap &)
{
    if (isSignedIn() && isNetConnect())
        DataEngine::getInstance()->reload();
}

void OrvaneAppDelegate::applicationWillResignActive()
{
    qCInfo(lcUi) << "applicationWillResignActive";
}

void OrvaneAppDelegate::applicationDidEnterBackground()
{
    PushRegistration::instance().cancelAllLocalNotifications();
}

void OrvaneAppDelegate::applicationWillEnterForeground()
{
    qCInfo(lcUi) << "applicationWillEnterForeground";
}

void OrvaneAppDelegate::applicationWillTerminate()
{
    PushRegistration::instance().cancelAllLocalNotifications();
}

void OrvaneAppDelegate::onGetNetworkState(int state)
{
    if (state != 0)
        qCInfo(lcUi, "onGetNetworkState %d", state);
    else
        qCInfo(lcUi) << "联网成功";
}

bool OrvaneAppDelegate::isNetConnect()
{
    Reachability *probe = Reachability::reachabilityWithHostName(kNetProbeHost);
    const int status = probe->currentReachabilityStatus();
    delete probe;
    return status == 1 || status == 2;
}

SideDrawerController *OrvaneAppDelegate::rAVIravirOvovoraded() const
{
    return MainDrawer::current();
}

void OrvaneAppDelegate::setRAVIravirOvovoraded(SideDrawerController *drawer)
{
    MainDrawer::setCurrent(drawer);
}

bool OrvaneAppDelegate::needRefresh() const
{
    return TabRefresh::needed();
}

void OrvaneAppDelegate::setNeedRefresh(bool needRefresh)
{
    TabRefresh::setNeeded(needRefresh);
}

std::optional<QStringList> OrvaneAppDelegate::keyWordList() const
{
    return DataEngine::getInstance()->keyWordList();
}

void OrvaneAppDelegate::setKeyWordList(const std::optional<QStringList> &words)
{
    DataEngine::getInstance()->setKeyWordList(words);
}

int OrvaneAppDelegate::mqttState() const
{
    return DataEngine::getInstance()->msgEngine()->mqttState();
}

void OrvaneAppDelegate::setMqttState(int state)
{
    DataEngine::getInstance()->msgEngine()->setMqttState(state);
}
