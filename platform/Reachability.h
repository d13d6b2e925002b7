#pragma once

#include <QObject>
#include <QString>

#include <optional>

// A network reachability probe: status 0 not reachable, 1 Wi-Fi or wired, 2 mobile
// network. Statuses come from QNetworkInformation where a backend loads; without one
// the network counts as reachable (1). Tests set the status for every probe with
// setSimulatedStatus. After startNotifier, each change posts the notification
// kReachabilityChangedNotification (object: the probe, as QObject*) on the main thread
// and emits reachabilityChanged; networkChanged tells of every change of the network
// the system reports, also one that keeps the status (wired for Wi-Fi).
class Reachability : public QObject
{
    Q_OBJECT
public:
    static inline const QString kReachabilityChangedNotification = QStringLiteral("kNetworkReachabilityChangedNotification");

    static Reachability *reachabilityWithHostName(const QString &hostName, QObject *parent = nullptr);

    QString hostName() const { return m_host; }
    int currentReachabilityStatus() const;
    bool startNotifier();
    void stopNotifier();

    static void setSimulatedStatus(std::optional<int> status);

signals:
    void reachabilityChanged(int status);
    // The network changed: its status, or under the same status its kind.
    void networkChanged();

private:
    Reachability(const QString &hostName, QObject *parent);
    // `systemSaid`: the system reported a change, whatever became of the status.
    void statusMayHaveChanged(bool systemSaid = false);

    QString m_host;
    bool m_notifying = false;
    int m_lastStatus = -1;
};
