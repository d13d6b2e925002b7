#pragma once

#include <QLatin1String>
#include <QString>
#include <QVariant>

// The keys of the device's settings (the hub's global variables and the plain user
// defaults), each written once. Stored settings are found by these texts, so a text never
// changes. Constants made at compile time: code run before main (another file's
// constants) can use them. The typed reads and writes of the ones screens use are in
// UserSettings.
namespace SettingsKeys {
// The signed-in user's own account id (plain defaults) and password (the secret store);
// the hub keeps its copies of both in step with them.
inline constexpr QLatin1String kSignInUserId("userId");
inline constexpr QLatin1String kSignInPassword("userPassword");

// The stored sign-in the start routes by: the account id ("" once signed out) and the
// password (the secret store, "" once signed out).
inline constexpr QLatin1String kUserId("USER_ID");
inline constexpr QLatin1String kUserPassword("USER_PASSWORD");
// Whether the stored sign-in has its mark file (SignInMark, which names the user), saved
// with "USER_ID": true from a sign-in on, false once signed out; missing in what older
// builds stored.
inline constexpr QLatin1String kSignInMarked("SIGN_IN_MARKED");

// The signed-in user's profile, texts as the sign-in's reply gave them: the name typed
// at sign-in; the school's user number; the display name; the unit's id.
inline constexpr QLatin1String kRealId("LOGIN_USER_REALID");
inline constexpr QLatin1String kRealUserId("LOGIN_USER_REALUSERID");
inline constexpr QLatin1String kUserName("USER_NAME");
inline constexpr QLatin1String kOrgId("USER_ORGID");
// "T" for staff, anything else a student.
inline constexpr QLatin1String kUserType("LOGIN_USER_TYPE");
inline constexpr QLatin1String kSex("LOGIN_USER_SEX");
inline constexpr QLatin1String kDept("LOGIN_USER_DEPT");
inline constexpr QLatin1String kProfessionName("LOGIN_USER_PROFNAME");
inline constexpr QLatin1String kClassName("LOGIN_USER_CLASS");
// The head image's address: a full "http" address or a path on the file server.
inline constexpr QLatin1String kHeadImage("LOGIN_USER_HEADIMG");
// Who may ask the user for friendship: "T" and/or "S" in the text.
inline constexpr QLatin1String kFriendRange("LOGIN_USER_FRIEDNRANG");
inline constexpr QLatin1String kHomeTel("USER_HOMETEL");
inline constexpr QLatin1String kMobile("USER_MOBILE");
inline constexpr QLatin1String kEmail("USER_EMAIL");
inline constexpr QLatin1String kAddress("LOGIN_USER_ADDRESS");
inline constexpr QLatin1String kNickName("LOGIN_USER_NICKNAME");
inline constexpr QLatin1String kQq("LOGIN_USER_QQ");
inline constexpr QLatin1String kProvince("LOGIN_USER_PROV");
inline constexpr QLatin1String kCity("LOGIN_USER_CITY");
// The user's labels, separated by "," or "，".
inline constexpr QLatin1String kTags("LOGIN_USER_TAGS");
// The work state's text; empty for none.
inline constexpr QLatin1String kWorkStatus("LOGIN_USER_WORKSTATUS");
// Who sees the mobile number and e-mail address: "0" nobody, "1" friends, "2" group
// members, "3" both.
inline constexpr QLatin1String kLinkInfoState("LOGIN_USER_LINKINFOSTATE");

// Message reminders, texts "ON"/"OFF": sound and vibration are on unless "OFF"; pictures
// load over Wi-Fi only with "ON".
inline constexpr QLatin1String kSound("issound");
inline constexpr QLatin1String kVibrate("isvibrate");
inline constexpr QLatin1String kPicturesOnlyOverWifi("iswifiloadpic");
// The address book lists inactive users unless this holds "OFF" ("ON"/"OFF").
inline constexpr QLatin1String kShowInactiveUsers("IS_SHOW_UNACTIVE_USER");

// When the public accounts were last stored ("yyyyMMddHHmmssSSS" text).
inline constexpr QLatin1String kLastPublicRefresh("LAST_REFRESH_PUBLIC_TIME");
// A new version's notice goes out only while this is missing or equals its detail;
// nothing in the application writes it.
inline constexpr QLatin1String kLookedAtNewVersion("LOOK_NEWVERSION");

// Keys made of two parts, "%@_%@" (ofUser; the named ones below): the address book's
// version is kept under the real id and the value of kContactVersion (which nothing
// writes: "(null)"); the store's schema version under a user name and
// kDatabaseVersionSuffix; the word list's version under the user id and
// kKeyBookVersionSuffix.
inline constexpr QLatin1String kContactVersion("CONTACT_VERSION");
inline constexpr QLatin1String kDatabaseVersionSuffix("databaseversion");
inline constexpr QLatin1String kKeyBookVersionSuffix("keyBookVersion");

// Plain user defaults of the device: the last weather (a map); the first start's notice
// was read (bool); the push token the system gave (text); the list caches are to be
// cleared (1/0); the web views' user agent (text).
inline constexpr QLatin1String kWeatherData("WeatherData");
inline constexpr QLatin1String kNoNeedInfo("isNoNeedInfo");
inline constexpr QLatin1String kDeviceToken("deviceToken");
inline constexpr QLatin1String kClearTableCache("isClearTableCatch");
inline constexpr QLatin1String kUserAgent("UserAgent");

// The per-user keys, each made here only. A missing value (an invalid QVariant) is
// written "(null)", as the stored keys always were.
// "%@_%@" of a user's value and a key's.
QString ofUser(const QVariant &user, const QVariant &key);
// The address book's version: the real id and the value of kContactVersion.
QString addressBookVersion(const QVariant &realId, const QVariant &contactVersion);
// The store's schema version of the user of this real id (or typed user name).
QString schemaVersion(const QVariant &realId);
// The word list's version, and the key of its row in the store, of this user id.
QString wordListVersion(const QVariant &userId);
} // namespace SettingsKeys
