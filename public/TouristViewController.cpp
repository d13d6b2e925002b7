#include "public/TouristViewController.h"

#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/NavigationController.h"
#include "platform/ViewTags.h"
#include "widgets/ScreenFactory.h"
#include "widgets/TabbarView.h"

#include <QLabel>
#include <QPushButton>

TouristViewController::TouristViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void TouristViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("TouristViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("掌上星园"), false);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = DeviceMetrics::topBarHeight();

    m_login = new QPushButton(titlebar());
    m_login->setObjectName(QStringLiteral("btn_login"));
    m_login->setGeometry(270, DeviceMetrics::statusBarHeight() + 2, 50, 40);
    m_login->setIcon(ImageNamed::pixmap(QStringLiteral("btn_login")));
    m_login->setIconSize(QSize(26, 26));
    m_login->setFlat(true);
    m_login->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_login, &QPushButton::clicked, this, [this] { showRightBtnView(); });
    m_login->show();

    auto *news = new QLabel(QStringLiteral("校园新闻 · 学术报告"), this);
    news->setGeometry(0, top, W, 44);
    news->setAlignment(Qt::AlignCenter);
    news->setStyleSheet(QStringLiteral("color: rgb(236,109,0); font-size: 16px; border-bottom: 1px solid rgb(225,225,225);"));
    news->show();

    m_tabbar = new TabbarView(QRect(0, H - 49, W, 49), this);
    m_tabbar->setDelegate(this);
    m_tabbar->tabbar()->setTabBarDelegate(this);
    m_tabbar->show();
    m_tabbar->setCurrentTab(0);
}

void TouristViewController::showRightBtnView()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    // The sign-in screen belongs to the application's composition root, which
    // registers it under its class name at launch.
    if (ViewController *signIn = ScreenFactory::make(QStringLiteral("LoginMainViewController")))
        nav->pushViewController(signIn, true);
}

void TouristViewController::touchBtnAtIndex(int index)
{
    if (index != 0)
        showRightBtnView();
}

void TouristViewController::tabBar(SYTabBar *bar, SYTabBarItem *item)
{
    if (ViewTags::tag(bar) == TabbarView::kTabBarTag)
        touchBtnAtIndex(ViewTags::tag(item));
}
