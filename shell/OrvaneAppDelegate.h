#pragma once

#include "data/store/StoreHealth.h"
#include "platform/NavigationController.h"
#include "platform/Reachability.h"
#include "platform/SideDrawerController.h"
#include "shell/StartupOptions.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

struct Notification;

// The application delegate: configures the hub with the server settings, opens the
// one window whose navigation stack starts at the start-up screen (made fit for web
// pages from its start, WebView::prepareWindow), answers the lifecycle events
// (becoming active, network changes, remote notifications) with check-in for a
// signed-in user, and holds the few values every screen reaches: the main drawer, the
// refresh flag, the push state and the word list. A store that cannot be opened, read or
// written for want of room it says on screen, once in a run.
// One instance exists for the run; screens reach it through sharedDelegate().
class OrvaneAppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit OrvaneAppDelegate(const StartupOptions &options = StartupOptions(), QObject *parent = nullptr);
    ~OrvaneAppDelegate() override;

    // The one delegate, or nullptr before it is made and after it is gone.
    static OrvaneAppDelegate *sharedDelegate();

    // Launch: settings, window, location, notifications; answers true.
    bool didFinishLaunchingWithOptions(const QVariantMap &launchOptions = QVariantMap());
    void initBaseData();

    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &token);
    void applicationDidBecomeActive();
    void reachabilityChanged(const Notification &notification);
    void didReceiveRemoteNotification(const QVariantMap &payload);
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void onGetNetworkState(int state);

    // Whether a probe of a public host reaches it (Wi-Fi or mobile network).
    static bool isNetConnect();

    QWidget *window() const { return m_window; }
    NavigationController *rootNavigationController() const { return m_navigation; }

    // The main drawer; it lives on the widgets floor (MainDrawer), where the feature
    // screens reach it too.
    SideDrawerController *rAVIravirOvovoraded() const;
    void setRAVIravirOvovoraded(SideDrawerController *drawer);

    // The refresh flag of the main tabs; the data floor holds it (TabRefresh).
    bool needRefresh() const;
    void setNeedRefresh(bool needRefresh);

    // The push state lives in the data layer; the delegate reads and writes it there.
    int mqttState() const;
    void setMqttState(int state);

    // The word list lives in the data layer, whose reply hook replaces it.
    std::optional<QStringList> keyWordList() const;
    void setKeyWordList(const std::optional<QStringList> &words);

    Reachability *hostReach() const { return m_hostReach; }

    // The signed-in test ("USER_ID" present and not empty) and the schema test.
    static bool isSignedIn();
    static bool isStoreCurrent();

    // The alert that says the user's store cannot be read or written (StoreHealth), shown
    // once in a run over the main window: the disk is full, the file cannot be read, or
    // the disk has no room for what is new.
    static constexpr int kStoreUnreadableAlertTag = 19720;
    static QString storeUnreadableText(StoreHealth::Fault fault, const QString &path);

private:
    void tellStoreUnreadable();

    StartupOptions m_options;
    QPointer<QWidget> m_window;
    QPointer<NavigationController> m_navigation;
    QPointer<Reachability> m_hostReach;
    bool m_observingReachability = false;
    bool m_observingStore = false;
    bool m_toldStoreUnreadable = false;
};
