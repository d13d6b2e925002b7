#pragma once

#include "data/store/ORMRecord.h"

#include <QMetaType>

// One entry of the session list, a row of table "messagesession". Extra keys:
// "stranger" ("1" when the other party is not in the local store) and, for group
// sessions, "grupContacts" (sender id -> {"senderName", "senderHeadImg"}).
class MessageSession : public ORMRecord
{
    ORM_TEXT_PROPERTY(sess_id, setSess_id)
    ORM_TEXT_PROPERTY(sessionPic, setSessionPic)
    ORM_TEXT_PROPERTY(text, setText)
    ORM_TEXT_PROPERTY(title, setTitle)
    ORM_TEXT_PROPERTY(sessionType, setSessionType)
    ORM_TEXT_PROPERTY(oppositeId, setOppositeId)
    ORM_TEXT_PROPERTY(isremind, setIsremind)

public:
    int badgeNumber() const { return m_badgeNumber; }
    void setBadgeNumber(int count) { m_badgeNumber = count; }
    // A digest of the stored row this session was read from; 0 when it was not read
    // from the store. A reader that finds the same digest again may hand back this
    // session instead of decoding the row anew.
    quint64 rowDigest() const { return m_rowDigest; }
    void setRowDigest(quint64 digest) { m_rowDigest = digest; }

    // Sets every field; the unread count starts at 0 when the opposite id is the
    // signed-in user's own id, else at 1. otherInfo is the dictionary's JSON text,
    // or the empty text when none is given.
    MessageSession &initWithData(const std::optional<QString> &sessId, const std::optional<QString> &sesType,
                                 const std::optional<QString> &oppositeId, const std::optional<QString> &title,
                                 const std::optional<QString> &text, const std::optional<QString> &sessionPic,
                                 const std::optional<QString> &isremind, const std::optional<QDateTime> &updateTime,
                                 const std::optional<QVariantMap> &otherInfo);

private:
    int m_badgeNumber = 0;
    quint64 m_rowDigest = 0;
};

Q_DECLARE_METATYPE(MessageSession)
