/*
 * Answers sender lookups from a process-wide hash and asks ContactDao only for ids not yet in it.
 */
#include "widgets/chat/GroupSenders.h"

#include "data/store/Contact.h"
#include "data/store/ContactDao.h"

GroupSenders &GroupSenders::shared()
{
    static GroupSenders senders; // main thread only, like the rows that use it
    return senders;
}

std::optional<GroupSenders::Sender> GroupSenders::lookup(const QString &senderId)
{
    const auto known = m_known.constFind(senderId);
    if (known != m_known.constEnd())
        return *known;
    ++m_lookups;
    std::optional<Sender> sender;
    if (const auto contact = ContactDao::getContactById(senderId))
        sender = Sender{contact->mNAME().value_or(QString()), contact->mHEAD_IMG().value_or(QString())};
    // A sender the directory lacks is stored as an empty answer, so an unknown id is not queried
    // again before reset.
    m_known.insert(senderId, sender);
    return sender;
}

void GroupSenders::reset()
{
    m_known.clear();
}
