#pragma once

#include "data/store/MessageSession.h"

#include <QString>

#include <functional>

class QWidget;

// A chat whose peer is not in the directory (a person, or a public account the user
// has never followed) carries "stranger" "1" in its session row. The chat asks the
// server who the peer is, one way for both kinds (ChatRoads::lookUpStranger stores
// what the answer says): a busy prompt, then the chat retitled, or a notice.
namespace StrangerLookup {

enum class Kind { Person, PublicAccount };

// Sends the look-up for `peerId` on behalf of `chat` (its overlay; the callbacks run
// only while the chat is there). On success the session `sessionId` as stored now,
// with the peer's name and picture, is handed to `found`; on any failure `failed` gets
// the notice to show.
void start(QWidget *chat, Kind kind, const QString &peerId, const QString &sessionId, const MessageSession &held,
           std::function<void(const MessageSession &session)> found, std::function<void(const QString &notice)> failed);

} // namespace StrangerLookup
