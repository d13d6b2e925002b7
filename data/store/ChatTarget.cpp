/*
 * Names a chat by kind, row key and id, and derives its session id and type from these alone,
 * without reading the store.
 */
#include "data/store/ChatTarget.h"

#include "data/store/Contact.h"
#include "data/store/SessionIds.h"

ChatTarget::ChatTarget(Kind kind, const QString &rowKey, const QString &id)
    : m_kind(kind)
    , m_rowKey(rowKey)
    , m_id(id)
{ }

// A missing key or id becomes an empty string, for which ChatSessions::open makes no new session
// row.
ChatTarget ChatTarget::person(const Contact &row)
{
    return ChatTarget(Kind::Person, row.mPK_ID().value_or(QString()), row.mID().value_or(QString()));
}

ChatTarget ChatTarget::group(const Contact &row)
{
    return ChatTarget(Kind::Group, row.mPK_ID().value_or(QString()), row.mID().value_or(QString()));
}

ChatTarget ChatTarget::account(const QString &appId)
{
    // The id fills both fields, because ChatSessions::open looks the account up by the row key.
    return ChatTarget(Kind::Account, appId, appId);
}

ChatTarget ChatTarget::session(const QString &sessionId)
{
    return ChatTarget(Kind::Session, QString(), sessionId);
}

QString ChatTarget::sessionId() const
{
    switch (m_kind) {
    case Kind::Person:
    case Kind::Account:
        return SessionIds::ofPerson(m_id);
    case Kind::Group:
        return SessionIds::ofGroup(m_id);
    case Kind::Session:
        break;
    }
    // A stored session's id is already complete.
    return m_id;
}

QString ChatTarget::sessionType() const
{
    switch (m_kind) {
    case Kind::Person:
    case Kind::Account:
        return QStringLiteral("p2p");
    case Kind::Group:
        return QStringLiteral("p2g");
    case Kind::Session:
        break;
    }
    return QString();
}
