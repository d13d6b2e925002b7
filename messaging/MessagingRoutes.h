#pragma once

// The chat's side of the router: it makes, for the other features, the chat with a
// person, a group or a public account (MessageViewController::setTarget), and the
// picture viewer.
namespace MessagingRoutes {
void install();
} // namespace MessagingRoutes
