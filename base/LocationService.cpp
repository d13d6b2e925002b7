/*
 * Answers each start() from the system's position source if there is one and it is enabled,
 * otherwise from the fixed position. Both ways report through the same two signals, and both are
 * silenced once stop() clears m_running. The fixed position and the enabling switch are shared by
 * all instances under one mutex, while the source belongs to its instance. A failure of the system
 * source is reported as such and does not fall back to the fixed position.
 */
#include "base/LocationService.h"

#include <QGeoPositionInfoSource>
#include <QMutex>
#include <QTimer>

namespace {
// A fix that does not come within this long is reported as a failure.
constexpr int kFixTimeoutMs = 30000;

QMutex g_mutex;
// The campus in 长沙.
std::optional<QGeoCoordinate> g_fixed = QGeoCoordinate(28.1822, 112.9415);
bool g_systemSource = true;
}

LocationService::LocationService(QObject *parent) : QObject(parent) {}

void LocationService::setFixedPosition(const std::optional<QGeoCoordinate> &position)
{
    QMutexLocker lock(&g_mutex);
    g_fixed = position;
}

std::optional<QGeoCoordinate> LocationService::fixedPosition()
{
    QMutexLocker lock(&g_mutex);
    return g_fixed;
}

void LocationService::setSystemSourceEnabled(bool enabled)
{
    QMutexLocker lock(&g_mutex);
    g_systemSource = enabled;
}

bool LocationService::systemSourceEnabled()
{
    QMutexLocker lock(&g_mutex);
    return g_systemSource;
}

void LocationService::start()
{
    m_running = true;
    // Numbers this start so that a delivery left over from an earlier one can be told apart.
    const quint64 request = ++m_request;
    // Creation is tried once per instance, even if it yields nothing. While the system source is
    // disabled the try is not used up, so enabling it later still works.
    if (!m_sourceTried && systemSourceEnabled()) {
        m_sourceTried = true;
        m_source = QGeoPositionInfoSource::createDefaultSource(this);
        if (m_source) {
            connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
                if (!m_running)
                    return;
                const QGeoCoordinate c = info.coordinate();
                emit didUpdateUserLocation(c.latitude(), c.longitude());
            });
            connect(m_source, &QGeoPositionInfoSource::errorOccurred, this,
                    [this](QGeoPositionInfoSource::Error error) {
                        if (!m_running)
                            return;
                        emit didFailToLocateUser(error == QGeoPositionInfoSource::UpdateTimeoutError
                                                     ? QStringLiteral("no position within the time allowed")
                                                     : QStringLiteral("position source error %1").arg(int(error)));
                    });
        }
    }
    // The switch is read again because a source made earlier may have been disabled since.
    if (m_source && systemSourceEnabled()) {
        m_source->requestUpdate(kFixTimeoutMs);
        return;
    }
    // Delivery waits for the event loop, so the caller has returned from start() before a signal
    // comes. After start, stop, start in one turn two timers fire with requests 1 and 2, and only
    // 2 delivers.
    QTimer::singleShot(0, this, [this, request] {
        if (m_running && request == m_request)
            deliverFixed();
    });
}

void LocationService::deliverFixed()
{
    const std::optional<QGeoCoordinate> fixed = fixedPosition();
    // An unset position and one with invalid coordinates both end as a failure.
    if (fixed && fixed->isValid())
        emit didUpdateUserLocation(fixed->latitude(), fixed->longitude());
    else
        emit didFailToLocateUser(QStringLiteral("no position source"));
}

void LocationService::stop()
{
    // Cleared before the source is stopped, so a signal it still emits is dropped by the handlers.
    m_running = false;
    if (m_source)
        m_source->stopUpdates();
}
