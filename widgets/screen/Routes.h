#pragma once

#include "data/store/ChatTarget.h"
#include "data/store/Contact.h"
#include "data/store/DataDict.h"
#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "data/store/PublicAccount.h"
#include "widgets/members/MemberSelection.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class OnOperateButtonClick;
class ViewController;

// The ways a screen opens a screen of another feature, or of the shell: one typed
// route each, and the main stack and the tabs they land on. The feature that owns a
// screen makes it: each feature's install() sets its makers here, and the shell runs
// them all at start-up (the test support too), so no feature includes another's
// screens. A route whose maker is not installed makes nothing and says so in the log;
// pushing nothing does nothing. Main thread only.
namespace Routes {

// The main drawer's tabs, in the bottom bar's order.
enum class Tab { Home = 0, Messages = 1, AddressBook = 2, Apps = 3, Me = 4 };
// Who opens a person's profile: a chat's info button, or a group's member list.
enum class ContactFrom { Chat, MemberList };
// A group's screens: its detail (a group chat's info button); its information
// ("群资料") as a member sees it, also an organisation unit's; its information as a
// group found on the server, which the user may ask to join.
enum class GroupView { Detail, Info, FoundInfo };
// The lists of the address book's tiles: the user's groups, or discussion groups.
enum class GroupList { Groups, DiscussionGroups };

// The labels a picker ticks, shared with the screen that opened it.
using LabelSet = std::shared_ptr<QList<DataDict>>;

// The makers of the routes below, one per route, set by the feature that owns the screen.
struct Makers
{
    std::function<ViewController *(const ChatTarget &target)> chat;
    std::function<ViewController *(const QString &userId, ContactFrom from)> contactDetail;
    std::function<ViewController *(const QString &groupId, GroupView view)> group;
    std::function<ViewController *(
        const std::optional<PublicAccount> &account, const QString &sessionId, const QString &title)>
        publicAccount;
    std::function<ViewController *(const QString &url, const std::optional<QString> &publicId)> webPage;
    std::function<ViewController *()> signIn;
    std::function<ViewController *()> touristHome;
    std::function<ViewController *()> headImageEditor;
    std::function<ViewController *()> addFriend;
    std::function<ViewController *()> scan;
    std::function<ViewController *()> foundGroup;
    std::function<ViewController *()> foundDiscussionGroup;
    std::function<ViewController *(const QString &pictureUrl)> qrViewer;
    std::function<ViewController *(LabelSet chosen)> personalLabels;
    std::function<ViewController *(const MessageSession &session)> verificationInbox;
    std::function<ViewController *(const QVariantMap &group, const Message &message, OnOperateButtonClick *listener)>
        invitation;
    std::function<ViewController *(GroupList list)> groupLists;
    std::function<ViewController *()> groupSearch;
    std::function<ViewController *(const Contact &group)> memberPicker;
    std::function<ViewController *(
        const QString &relation, MemberSelection::Shared selection, const QString &createType)>
        studentPicker;
    std::function<ViewController *(const QString &filePath)> pictureViewer;
    std::function<ViewController *()> feedback;
};
// The installed makers; a feature's install() sets its own.
Makers &makers();

// ---- screens, made and not yet shown (null when the route has no maker) ----

// The chat with the target.
ViewController *chat(const ChatTarget &target);
// A person's profile, by user id or the key of a directory row.
ViewController *contactDetail(const QString &userId, ContactFrom from);
ViewController *group(const QString &groupId, GroupView view);
// A public account's detail, opened from its chat (the session and the chat's title).
ViewController *publicAccount(
    const std::optional<PublicAccount> &account, const QString &sessionId, const QString &title);
// A web page, shown for a public account or a web application when it names one.
ViewController *webPage(const QString &url, const std::optional<QString> &publicId);
// The sign-in screen, which the visitor's screen pushes on its own stack.
ViewController *signIn();
// The visitor's screen, the root of the stack after a sign-out.
ViewController *touristHome();
// The head-image and name editor of the user.
ViewController *headImageEditor();
ViewController *addFriend();
// The QR-code scan.
ViewController *scan();
// The form that founds a group.
ViewController *foundGroup();
// The member picker that founds a discussion group, with a new empty selection.
ViewController *foundDiscussionGroup();
// A QR code's picture, shown large.
ViewController *qrViewer(const QString &pictureUrl);
// The label picker in its personal mode: the user's own labels.
ViewController *personalLabels(LabelSet chosen);
// The verification inbox of a command session (friend requests, join requests, invitations).
ViewController *verificationInbox(const MessageSession &session);
// A group invitation's detail; the listener learns the answer once the screen has left.
ViewController *invitation(const QVariantMap &group, const Message &message, OnOperateButtonClick *listener);
ViewController *groupLists(GroupList list);
// The search for people and groups, in the directory and on the server.
ViewController *groupSearch();
// The address book that picks people for the group, over its unit drawer.
ViewController *memberPicker(const Contact &group);
// The people of a relation list, picked into the selection; the create type ends the picking.
ViewController *studentPicker(const QString &relation, MemberSelection::Shared selection, const QString &createType);
// A picture file, shown large.
ViewController *pictureViewer(const QString &filePath);
ViewController *feedback();

// ---- where screens land ----

// Pushes the screen on the main drawer's stack; without one the screen is deleted,
// and null does nothing. Whether it was pushed.
bool push(ViewController *screen, bool animated = false);
// Selects the tab in the main drawer's bottom bar, as a tap on it does.
void selectTab(Tab tab);
// Takes every screen off the main stack down to the main drawer, then selects the tab.
void backToTab(Tab tab, bool animated);

} // namespace Routes
