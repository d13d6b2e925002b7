/*
 * Turns a typed route call into a screen and puts screens on the main stack. Each route function
 * picks its entry in the shared makers() table and hands it, with the arguments, to make(), which
 * runs it or logs the route's name and answers null. The result is not shown yet: the caller
 * passes it to push(), which accepts that null. push(), selectTab() and backToTab() look the
 * drawer up through MainDrawer at each call, so they follow a drawer that is replaced and do
 * nothing but log while there is none.
 */
#include "widgets/screen/Routes.h"

#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "platform/UiLog.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/MainTabs.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

namespace {
// The route's screen from its maker; none (logged) when no feature installed one.
template <typename Maker, typename... Args> ViewController *make(const char *route, const Maker &maker, Args &&...args)
{
    // An unset std::function tests false; calling it would throw std::bad_function_call, so the
    // test must come first.
    if (!maker) {
        qCWarning(lcUi) << "no screen installed for the route" << route;
        return nullptr;
    }
    return maker(std::forward<Args>(args)...);
}
} // namespace

Routes::Makers &Routes::makers()
{
    // Built at the first call, so an install() that runs early still finds the table ready; all
    // callers share this one object.
    static Makers installed;
    return installed;
}

ViewController *Routes::chat(const ChatTarget &target)
{
    return make("chat", makers().chat, target);
}

ViewController *Routes::contactDetail(const QString &userId, ContactFrom from)
{
    return make("contactDetail", makers().contactDetail, userId, from);
}

ViewController *Routes::group(const QString &groupId, GroupView view)
{
    return make("group", makers().group, groupId, view);
}

ViewController *Routes::publicAccount(
    const std::optional<PublicAccount> &account, const QString &sessionId, const QString &title)
{
    return make("publicAccount", makers().publicAccount, account, sessionId, title);
}

ViewController *Routes::webPage(const QString &url, const std::optional<QString> &publicId)
{
    return make("webPage", makers().webPage, url, publicId);
}

ViewController *Routes::signIn()
{
    return make("signIn", makers().signIn);
}

ViewController *Routes::touristHome()
{
    return make("touristHome", makers().touristHome);
}

ViewController *Routes::headImageEditor()
{
    return make("headImageEditor", makers().headImageEditor);
}

ViewController *Routes::addFriend()
{
    return make("addFriend", makers().addFriend);
}

ViewController *Routes::scan()
{
    return make("scan", makers().scan);
}

ViewController *Routes::foundGroup()
{
    return make("foundGroup", makers().foundGroup);
}

ViewController *Routes::foundDiscussionGroup()
{
    return make("foundDiscussionGroup", makers().foundDiscussionGroup);
}

ViewController *Routes::qrViewer(const QString &pictureUrl)
{
    return make("qrViewer", makers().qrViewer, pictureUrl);
}

ViewController *Routes::personalLabels(LabelSet chosen)
{
    // Moves the shared pointer, not the list: the picker's ticks land in the same list the opener
    // holds.
    return make("personalLabels", makers().personalLabels, std::move(chosen));
}

ViewController *Routes::verificationInbox(const MessageSession &session)
{
    return make("verificationInbox", makers().verificationInbox, session);
}

ViewController *Routes::invitation(const QVariantMap &group, const Message &message, OnOperateButtonClick *listener)
{
    return make("invitation", makers().invitation, group, message, listener);
}

ViewController *Routes::groupLists(GroupList list)
{
    return make("groupLists", makers().groupLists, list);
}

ViewController *Routes::groupSearch()
{
    return make("groupSearch", makers().groupSearch);
}

ViewController *Routes::memberPicker(const Contact &group)
{
    return make("memberPicker", makers().memberPicker, group);
}

ViewController *Routes::studentPicker(
    const QString &relation, MemberSelection::Shared selection, const QString &createType)
{
    return make("studentPicker", makers().studentPicker, relation, std::move(selection), createType);
}

ViewController *Routes::pictureViewer(const QString &filePath)
{
    return make("pictureViewer", makers().pictureViewer, filePath);
}

ViewController *Routes::feedback()
{
    return make("feedback", makers().feedback);
}

bool Routes::push(ViewController *screen, bool animated)
{
    // Lets a route's result be passed straight in, even when its maker is missing.
    if (!screen)
        return false;
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav) {
        // Never shown and owned by no one: it goes now.
        qCInfo(lcUi) << "no main stack:" << screen->metaObject()->className() << "not shown";
        // After this the caller's pointer dangles, so a false result means the screen must not be
        // touched again.
        delete screen;
        return false;
    }
    nav->pushViewController(screen, animated);
    return true;
}

void Routes::selectTab(Tab tab)
{
    SideDrawerController *drawer = MainDrawer::current();
    // The centre is reached as a view controller, and only the run-time type tells whether it also
    // is a MainTabs; any other centre gives null and ends in the log below.
    auto *tabs = drawer ? dynamic_cast<MainTabs *>(drawer->centerViewController()) : nullptr;
    TabbarView *bar = tabs ? tabs->tabbar() : nullptr;
    if (!bar) {
        qCInfo(lcUi) << "no main tabs: tab" << int(tab) << "not selected";
        return;
    }
    // The enum's values are the bar's indexes: Tab::Apps selects item 3, so reordering the enum or
    // the bar alone would open the wrong tab.
    bar->tabbar()->selectItemAtIndex(unsigned(tab));
}

void Routes::backToTab(Tab tab, bool animated)
{
    // With no stack the pop is skipped, yet the tab is still tried.
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popToRootViewControllerAnimated(animated);
    selectTab(tab);
}
