#pragma once

#include <QString>

#include <optional>

// The settings screens read and write, typed, over the hub's global variables
// (DataEngine::getGlobalVar/setGlobalVar). Each keeps exactly the stored form the rest
// of the application reads: texts stay texts, switches stay "ON"/"OFF".
namespace UserSettings {
// A setting's text; empty text when it is missing.
QString text(const QString &key);
// A setting's text; none when it is missing.
std::optional<QString> storedText(const QString &key);

// The signed-in user's profile: the name typed at sign-in (none before the first
// sign-in); the school's user number; the display name; the unit's id.
std::optional<QString> realId();
QString realUserId();
QString userName();
void setUserName(const QString &name);
QString orgId();
// Staff ("T") or a student (any other type, or none).
bool isStaff();
// The head image's address: a full "http" address or a path on the file server.
QString headImage();
void setHeadImage(const QString &address);
// The work state's text; empty for none.
QString workStatus();
void setWorkStatus(const QString &state);
// The labels, separated by "," or "，".
QString tags();
void setTags(const QString &tags);

// The stored sign-in the start routes by: whether it names an account; forgetting it
// (the account id and the password become empty texts, and its mark goes, which stands
// also where the disk refuses the rest: SignInMark).
bool hasStoredSignIn();
void forgetStoredSignIn();

// Message reminders: sound and vibration are on unless switched off; pictures load only
// over Wi-Fi once switched on.
bool soundOn();
void setSoundOn(bool on);
bool vibrateOn();
void setVibrateOn(bool on);
bool picturesOnlyOverWifi();
void setPicturesOnlyOverWifi(bool on);
// The address book lists inactive users unless switched off.
bool showsInactiveUsers();
void setShowsInactiveUsers(bool on);

// The public accounts were stored now.
void stampPublicRefresh();
} // namespace UserSettings
