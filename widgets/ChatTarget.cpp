/*
 * Builds chat targets from a directory row or an account id. A row without a key or an id gives an
 * empty string in its place.
 */
#include "widgets/ChatTarget.h"

#include "data/store/Contact.h"

ChatTarget::ChatTarget(Kind kind, const QString &rowKey, const QString &id)
    : m_kind(kind)
    , m_rowKey(rowKey)
    , m_id(id)
{ }

ChatTarget ChatTarget::person(const Contact &row)
{
    return ChatTarget(Kind::Person, row.mPK_ID().value_or(QString()), row.mID().value_or(QString()));
}

ChatTarget ChatTarget::group(const Contact &row)
{
    return ChatTarget(Kind::Group, row.mPK_ID().value_or(QString()), row.mID().value_or(QString()));
}

// No directory row is involved, so the id also serves as the row key.
ChatTarget ChatTarget::account(const QString &appId)
{
    return ChatTarget(Kind::Account, appId, appId);
}
