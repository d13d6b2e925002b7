#include "data/ChatSending.h"

#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/HubSession.h"
#include "data/MessageDispatch.h"
#include "data/store/MessageIntake.h"

ChatSending::ChatSending(DataEngine *hub, HubSession &session, MessageDispatch &dispatch)
    : m_hub(hub), m_session(session), m_dispatch(dispatch)
{
}

bool ChatSending::send(const QVariantMap &record, ServerEngine::ReplyCallback callback)
{
    const std::optional<Message> echo = MessageIntake::updateDBWithSQLiteStatement(record);
    if (!echo) {
        qCWarning(lcData) << "sendMessage: the sender's copy could not be stored; not sent";
        return false;
    }
    m_dispatch.announce(*echo, echo->mesSession_sess_id());
    // The caller marks its stored echo from the reply: after a change of session that
    // store is another user's, so the reply goes no further.
    const SessionStamp session = m_session.current();
    m_hub->serverCall(QStringLiteral("sendMessage"), record.value(QStringLiteral("content")).toMap(),
        [this, session, callback = std::move(callback)](bool success, int code, const std::optional<QString> &desc,
            const QVariant &data, const QVariantMap &params) {
            if (callback && m_session.stillCurrent(session, "sendMessage"))
                callback(success, code, desc, data, params);
        });
    return true;
}
