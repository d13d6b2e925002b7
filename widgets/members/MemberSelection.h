#pragma once

#include "data/store/Contact.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

// The people picked on the member picking: one set owned by the screen that
// starts the picking and shared by every picker it opens, so a tick made on one screen
// shows on all of them. Identity is the contact's mID (two rows of one person under
// different parents are one member), and the set keeps the order the people were
// put in, which is the order the strips show and the order "userIds" is built from.
class MemberSelection
{
public:
    using Shared = std::shared_ptr<MemberSelection>;
    static Shared make() { return std::make_shared<MemberSelection>(); }

    static QString idOf(const Contact &contact) { return contact.mID().value_or(QString()); }

    bool contains(const Contact &contact) const { return m_ids.contains(idOf(contact)); }
    bool containsId(const QString &id) const { return m_ids.contains(id); }
    // Appends the contact; false (and no change) when a member of that mID is in.
    bool insert(const Contact &contact);
    // Removes the member of the contact's mID; false when there is none.
    bool remove(const Contact &contact);
    // Removes the member when present, appends the contact when not; whether the
    // person is in the set afterwards.
    bool toggle(const Contact &contact);
    void clear();

    int size() const { return int(m_members.size()); }
    bool isEmpty() const { return m_members.isEmpty(); }
    // The members, in the order they were put in.
    const QList<Contact> &contacts() const { return m_members; }

    // The "userIds" text of a request: the members' ids in the reverse of the order
    // they were put in, then the own id, each followed by "," ("B,A,U," for A then B).
    QString userIdsText(const QString &ownId) const;

private:
    QList<Contact> m_members;
    QSet<QString> m_ids;
};
