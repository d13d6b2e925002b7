#pragma once

#include <QLatin1String>

// The names of the broadcasts posted through the NotificationCenter, each written once.
// Constants made at compile time: code run before main (another file's constants) can
// use them. The message broadcast's name is the hub's own (DataEngine::msgBroadcastName).
namespace BroadcastNames {
// Sessions or followed accounts changed (the object, when there is one: a notice to show).
inline constexpr QLatin1String kPublicAttention("PUBLIC_ATTENTION_BROADCAST");
// A word from the server outside the messages (the object: {"code", "desc"}).
inline constexpr QLatin1String kOtherChange("OTHER_CHANGE_BROADCAST");
// The directory or a group changed (the object, when there is one: what changed).
inline constexpr QLatin1String kContactChange("ContactChangeMessage");
// A session's row was deleted.
inline constexpr QLatin1String kMessageDelete("MessageDeleteBroadcast");
// The home page's apps changed.
inline constexpr QLatin1String kHomeAppsChange("HomeappChangeBroadcast");
// The weather: new figures came; and asked for again.
inline constexpr QLatin1String kWeatherChange("WeatherChangeBroadcast");
inline constexpr QLatin1String kWeatherRefresh("WeatherRefreshBroadcast");
// The user's work state was set (the object: the notice to show).
inline constexpr QLatin1String kWorkStatusChange("ChangeWorkStatus");
// A user signed in: the start's routing runs again.
inline constexpr QLatin1String kUserLogin("userLogin");
// The user's store cannot be opened or read, or has no room to write, posted once in a
// run (the object: {"fault": "noRoom", "unreadable" or "noRoomToWrite", "path": the
// store's file}).
inline constexpr QLatin1String kStoreUnreadable("StoreUnreadableBroadcast");
// The user's store began to refuse what is new for want of room (the object: {"path": the
// store's file}); posted again only after room was seen (StoreHealth::roomAgain).
inline constexpr QLatin1String kStoreHeldForRoom("StoreHeldForRoomBroadcast");
} // namespace BroadcastNames
