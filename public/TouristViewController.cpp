/*
 * Builds a news screen whose list is run by an ArticleFeed, while this class supplies the banner,
 * the bars and the navigation. The table asks this class for rows, and the class passes those
 * questions on to the feed. Each loaded list first goes through takeBannerArticle, which moves its
 * first article into the table's header. Taps on the banner or a row push a web screen, and the
 * sign-in button and the later tabs push the sign-in screen. viewDidLoad creates the parts in a
 * fixed order, because the feed needs the table and a load needs the finished banner.
 */
#include "public/TouristViewController.h"

#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PlainLabel.h"
#include "platform/ViewTags.h"
#include "public/ArticleFeed.h"
#include "public/WebViewController.h"
#include "widgets/screen/Routes.h"
#include "widgets/controls/TabbarView.h"

#include <QPushButton>

namespace {
constexpr int kTabBarHeight = TabbarView::kHeight;
constexpr int kTitleBarHeight = 44;
}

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
    // The widget may not have a height yet when it loads; the screen's height then stands in for
    // it.
    const int H = height() > 0 ? height() : int(DeviceMetrics::screenSize().height());
    const int top = DeviceMetrics::topBarHeight();

    m_tableView = new TableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    // The table takes what is left after the status bar, the title bar's 44 and the bottom bar, so
    // it ends at the bottom bar when topBarHeight() equals the first two together.
    m_tableView->setGeometry(0, top, W, H - kTabBarHeight - kTitleBarHeight - DeviceMetrics::statusBarHeight());
    // From here the table may ask for rows although m_feed is still null; the row count and row
    // height callbacks answer 0 and the news row height in that case.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    m_feed = new ArticleFeed(this, m_tableView);
    // Set before the first reloadDate(), otherwise the first list would keep its banner article as
    // an ordinary row.
    m_feed->setArticlesFilter([this](QVariantList &articles) { takeBannerArticle(articles); });

    m_headerView = new QWidget;
    m_headerView->setObjectName(QStringLiteral("headerView"));
    // Of the header's 300 points the picture takes 210 and the title 44, which leaves 46 for the
    // control that createTab() places from y = 254.
    m_headerView->resize(W, kHeaderHeight);
    m_firstNewImageView = new ImageView(m_headerView);
    m_firstNewImageView->setObjectName(QStringLiteral("firstNewImageView"));
    m_firstNewImageView->setGeometry(0, 0, W, kBannerHeight);
    m_firstNewImageView->setContentMode(ImageView::ScaleAspectFill);
    m_firstNewLabel = new PlainLabel(m_headerView);
    m_firstNewLabel->setObjectName(QStringLiteral("firstNewLabel"));
    m_firstNewLabel->setGeometry(0, kBannerHeight, W, kBannerTitleHeight);
    QFont font = m_firstNewLabel->font();
    font.setPixelSize(15);
    m_firstNewLabel->setFont(font);
    m_firstNewLabel->setStyleSheet(QStringLiteral("background: transparent; color: rgb(51,51,51); padding-left: 8px;"));
    // Needs both m_feed and m_headerView, which createTab() uses without a null check.
    createTab();
    m_tableView->setTableHeaderView(m_headerView);
    m_tableView->setBounces(true);
    m_tableView->setSeparatorInset(0);
    m_tableView->show();

    setFootRefresh();
    // Comes after the banner's picture and label exist, since takeBannerArticle() writes to both
    // when a list arrives.
    reloadDate();

    m_tabbar = new TabbarView(QRect(0, H - kTabBarHeight, W, kTabBarHeight), this);
    m_tabbar->setDelegate(this);
    m_tabbar->tabbar()->setTabBarDelegate(this);
    m_tabbar->show();
    // The delegates are already set, but a report of tab 0 is harmless because touchBtnAtIndex()
    // ignores that index.
    m_tabbar->setCurrentTab(0);

    auto *bannerTap = new TapGestureRecognizer(m_firstNewImageView);
    connect(bannerTap, &GestureRecognizer::recognized, this, [this] { fistNewsClick(); });

    m_login = new QPushButton(titlebar());
    m_login->setObjectName(QStringLiteral("btn_login"));
    m_login->setGeometry(W - 50, DeviceMetrics::statusBarHeight() + 3, 44, 34);
    // The picture is inset by 5 points above and below and 10 at the sides.
    m_login->setIcon(ImageNamed::pixmap(QStringLiteral("btn_login")));
    // 44 - 20 and 34 - 10 both give 24, so the icon is a square within the wider button.
    m_login->setIconSize(QSize(44 - 20, 34 - 10));
    m_login->setFlat(true);
    m_login->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_login, &QPushButton::clicked, this, [this] { showRightBtnView(); });
    m_login->show();
}

void TouristViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // A tab that opened the sign-in screen would otherwise still look chosen on return. The bar is
    // null until viewDidLoad has run.
    if (m_tabbar)
        m_tabbar->setCurrentTab(0);
}

void TouristViewController::showRightBtnView()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    // The sign-in screen belongs to the shell; it goes on this screen's own stack.
    if (ViewController *signIn = Routes::signIn())
        nav->pushViewController(signIn, true);
}

void TouristViewController::touchBtnAtIndex(int index)
{
    if (index != 0)
        showRightBtnView();
}

void TouristViewController::tabBar(SYTabBar *bar, SYTabBarItem *item)
{
    // Only the bar carrying this tag is obeyed; the item's own tag is the tab index.
    if (ViewTags::tag(bar) == TabbarView::kTabBarTag)
        touchBtnAtIndex(ViewTags::tag(item));
}

void TouristViewController::didReceiveMemoryWarning()
{
    ImageLoader::sharedManager().clearMemory();
}

void TouristViewController::reloadDate()
{
    if (m_feed)
        m_feed->reloadDate();
}

void TouristViewController::createTab()
{
    // The grey line at the banner title's bottom edge, the control under it.
    m_feed->createTab(m_headerView, kBannerHeight + kBannerTitleHeight, this);
}

void TouristViewController::setFootRefresh()
{
    if (m_feed)
        m_feed->setRefreshFoot();
}

void TouristViewController::hySegmentedControlSelectAtIndex(int index)
{
    if (m_feed)
        m_feed->select(index);
}

void TouristViewController::startLineMove(int index)
{
    if (m_feed)
        m_feed->startLineMove(index);
}

// Edits the feed's list in place: of ten loaded articles nine remain, and row 0 then shows the
// second one. This has to happen before rows are counted, so that articleAt() and the table agree
// on the indexes.
void TouristViewController::takeBannerArticle(QVariantList &articles)
{
    // An empty list leaves the banner as it was.
    if (articles.isEmpty())
        return;
    const QVariantMap first = articles.takeFirst().toMap();
    ImageLoader::sharedManager().setImageWithURL(m_firstNewImageView, first.value(QStringLiteral("PicUrl")).toString(),
                                                 QStringLiteral("empty_photo"));
    m_firstNewLabel->setText(first.value(QStringLiteral("Title")).toString());
    m_fistWebUrl = first.value(QStringLiteral("Url")).toString();
    m_hasBanner = true;
}

void TouristViewController::fistNewsClick()
{
    NavigationController *nav = navigationController();
    // m_hasBanner is tested and not the address, so an article that came with an empty "Url" still
    // opens a web screen, which stays blank.
    if (!m_hasBanner || !nav)
        return;
    auto *web = new WebViewController;
    web->setWebUrl(m_fistWebUrl);
    nav->pushViewController(web, false);
}

int TouristViewController::numberOfRowsInSection(TableView *, int)
{
    return m_feed ? m_feed->numberOfRows() : 0;
}

TableViewCell *TouristViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // No null check is needed for rows the table counted, because without a feed the count is 0.
    return m_feed->cellForRow(table, indexPath.row);
}

qreal TouristViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return m_feed ? m_feed->rowHeight() : ArticleFeed::kNewsRowHeight;
}

void TouristViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Guards articleAt() against an index that no longer fits the feed's current list.
    if (!m_feed || indexPath.row < 0 || indexPath.row >= m_feed->numberOfRows())
        return;
    if (NavigationController *nav = navigationController()) {
        auto *web = new WebViewController;
        web->setWebUrl(m_feed->articleAt(indexPath.row).value(QStringLiteral("Url")).toString());
        nav->pushViewController(web, false);
    }
    // Runs even when there is no navigation controller to push onto.
    table->reloadData();
}
