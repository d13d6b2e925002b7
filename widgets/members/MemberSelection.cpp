/*
 * Keeps the picked contacts twice, in order in m_members and by id in m_ids for a quick membership
 * test, so every change has to touch both.
 */
#include "widgets/members/MemberSelection.h"

bool MemberSelection::insert(const Contact &contact)
{
    // Contacts without an mID all share the empty id, so a second one is refused as a duplicate.
    const QString id = idOf(contact);
    if (m_ids.contains(id))
        return false;
    m_ids.insert(id);
    m_members.append(contact);
    return true;
}

bool MemberSelection::remove(const Contact &contact)
{
    const QString id = idOf(contact);
    if (!m_ids.remove(id))
        return false;
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (idOf(m_members.at(i)) == id) {
            m_members.removeAt(i);
            break;
        }
    }
    return true;
}

bool MemberSelection::toggle(const Contact &contact)
{
    if (remove(contact))
        return false;
    insert(contact);
    return true;
}

void MemberSelection::clear()
{
    m_members.clear();
    m_ids.clear();
}

QString MemberSelection::userIdsText(const QString &ownId) const
{
    QString text;
    for (auto it = m_members.crbegin(); it != m_members.crend(); ++it)
        text += idOf(*it) + QLatin1Char(',');
    return text + ownId + QLatin1Char(',');
}
