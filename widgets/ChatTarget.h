#pragma once

#include <QString>

class Contact;

// Whom a chat is with, as a screen that opens it names it: a person or a group (a
// group, a discussion group or an organisation unit's group chat) by the directory row
// that shows it, or a public account by its id. The chat screen turns it into the
// session it opens.
class ChatTarget
{
public:
    enum class Kind { Person, Group, Account };

    static ChatTarget person(const Contact &row);
    static ChatTarget group(const Contact &row);
    static ChatTarget account(const QString &appId);

    Kind kind() const { return m_kind; }
    // The directory row's key; an account's id for an account.
    QString rowKey() const { return m_rowKey; }
    // The person's, group's or account's own id.
    QString id() const { return m_id; }

private:
    ChatTarget(Kind kind, const QString &rowKey, const QString &id);

    Kind m_kind;
    QString m_rowKey;
    QString m_id;
};
