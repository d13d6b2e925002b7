#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

#include <optional>

class QGeoPositionInfoSource;

// One position fix on request. It asks the system's position source; where the
// system has none, it answers with a configured fixed position, and with a
// failure when no fixed position is configured either. Results arrive later,
// on the service's thread, never inside start().
class LocationService : public QObject
{
    Q_OBJECT
public:
    explicit LocationService(QObject *parent = nullptr);

    // The position used when the system has no source (the campus by default).
    static void setFixedPosition(const std::optional<QGeoCoordinate> &position);
    static std::optional<QGeoCoordinate> fixedPosition();
    // Off: the system source is never asked, only the fixed position (tests, desktops).
    static void setSystemSourceEnabled(bool enabled);
    static bool systemSourceEnabled();

    void start();
    void stop();
    bool isRunning() const { return m_running; }

signals:
    void didUpdateUserLocation(double latitude, double longitude);
    void didFailToLocateUser(const QString &error);

private:
    void deliverFixed();

    QGeoPositionInfoSource *m_source = nullptr;
    bool m_sourceTried = false;
    bool m_running = false;
    quint64 m_request = 0;
};
