#pragma once

#include "data/store/ChatTarget.h"
#include "data/store/MessageSession.h"

#include <QStringList>

#include <functional>
#include <optional>

class Contact;
class PublicAccount;

// The session row of a chat with a person, a group or a public account: what a new one
// takes from its peer, written once for the message intake, which makes the row of a
// conversation its first message opens, and for the chat screen, which makes it when
// the user opens a chat that has none yet.
//
// And the chats on show: what the chat the user has before his eyes shows is read. Its
// count is cleared when it comes on show, and a message the intake takes in for it while
// it stays on show adds nothing unread, in the row the intake writes: the store never
// holds a count for a message read, however the application ends afterwards. The chat
// screen says when it comes on show and when it stops; the intake asks, on whatever
// thread it runs.
namespace ChatSessions {

// What a new session takes from its peer's stored row.
struct Heading
{
    std::optional<QString> title;
    std::optional<QString> picture;
    // "0" (its messages are not announced) for a group the users made (SessionIds::
    // isUserMadeGroup) that is muted in the directory ("IS_ACTIVATED" "0"), else "1".
    QString isremind = QStringLiteral("1");
};
// A person's or a group's directory row: its name and head picture, and the mute flag.
Heading headingOf(const Contact &row);
// A public account: its name and head picture; never muted.
Heading headingOf(const PublicAccount &account);

// The session the chat with the target shows: the stored row of its session id; else,
// for a person, group or account whose row key and id are both known, a new row
// (ChatSessions::headingOf its directory row by the key, or its account; a row the
// store lacks gives an empty title and picture) with no text, now as its time and
// nothing unread, stored at once. A session named by its id alone is never made. None
// when there is no session to show.
std::optional<MessageSession> open(const ChatTarget &target);

// A load of directory rows, `load` (true when its rows were stored), after which the
// chat of each group whose name the load changed takes the new name: a rename made on
// another device, or while the user was signed out, reaches this one by the directory
// alone. A name the load left as it was leaves the chat's title, which a rename announced
// in the chat may have set since. The ids of the groups retitled go to `retitled`.
bool loadFollowingGroupNames(const std::function<bool()> &load, QStringList *retitled);

// The session's chat is on show from now on (for the user signed in on this thread), and
// its count is cleared. The count is cleared under the intake's lock, after the mark: an
// intake of the session that came first is cleared with it, and any later one finds the
// session on show (a count that could not be cleared is logged; the mark stands).
// Answers the mark, which endShowing takes back.
QString beginShowing(const QString &sessionId);
// The chat is no longer on show: its session counts again, also when the user signed in
// has changed since. Each beginShowing is ended by one endShowing (two chats of one
// session may be open at once).
void endShowing(const QString &mark);
// Whether a chat of the session is on show for the user signed in on this thread. The
// intake asks it inside its frame, under its lock. Any thread.
bool isShown(const QString &sessionId);

} // namespace ChatSessions
