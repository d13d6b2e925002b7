#pragma once

#include "widgets/members/MemberSelection.h"

#include <QString>
#include <QVariantMap>

class BaseViewController;
class ChoiceDialog;

// How every screen of the member picking ends it when the done button of its
// strip is touched. By the create type the picking was opened with:
//   "CREATEGROUP"  back to the create-group form, which holds the shared selection;
//   "ADDGROUP"     back to the group information screen, which sends the members;
//   "CREATECHAT"   a discussion group of the picked people: the count checked, then
//                  "createGrp", the directory refresh, and an alert whose first
//                  button leaves the picking for the main screen with its tabs to reload;
//   anything else  nothing.
// The screen's notices are its own showAlertHUD, so each screen of the picking says how
// its notices look and nothing else.
namespace PickerCompletion {
constexpr int kMinChatMembers = 2;
constexpr int kFailureAlertTag = 5112;
constexpr int kSuccessAlertTag = 5113;

inline const QString kCreateGroup = QStringLiteral("CREATEGROUP");
inline const QString kAddGroup = QStringLiteral("ADDGROUP");
inline const QString kCreateChat = QStringLiteral("CREATECHAT");

// The done button of `picker`'s strip.
void unitDoneTouched(BaseViewController *picker, const QString &createType, const MemberSelection::Shared &selection);
// A button of the completion's alerts: the first ("返回上一级") sets the refresh flag
// and returns to the root of the main stack at once; the others leave the picker as
// it is.
void alertView(ChoiceDialog *alert, int buttonIndex);
// The "createGrp" parameters of a discussion group of the selection.
QVariantMap createChatParams(const MemberSelection &selection, const QString &ownId);
}
