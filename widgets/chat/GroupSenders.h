#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Senders of group messages that the session's own list ("grupContacts") lacks, as
// the directory knows them. Each sender is looked up at most once until the chat list
// reloads (reset), so drawing rows never opens the database again and again.
class GroupSenders
{
public:
    struct Sender
    {
        QString name;
        QString headImg;
    };

    static GroupSenders &shared();

    // The directory's person with that id, or none.
    std::optional<Sender> lookup(const QString &senderId);
    // Forgets every answer: the next lookups ask the directory again.
    void reset();
    // Directory lookups made since the start (tests).
    int directoryLookups() const { return m_lookups; }

private:
    QHash<QString, std::optional<Sender>> m_known;
    int m_lookups = 0;
};
