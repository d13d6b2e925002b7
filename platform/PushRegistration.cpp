/*
 * Pairs a registration with a device token, whichever comes first: registering emits a token
 * already held, while an arriving token is emitted only if the mask is nonzero.
 */
#include "platform/PushRegistration.h"

PushRegistration &PushRegistration::instance()
{
    static auto *registration = new PushRegistration;
    return *registration;
}

void PushRegistration::registerForRemoteNotifications(int typeMask)
{
    m_mask = typeMask;
    if (m_token)
        emit didRegisterWithDeviceToken(*m_token);
}

void PushRegistration::injectDeviceToken(const QByteArray &token)
{
    m_token = token;
    if (m_mask != 0)
        emit didRegisterWithDeviceToken(token);
}

void PushRegistration::reset()
{
    m_mask = 0;
    m_badge = 0;
    m_cancelled = 0;
    m_token.reset();
}
