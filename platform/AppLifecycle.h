#pragma once

#include <QObject>
#include <QVariantMap>

#include <atomic>

// The application's lifecycle events in the phone's terms. On the desktop, window
// activation is "became active" and deactivation "will resign active"; quitting is
// "will terminate". Tests emit any of them with the emit... calls.
class AppLifecycle : public QObject
{
    Q_OBJECT
public:
    static AppLifecycle &instance();
    // Follows the application's state and its quitting; call once after QApplication exists.
    void start();
    // Whether the application is active: from start() on, as the last of these events
    // said; before start(), and without a window system, it counts as active.
    bool isActive() const { return m_active; }

    void emitDidBecomeActive() { emit didBecomeActive(); }
    void emitWillResignActive() { emit willResignActive(); }
    void emitDidEnterBackground() { emit didEnterBackground(); }
    void emitWillEnterForeground() { emit willEnterForeground(); }
    void emitWillTerminate() { emit willTerminate(); }
    void emitRemoteNotification(const QVariantMap &payload) { emit didReceiveRemoteNotification(payload); }

signals:
    void didBecomeActive();
    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    void willTerminate();
    void didReceiveRemoteNotification(const QVariantMap &payload);

private:
    AppLifecycle();
    bool m_started = false;
    std::atomic_bool m_active{true};
};
