#include "public/AppsViewController.h"

#include "data/store/PublicAccountDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/NotificationCenter.h"
#include "platform/ViewTags.h"
#include "widgets/SYTabBarItem.h"

#include <QLabel>

AppsViewController::AppsViewController(QWidget *parent)
    : BaseViewController(parent)
{
    for (const QString &name : {QStringLiteral("PUBLIC_ATTENTION_BROADCAST"), QStringLiteral("HomeappChangeBroadcast")})
        NotificationCenter::defaultCenter().addObserver(this, name,
                                                        [this](const Notification &n) { dealPublicAttentionNotifier(&n); });
}

void AppsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("AppsViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("应用市场"), false);
    const int top = DeviceMetrics::topBarHeight();
    const int W = width();
    QList<SYTabBarItem *> items;
    for (const QString &title : {QStringLiteral("我的"), QStringLiteral("分类"), QStringLiteral("推荐")})
        items.append(new SYTabBarItem(QRectF(0, 0, W / 3.0, 40), title));
    m_bar = new SYTabBar(items, this);
    m_bar->setGeometry(0, top, W, 40);
    m_bar->setTabBarDelegate(this);
    m_bar->show();
    m_summary = new QLabel(this);
    m_summary->setGeometry(15, top + 50, W - 30, 60);
    m_summary->setWordWrap(true);
    m_summary->show();
    m_bar->selectItemAtIndex(0);
    dealPublicAttentionNotifier(nullptr);
}

void AppsViewController::dealPublicAttentionNotifier(const Notification *)
{
    m_subscribed = PublicAccountDao::getSubscribePublicAccount(true).size();
    m_unsubscribed = PublicAccountDao::getSubscribePublicAccount(false).size();
    if (m_summary)
        m_summary->setText(QStringLiteral("我的应用 %1 个，未关注应用 %2 个").arg(m_subscribed).arg(m_unsubscribed));
}

void AppsViewController::tabBar(SYTabBar *, SYTabBarItem *)
{
}
