#pragma once

#include "data/store/DateBaseHelper.h"
#include "data/store/MessageDao.h"

#include <QString>

// A store that fails one kind of write, as a failing disk would, for the tests of what
// a screen says when the server made a change the local copy could not follow.
namespace StoreFaults {

// Every change of a directory row's IS_ACTIVATED flag (a group's mute) is refused
// until allowActivationWrites().
inline bool refuseActivationWrites()
{
    return DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_activation BEFORE UPDATE OF IS_ACTIVATED ON contacts "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
}

inline void allowActivationWrites()
{
    DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral("DROP TRIGGER IF EXISTS refuse_activation"));
}

// Every change of a chat session's mute flag ("isremind") is refused until
// allowRemindWrites().
inline bool refuseRemindWrites()
{
    return DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_remind BEFORE UPDATE OF isremind ON messagesession "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
}

inline void allowRemindWrites()
{
    DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral("DROP TRIGGER IF EXISTS refuse_remind"));
}

// Every new message row (a chat's own message, a placeholder, a pushed record) is
// refused until allowMessageWrites(); the rows already stored can still change.
inline bool refuseMessageWrites()
{
    return MessageDao::checkTableCreatedInDb(DateBaseHelper::openDateBase().get())
           && DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral(
               "CREATE TRIGGER refuse_message BEFORE INSERT ON message BEGIN SELECT RAISE(ABORT, 'refused'); END"));
}

inline void allowMessageWrites()
{
    DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral("DROP TRIGGER IF EXISTS refuse_message"));
}

// Every change of a public account's receive flag is refused until allowReceiveWrites().
inline bool refuseReceiveWrites()
{
    return DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_receive BEFORE UPDATE OF isReceive ON publicaccount "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
}

inline void allowReceiveWrites()
{
    DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral("DROP TRIGGER IF EXISTS refuse_receive"));
}

} // namespace StoreFaults
