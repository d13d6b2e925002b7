/*
 * Turns the system's network state, or a simulated status that overrides it, into a small status
 * number and tells listeners when it changes. Starting a probe records the current status, enters
 * it in a shared list and connects it to the system's signals. System and simulated changes both
 * arrive as queued calls to one method, which compares the fresh status with the last one.
 */
#include "platform/Reachability.h"

#include "base/NotificationCenter.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

namespace {
std::optional<int> g_simulated;

// Sends simulated changes to every probe that listens.
class ProbeHub : public QObject
{
public:
    static ProbeHub &instance()
    {
        static auto *hub = new ProbeHub;
        return *hub;
    }
    // A probe destroyed while still listening leaves a null entry here, which is skipped when
    // changes are sent.
    QList<QPointer<Reachability>> probes;
};

bool backendLoaded()
{
    // Loading is tried once per process and its outcome is kept.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded && QNetworkInformation::instance();
}
}

Reachability::Reachability(const QString &hostName, QObject *parent)
    : QObject(parent)
    , m_host(hostName)
{
}

Reachability *Reachability::reachabilityWithHostName(const QString &hostName, QObject *parent)
{
    return new Reachability(hostName, parent);
}

int Reachability::currentReachabilityStatus() const
{
    if (g_simulated)
        return *g_simulated;
    if (!backendLoaded())
        return 1;
    auto *info = QNetworkInformation::instance();
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Local:
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular ? 2 : 1;
    case QNetworkInformation::Reachability::Unknown:
        return 1;
    case QNetworkInformation::Reachability::Disconnected:
        return 0;
    }
    return 1;
}

bool Reachability::startNotifier()
{
    if (m_notifying)
        return true;
    m_notifying = true;
    // Taken as the baseline, so starting announces nothing by itself.
    m_lastStatus = currentReachabilityStatus();
    ProbeHub::instance().probes.append(this);
    if (backendLoaded()) {
        auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { statusMayHaveChanged(true); },
                Qt::QueuedConnection);
        connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { statusMayHaveChanged(true); },
                Qt::QueuedConnection);
    }
    return true;
}

void Reachability::stopNotifier()
{
    m_notifying = false;
    ProbeHub::instance().probes.removeAll(this);
    if (auto *info = QNetworkInformation::instance())
        disconnect(info, nullptr, this, nullptr);
}

void Reachability::statusMayHaveChanged(bool systemSaid)
{
    // A call queued before the notifier was stopped can still arrive afterwards; it is dropped
    // here.
    if (!m_notifying)
        return;
    const int status = currentReachabilityStatus();
    if (systemSaid || status != m_lastStatus)
        emit networkChanged();
    if (status == m_lastStatus)
        return;
    // Stored before anything is emitted, so a slot that leads back here compares with the new
    // status. Going from 1 to 0 on a system report emits both signals and posts; wired for Wi-Fi
    // stays 1 and emits only networkChanged.
    m_lastStatus = status;
    emit reachabilityChanged(status);
    NotificationCenter::defaultCenter().post(kReachabilityChangedNotification,
                                             QVariant::fromValue(static_cast<QObject *>(this)));
}

void Reachability::setSimulatedStatus(std::optional<int> status)
{
    // An empty value hands the answer back to the system. The status is read when the queued call
    // runs, so setting 0 and then 1 in one go, from 1, announces nothing.
    g_simulated = status;
    const auto probes = ProbeHub::instance().probes;
    for (const auto &probe : probes) {
        if (probe)
            QMetaObject::invokeMethod(probe.data(), [p = probe]() { if (p) p->statusMayHaveChanged(); },
                                      Qt::QueuedConnection);
    }
}
