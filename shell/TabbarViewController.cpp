#include "shell/TabbarViewController.h"

#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "contacts/ABookViewController.h"
#include "contacts/AddressBookLeftViewController.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/UserSettings.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"
#include "me/PersonalCenterView.h"
#include "messaging/MessageListViewController.h"
#include "platform/AlertFeedback.h"
#include "base/BroadcastNames.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "base/JsonText.h"
#include "platform/NavigationController.h"
#include "platform/ProgressHUD.h"
#include "platform/SideDrawerController.h"
#include "platform/UiLog.h"
#include "platform/ViewTags.h"
#include "public/AppsViewController.h"
#include "public/HomePageController.h"
#include "public/TouristViewController.h"
#include "shell/OrvaneAppDelegate.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/controls/TabbarView.h"

using JsonText::textOf;

TabbarViewController::TabbarViewController(QWidget *parent)
    : BaseViewController(parent)
{
    // This controller lives on the main thread, so the centre calls every handler
    // there: a post from the push thread arrives queued.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, DataEngine::getInstance()->msgBroadcastName(),
                       [this](const Notification &n) { mainrecvMessage(n); });
    center.addObserver(this, BroadcastNames::kContactChange, [this](const Notification &n) { contactMessage(n); });
    center.addObserver(this, BroadcastNames::kOtherChange, [this](const Notification &n) { otherInfoCome(n); });
    center.addObserver(this, BroadcastNames::kPublicAttention,
                       [this](const Notification &n) { PublicAttentionNotifier(n); });
    center.addObserver(this, BroadcastNames::kMessageDelete,
                       [this](const Notification &n) { PublicAttentionNotifier(n); });
}

TabbarViewController::~TabbarViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TabbarViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = height() > 0 ? height() : int(DeviceMetrics::screenSize().height());
    m_tabbar = new TabbarView(QRect(0, H - kBarHeight, W, kBarHeight), this);
    m_tabbar->setDelegate(this);
    m_tabbar->tabbar()->setTabBarDelegate(this);
    m_tabbar->show();

    m_arrayViewcontrollers = getViewcontrollers();
    m_lastIndex = -1;
    m_tabbar->setCurrentTab(0);
    refreshUnreadBadge();
    if (DataEngine::getInstance()->msgEngine()->mqttState() != 2)
        DataEngine::getInstance()->reload();
}

QList<QVariantMap> TabbarViewController::getViewcontrollers()
{
    m_home = new HomePageController;
    m_first = new MessageListViewController;
    m_second = new ABookViewController;
    m_third = new AppsViewController;
    m_forth = new PersonalCenterView;
    // Each tab screen lives in this view, hidden until its tab is chosen.
    for (ViewController *screen : {static_cast<ViewController *>(m_home), static_cast<ViewController *>(m_first),
                                   static_cast<ViewController *>(m_second), static_cast<ViewController *>(m_third),
                                   static_cast<ViewController *>(m_forth)}) {
        screen->setParent(this);
        screen->hide();
    }
    const auto entry = [](ViewController *screen, const char *image, const char *locked) {
        return QVariantMap{{QStringLiteral("viewController"), QVariant::fromValue<QObject *>(screen)},
                           {QStringLiteral("image"), QLatin1String(image)},
                           {QStringLiteral("image_locked"), QLatin1String(locked)}};
    };
    return {entry(m_home, "homeTabbar1", "homeTabbar2"), entry(m_first, "messageTabBar1", "messageTabBar2"),
            entry(m_second, "addressTabBar1", "addressTabBar2"), entry(m_third, "publicTabBar1", "publicTabBar2"),
            entry(m_forth, "personalTarBar1", "personalTarBar2")};
}

void TabbarViewController::touchBtnAtIndex(int index)
{
    if (index == m_lastIndex || index < 0 || index >= m_arrayViewcontrollers.size())
        return;
    m_lastIndex = index;
    // The screen shown so far leaves the view (it stays, hidden, with its entry).
    if (QWidget *shown = ViewTags::viewWithTag(this, kShownTabTag)) {
        ViewTags::setTag(shown, 0);
        shown->hide();
    }
    auto *screen = qobject_cast<ViewController *>(
        m_arrayViewcontrollers[index].value(QStringLiteral("viewController")).value<QObject *>());
    if (screen) {
        ViewTags::setTag(screen, kShownTabTag);
        screen->setGeometry(0, 0, int(DeviceMetrics::screenSize().width()), int(DeviceMetrics::screenSize().height()));
        screen->stackUnder(m_tabbar);
        screen->show();
    }
    if (OrvaneAppDelegate *app = OrvaneAppDelegate::sharedDelegate())
        app->setNeedRefresh(true);
}

void TabbarViewController::tabBar(SYTabBar *bar, SYTabBarItem *item)
{
    if (ViewTags::tag(bar) != TabbarView::kTabBarTag)
        return;
    touchBtnAtIndex(ViewTags::tag(item));
}

void TabbarViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    OrvaneAppDelegate *app = OrvaneAppDelegate::sharedDelegate();
    if (!app || !app->needRefresh())
        return;
    if (m_first)
        m_first->refreshTableView();
    if (m_home)
        m_home->LoadApps();
    if (m_second)
        m_second->refreshTableView();
    if (m_third)
        m_third->dealPublicAttentionNotifier(nullptr);
    if (m_forth)
        m_forth->refreshTableView();
    refreshUnreadBadge();
    app->setNeedRefresh(false);
}

void TabbarViewController::refreshUnreadBadge()
{
    if (!m_tabbar)
        return; // the bar comes with the view
    m_tabbar->SetMessageNumber(QString::number(MessageSessionDao::queryMsgCountNoread()), kBadgeTab);
}

void TabbarViewController::PublicAttentionNotifier(const Notification &)
{
    refreshUnreadBadge();
}

void TabbarViewController::mainrecvMessage(const Notification &notification)
{
    const QVariantMap object = notification.object.toMap();
    bool alert = true;
    if (textOf(object, "senderId") == DataEngine::getInstance()->userId()) {
        alert = false;
    } else if (textOf(object, "messageType") == QLatin1String("p2g")) {
        const QString groupId = SessionIds::groupOf(textOf(object, "sessionId")).value_or(QString());
        const std::optional<Contact> group = ContactDao::getContactById(groupId);
        if (group && group->mIS_ACTIVATED() == QStringLiteral("0"))
            alert = false; // the user muted the group
    }
    if (alert) {
        const QDateTime now = Clock::now();
        if (!m_lastMessageCome || m_lastMessageCome->msecsTo(now) >= kAlertGapMs)
            soundAndShake();
    }
    const QString sessionId = textOf(object, "sessionId");
    if (sessionId == QLatin1String("login_out") || sessionId == QLatin1String("login_destory")) {
        forcedSignOut();
        return;
    }
    // A burst of pushed messages shares one re-read of the session list.
    if (m_first)
        m_first->setNeedsRefresh();
}

void TabbarViewController::soundAndShake()
{
    m_lastMessageCome = Clock::now(); // the window counts from the last alert, not the last message
    if (UserSettings::soundOn())
        AlertFeedback::playSystemSound(1007);
    if (UserSettings::vibrateOn())
        AlertFeedback::vibrate();
}

void TabbarViewController::forcedSignOut()
{
    ProgressHUD::hideAllHUDsForView(this, true);
    DataEngine::getInstance()->endSignIn();
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("您的账号在其他地方登录，您已经被强制注销！"),
                                QStringLiteral("确定"), {}, [this](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->setTag(kSignOutAlertTag);
    alert->show(this);
}

void TabbarViewController::contactMessage(const Notification &)
{
    OrvaneAppDelegate *app = OrvaneAppDelegate::sharedDelegate();
    SideDrawerController *drawer = app ? app->rAVIravirOvovoraded() : MainDrawer::current();
    if (drawer) {
        if (auto *left = qobject_cast<AddressBookLeftViewController *>(drawer->leftViewController()))
            left->refreshOrgData();
    }
    if (m_first)
        m_first->setNeedsRefresh();
}

void TabbarViewController::otherInfoCome(const Notification &notification)
{
    if (notification.object.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap object = notification.object.toMap();
    if (textOf(object, "code") != QLatin1String("1"))
        return;
    auto *alert = new AlertView(QStringLiteral("提示"), textOf(object, "desc"), QStringLiteral("确定"), {},
                                [this](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->setTag(kLoginStateAlertTag);
    alert->show(this);
}

void TabbarViewController::alertView(ChoiceDialog *alert, int buttonIndex)
{
    if (buttonIndex != 0)
        return;
    if (alert->tag() == kLoginStateAlertTag) {
        // The login state is gone, so the sign-in goes as in the forced sign-out;
        // otherwise the next start would route into a main drawer with a dead sign-in.
        DataEngine::getInstance()->endSignIn();
    } else if (alert->tag() != kSignOutAlertTag) {
        return;
    }
    showTouristScreen();
}

void TabbarViewController::showTouristScreen()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    // The old main drawer leaves the stack and is deleted with this controller, so it
    // stops observing and alerting.
    if (OrvaneAppDelegate *app = OrvaneAppDelegate::sharedDelegate())
        app->setRAVIravirOvovoraded(nullptr);
    else
        MainDrawer::setCurrent(nullptr);
    nav->setViewControllers({new TouristViewController}, true);
}
