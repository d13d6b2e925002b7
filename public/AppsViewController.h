#pragma once

#include "data/store/DataDict.h"
#include "public/PublicListController.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/controls/SYTabBar.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QVariantMap>

class QPushButton;
struct Notification;

// The apps tab ("应用市场"): the user's public accounts and web applications in one
// list, those followed under "我的应用" and the others under "未关注应用", with a search
// over every stored account behind the title bar's button. It rebuilds the list when
// the store changes and keeps the store current: the whole list of accounts is asked
// for when the tab is created and at most once an hour while it is in use. It also
// keeps a categories list and a recommended list up to date, which it does not show.
class AppsViewController : public BaseViewController, public SYTabBarDelegate
{
    Q_OBJECT
public:
    // How long the stored accounts count as fresh.
    static constexpr qint64 kRefreshSeconds = 3600;
    // The view tag of the list shown.
    static constexpr int kShownListTag = 999;

    explicit AppsViewController(QWidget *parent = nullptr);
    ~AppsViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Rebuilds the lists' sections from the store and reloads them; the argument is
    // not read.
    void dealPublicAttentionNotifier(const Notification *notification);
    // Sends "queryApps"; a success replaces the stored accounts and the categories.
    void updatePublicAppsTimeUp();
    // The title bar's search button: a new search list.
    void showRightBtnView();
    QList<QVariantMap> getViewcontrollers();
    void tabBar(SYTabBar *bar, SYTabBarItem *item) override;
    // Whether the stored time of the last refresh ("yyyyMMddHHmmssSSS"), read against
    // now, asks for a new one: none, unreadable or more than an hour ago.
    static bool needsRefresh(const QVariant &lastRefresh, const QDateTime &now);

    PublicListController *vc1() const { return m_vc1; }
    PublicListController *vc2() const { return m_vc2; }
    PublicListController *vc3() const { return m_vc3; }
    PublicListController *search() const { return m_search; }
    QPushButton *searchButton() const { return m_searchButton; }

private:
    void showList(int index);

    PublicListController *m_vc1 = nullptr;
    PublicListController *m_vc2 = nullptr;
    PublicListController *m_vc3 = nullptr;
    QPointer<PublicListController> m_search;
    QList<QVariantMap> m_arrayViewcontrollers;
    QPushButton *m_searchButton = nullptr;
};
