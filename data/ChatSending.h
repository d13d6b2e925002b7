#pragma once

#include "data/ServerEngine.h"

#include <QVariantMap>

class DataEngine;
class HubSession;
class MessageDispatch;

// Sending a composed chat record: the record stored as the sender's copy and the
// message broadcast posted, then "sendMessage" with its "content". What the store
// refuses is never sent: the server would deliver a message the sender has no trace of.
class ChatSending
{
public:
    ChatSending(DataEngine *hub, HubSession &session, MessageDispatch &dispatch);

    // False, with nothing sent, when the sender's copy could not be stored. The
    // callback runs only while the session the record was sent in lasts.
    bool send(const QVariantMap &record, ServerEngine::ReplyCallback callback);

private:
    DataEngine *m_hub;
    HubSession &m_session;
    MessageDispatch &m_dispatch;
};
