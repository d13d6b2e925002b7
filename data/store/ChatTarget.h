#pragma once

#include <QString>

class Contact;

// Which chat a screen opens: a person or a group (a group, a discussion group or an
// organisation unit's group chat) by the directory row that shows it, a public account
// by its id, or a session stored already by its id. ChatSessions::open finds or makes
// its session row.
class ChatTarget
{
public:
    enum class Kind { Person, Group, Account, Session };

    static ChatTarget person(const Contact &row);
    static ChatTarget group(const Contact &row);
    static ChatTarget account(const QString &appId);
    static ChatTarget session(const QString &sessionId);
    // A person's or a group's chat by the directory row's key and its id, or an
    // account's by its id twice.
    ChatTarget(Kind kind, const QString &rowKey, const QString &id);

    Kind kind() const { return m_kind; }
    // The directory row's key; an account's id for an account; empty for a session.
    QString rowKey() const { return m_rowKey; }
    // The person's, group's or account's own id; a session's id.
    QString id() const { return m_id; }
    // The id of the session it opens (SessionIds): "p2p_" and the person's or account's
    // id, "p2g_" and the group's, a session's own.
    QString sessionId() const;
    // The session type of that session: "p2p" or "p2g"; empty for a session by its id.
    QString sessionType() const;

    bool operator==(const ChatTarget &other) const
    {
        return m_kind == other.m_kind && m_rowKey == other.m_rowKey && m_id == other.m_id;
    }

private:
    Kind m_kind;
    QString m_rowKey;
    QString m_id;
};
