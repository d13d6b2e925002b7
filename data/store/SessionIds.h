#pragma once

#include <QString>

#include <optional>

// The ids of the sessions, and the tests on them; every place builds and reads them
// here. A session's id is its type, "_" and a name: "p2p_" and the other person's (or
// the public account's) id for a chat of two, "p2g_" and the group's id for a group's
// chat, "cmd_" and a command's business id for an inbox of requests, "cmd_system" for
// the system's messages.
namespace SessionIds {

// The session type and the name joined by "_"; a missing part is written "(null)", as
// the ids of records that lack one have always been stored.
inline QString of(const std::optional<QString> &type, const std::optional<QString> &name)
{
    const auto part = [](const std::optional<QString> &text) {
        return text && !text->isNull() ? *text : QStringLiteral("(null)");
    };
    return part(type) + QLatin1Char('_') + part(name);
}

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

// The inboxes: friend requests, invitations into groups, applications to join the
// user's groups ("cmd_" and the business id of their commands).
inline QString friendRequests()
{
    return QStringLiteral("cmd_friendValidate");
}

inline QString invitations()
{
    return QStringLiteral("cmd_sendJoinGrpRequest");
}

inline QString applications()
{
    return QStringLiteral("cmd_applyToJoinGrp");
}

inline bool isInbox(const QString &sessionId)
{
    return sessionId == friendRequests() || sessionId == invitations() || sessionId == applications();
}

// The session of the system's messages, where every command outside the inboxes goes.
inline QString system()
{
    return QStringLiteral("cmd_system");
}

// The session of a message that is not a chat's (of type "cmd"): its inbox when its
// business id names one, else the system session ("cmd_system" for type "cmd").
inline QString ofCommand(const std::optional<QString> &type, const std::optional<QString> &businessId)
{
    static const QString inboxes[] = {QStringLiteral("friendValidate"), QStringLiteral("sendJoinGrpRequest"),
                                      QStringLiteral("applyToJoinGrp")};
    for (const QString &inbox : inboxes) {
        if (businessId == inbox)
            return of(type, inbox);
    }
    return of(type, QStringLiteral("system"));
}

// Whether a group (by its id, or its chat by the session id) is one that users made
// and manage themselves ("usergrp" in its id), rather than a unit's.
inline bool isUserMadeGroup(const QString &id)
{
    return id.contains(QLatin1String("usergrp"));
}

} // namespace SessionIds
