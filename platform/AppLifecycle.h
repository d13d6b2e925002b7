#pragma once

#include <QObject>
#include <QVariantMap>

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
    AppLifecycle() = default;
    bool m_started = false;
};
