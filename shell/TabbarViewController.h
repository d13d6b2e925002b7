#pragma once

#include "contacts/ABookViewController.h"
#include "messaging/MessageListViewController.h"
#include "public/AppsViewController.h"
#include "public/HomePageController.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/MainTabs.h"
#include "me/PersonalCenterView.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class ChoiceDialog;
class TabbarView;
struct Notification;

// The centre of the main drawer: five tab screens over one bottom bar, the unread
// badge of the messages tab, the new-message sound and vibration, the forced
// sign-out and the login-state alert. Screens elsewhere select its tabs through
// MainTabs (Routes::selectTab). Its observers all run on the main thread,
// where it lives: broadcasts posted by the push thread reach them queued.
class TabbarViewController : public BaseViewController, public SYTabBarDelegate, public MainTabs
{
    Q_OBJECT
public:
    static constexpr int kShownTabTag = 98456345;
    static constexpr int kBarHeight = TabbarView::kHeight;
    static constexpr int kBadgeTab = 1;
    // Least time between two new-message alerts.
    static constexpr qint64 kAlertGapMs = 3000;
    static constexpr int kSignOutAlertTag = 19890;
    static constexpr int kLoginStateAlertTag = 19819;

    explicit TabbarViewController(QWidget *parent = nullptr);
    ~TabbarViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The five tab entries {"viewController", "image", "image_locked"}, in tab order.
    QList<QVariantMap> getViewcontrollers();
    void touchBtnAtIndex(int index);
    void tabBar(SYTabBar *bar, SYTabBarItem *item) override;
    void soundAndShake();
    void alertView(ChoiceDialog *alert, int buttonIndex);
    TabbarView *tabbar() const override { return m_tabbar; }

    // Observers.
    void mainrecvMessage(const Notification &notification);
    void contactMessage(const Notification &notification);
    void otherInfoCome(const Notification &notification);
    void PublicAttentionNotifier(const Notification &notification);

    void refreshUnreadBadge();

    HomePageController *home() const { return m_home; }
    MessageListViewController *first() const { return m_first; }
    ABookViewController *second() const { return m_second; }
    AppsViewController *third() const { return m_third; }
    PersonalCenterView *forth() const { return m_forth; }
    int lastIndex() const { return m_lastIndex; }
    std::optional<QDateTime> lastMessageCome() const { return m_lastMessageCome; }

private:
    void forcedSignOut();
    void showTouristScreen();

    TabbarView *m_tabbar = nullptr;
    QList<QVariantMap> m_arrayViewcontrollers;
    QPointer<HomePageController> m_home;
    QPointer<MessageListViewController> m_first;
    QPointer<ABookViewController> m_second;
    QPointer<AppsViewController> m_third;
    QPointer<PersonalCenterView> m_forth;
    int m_lastIndex = -1;
    std::optional<QDateTime> m_lastMessageCome;
};
