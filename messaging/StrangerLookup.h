#pragma once

#include "data/store/MessageSession.h"

#include <QString>

#include <functional>

class QWidget;

// A chat whose peer is not in the directory (a person, or a public account the user
// has never followed) carries "stranger" "1" in its session row. The chat asks the
// server who the peer is, one way for both kinds: a busy prompt, a reply that counts
// only when it names the peer asked for, the peer stored (a directory row under the
// strangers' unit, or an account row), the session retitled and no longer a
// stranger's, and the broadcast of what changed.
namespace StrangerLookup {

enum class Kind { Person, PublicAccount };

// Sends the look-up for `peerId` on behalf of `chat` (its overlay; the reply is
// dropped once the chat has gone). On success the stored session `sessionId` (or
// `held`, when none is stored) is written back with the peer's name and picture and
// handed to `found` before the broadcast goes out; on any failure `failed` gets the
// notice to show.
void start(QWidget *chat, Kind kind, const QString &peerId, const QString &sessionId, const MessageSession &held,
           std::function<void(const MessageSession &session)> found, std::function<void(const QString &notice)> failed);

} // namespace StrangerLookup
