#pragma once

#include <QString>

#include <optional>

// The ids of the chat sessions the screens and roads name by their peer: "p2p_" and
// the other person's (or the public account's) id for a chat of two, "p2g_" and the
// group's id for a group's chat. The ids the message intake makes for the other kinds
// of session are MessageIntake::generateSessionId's.
namespace SessionIds {

inline QString ofPerson(const QString &personId)
{
    return QStringLiteral("p2p_") + personId;
}

inline QString ofGroup(const QString &groupId)
{
    return QStringLiteral("p2g_") + groupId;
}

// The group's id of a group's chat session; none for any other session.
inline std::optional<QString> groupOf(const QString &sessionId)
{
    static const QString prefix = QStringLiteral("p2g_");
    if (!sessionId.startsWith(prefix))
        return std::nullopt;
    return sessionId.mid(prefix.size());
}

} // namespace SessionIds
