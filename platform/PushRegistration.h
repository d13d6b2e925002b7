#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

// Remote-notification registration in the phone's terms. A desktop has no push
// service, so registering records the mask and no token comes unless a test (or a
// platform that has one) injects it; the icon badge number is kept here.
class PushRegistration : public QObject
{
    Q_OBJECT
public:
    enum Type { Badge = 1, Sound = 2, Alert = 4 };

    static PushRegistration &instance();

    void registerForRemoteNotifications(int typeMask);
    int registeredMask() const { return m_mask; }
    // Delivers a device token as the platform would after registering.
    void injectDeviceToken(const QByteArray &token);
    std::optional<QByteArray> deviceToken() const { return m_token; }

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int number) { m_badge = number; }
    void cancelAllLocalNotifications() { ++m_cancelled; }
    int cancelCount() const { return m_cancelled; }
    void reset();

signals:
    void didRegisterWithDeviceToken(const QByteArray &token);

private:
    PushRegistration() = default;
    int m_mask = 0;
    int m_badge = 0;
    int m_cancelled = 0;
    std::optional<QByteArray> m_token;
};
