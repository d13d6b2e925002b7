#pragma once

#include <QVariantMap>

class ChatTarget;

// The chat's side of the router: it makes, for the other features, the chat with a
// person, a group or a public account, and the picture viewer.
namespace MessagingRoutes {
void install();
// The chat screen's session to open for the target: {"sessionType", "messtype",
// "record_DB_ID", "recordID"}, "p2p" and "2" for a person, "p2g" and "1" for a group,
// "p2p" and "3" for a public account.
QVariantMap sessionInfoOf(const ChatTarget &target);
} // namespace MessagingRoutes
