#pragma once

#include "data/ServerEngine.h"

#include <QVariantMap>

class DataEngine;
class HubSession;
class MessageDispatch;

// Sending a composed chat record: "sendMessage" with its "content", and the record
// echoed into the store and the message broadcast at once, before the reply.
class ChatSending
{
public:
    ChatSending(DataEngine *hub, HubSession &session, MessageDispatch &dispatch);

    // The callback runs only while the session the record was sent in lasts.
    void send(const QVariantMap &record, ServerEngine::ReplyCallback callback);

private:
    DataEngine *m_hub;
    HubSession &m_session;
    MessageDispatch &m_dispatch;
};
