#pragma once

#include "data/store/ORMRecord.h"

#include <QMetaType>

// One chat message, a row of table "message".
class Message : public ORMRecord
{
    ORM_TEXT_PROPERTY(mID, setMID)
    ORM_TEXT_PROPERTY(receiverId, setReceiverId)
    ORM_TEXT_PROPERTY(sequences, setSequences)
    ORM_TEXT_PROPERTY(user_id, setUser_id)
    ORM_TEXT_PROPERTY(senderId, setSenderId)
    ORM_TEXT_PROPERTY(messageType, setMessageType)
    ORM_TEXT_PROPERTY(mediaType, setMediaType)
    ORM_TEXT_PROPERTY(state, setState)
    ORM_TEXT_PROPERTY(length, setLength)
    ORM_TEXT_PROPERTY(mesSession_sess_id, setMesSession_sess_id)
    ORM_TEXT_PROPERTY(ut_id, setUt_id)
    ORM_TEXT_PROPERTY(text, setText)

public:
    // Fills the message from the "content" object of a message record. The time is the
    // one given, else the record's "sendTime", else its "update_time", else now; a time
    // text that does not parse leaves the message without a time.
    Message &initWithData(const QVariantMap &data, const std::optional<QString> &msgId,
                          const std::optional<QDateTime> &updateTime, const std::optional<QString> &sessionID);
    Message &initWithData(const QVariantMap &data, const std::optional<QString> &msgId,
                          const std::optional<QDateTime> &updateTime);

    // The sender is also the receiver.
    bool isSendMine() const;
    // The signed-in user sent it.
    bool isMine() const;

    // A digest of the stored row this message was read from; 0 when it was not read
    // from the store. A reader that finds the same digest again may hand back this
    // message instead of decoding the row anew.
    quint64 rowDigest() const { return m_rowDigest; }
    void setRowDigest(quint64 digest) { m_rowDigest = digest; }

private:
    quint64 m_rowDigest = 0;
};

Q_DECLARE_METATYPE(Message)
