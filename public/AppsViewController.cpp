/*
 * Fills three account lists from the store, shows one of them at a time and asks for fresh
 * accounts when the stored refresh time is too old. The constructor subscribes to two broadcasts
 * and starts a refresh, while the lists themselves are only built in viewDidLoad. Data takes one
 * path to the screen: a broadcast runs the handler, which reads the store again and reloads the
 * three lists. The visible list is remembered by a view tag, not by a field.
 */
#include "public/AppsViewController.h"

#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/SettingsKeys.h"
#include "data/roads/PublicRoads.h"
#include "data/store/DataDictDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/UiLog.h"
#include "platform/ViewTags.h"
#include "public/PublicListController.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include <QPushButton>

namespace {
}

AppsViewController::AppsViewController(QWidget *parent)
    : BaseViewController(parent)
{
    // The handlers run on the main thread, where this screen lives: a post from the
    // push thread reaches them queued.
    for (QLatin1String name : {BroadcastNames::kPublicAttention, BroadcastNames::kHomeAppsChange})
        NotificationCenter::defaultCenter().addObserver(this, name,
                                                        [this](const Notification &n) { dealPublicAttentionNotifier(&n); });
    // Every creation of the tab asks, whatever the stored time.
    updatePublicAppsTimeUp();
}

AppsViewController::~AppsViewController()
{
    // The handlers capture a bare pointer to this screen, so they have to be gone before it is; a
    // later post would otherwise call into a destroyed object.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Creates three new lists on every call and overwrites the member pointers, so it is meant to run
// once, from viewDidLoad. The lists are children of this screen and stay hidden until showList
// picks one.
QList<QVariantMap> AppsViewController::getViewcontrollers()
{
    m_vc1 = new PublicListController(this);
    m_vc2 = new PublicListController(this);
    m_vc3 = new PublicListController(this);
    for (PublicListController *list : {m_vc1, m_vc2, m_vc3})
        list->hide();
    // The list is stored as a QObject pointer, and showList has to read it back as exactly that
    // type before casting it.
    const auto entry = [](PublicListController *list, const QString &name) {
        return QVariantMap{{QStringLiteral("viewController"), QVariant::fromValue<QObject *>(list)},
                           {QStringLiteral("name"), name}};
    };
    return {entry(m_vc1, QStringLiteral("我的")), entry(m_vc2, QStringLiteral("分类")),
            entry(m_vc3, QStringLiteral("精品"))};
}

void AppsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("AppsViewController { background: white; }"));
    m_arrayViewcontrollers = getViewcontrollers();
    addTitleBarWithBackBtn(QStringLiteral("应用市场"));
    m_vc1->setTitle(QStringLiteral("我的"));
    m_vc1->setKindType(QStringLiteral("2"));
    m_vc2->setTitle(QStringLiteral("分类"));
    m_vc2->setKindType(QStringLiteral("1"));
    m_vc3->setTitle(QStringLiteral("精品"));
    m_vc3->setKindType(QStringLiteral("0"));
    // First fill, through the same path as a broadcast. It needs the lists to exist, so it comes
    // after getViewcontrollers.
    dealPublicAttentionNotifier(nullptr);

    m_searchButton = new QPushButton(titlebar());
    m_searchButton->setGeometry(270, DeviceMetrics::statusBarHeight() + 2, 50, 40);
    m_searchButton->setFlat(true);
    m_searchButton->setFocusPolicy(Qt::NoFocus);
    // The padding leaves the icon exactly its size: 50 - 2 * 10 = 30 wide and 40 - 2 * 5 = 30
    // high.
    m_searchButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; "
                                                 "padding: 5px 10px; }"));
    m_searchButton->setIcon(QIcon(QPixmap::fromImage(ImageNamed::image(QStringLiteral("search"), QSize(30, 30)))));
    m_searchButton->setIconSize(QSize(30, 30));
    connect(m_searchButton, &QPushButton::clicked, this, &AppsViewController::showRightBtnView);
    m_searchButton->show();

    // The selection bar is not placed on the screen: the user's apps are shown where
    // it would be.
    showList(0);
}

void AppsViewController::showList(int index)
{
    if (index < 0 || index >= m_arrayViewcontrollers.size())
        return;
    // The tag moves from the old list to the new one, so that a single view carries it and the
    // next lookup finds the right one. Choosing the list already shown hides it and shows it
    // again.
    if (QWidget *shown = ViewTags::viewWithTag(this, kShownListTag); shown && shown != this) {
        ViewTags::setTag(shown, 0);
        shown->hide();
    }
    auto *list = qobject_cast<PublicListController *>(
        m_arrayViewcontrollers.at(index).value(QStringLiteral("viewController")).value<QObject *>());
    if (!list)
        return;
    ViewTags::setTag(list, kShownListTag);
    list->setGeometry(bodyFrame());
    list->show();
}

// The item's tag serves as the index of the list; showList ignores one outside the array.
void AppsViewController::tabBar(SYTabBar *, SYTabBarItem *item)
{
    showList(ViewTags::tag(item));
}

void AppsViewController::dealPublicAttentionNotifier(const Notification *)
{
    // The three lists are created together, so testing the first covers the others.
    if (!m_vc1)
        return; // the lists come with the view, which reads the store itself
    // The recommended list gets a single section put together here, whereas the sections of the
    // categories list follow the stored categories.
    DataDict recommended;
    recommended.setDictdataValue(QStringLiteral("应用推荐"));
    recommended.setOtherArray(PublicAccountDao::recommendedAccounts());
    m_vc3->setAppType({recommended});
    m_vc3->reloadList();
    m_vc2->setAppType(PublicAccountDao::getPublicAccountWhere({}, {}, DataDictDao::appCategories()));
    m_vc2->reloadList();
    m_vc1->setAppType(PublicListController::subscriptionGrouping(PublicAccountDao::searcherNodePublicAccount(QString())));
    m_vc1->reloadList();
}

bool AppsViewController::needsRefresh(const QVariant &lastRefresh, const QDateTime &now)
{
    if (!lastRefresh.isValid())
        return true;
    const std::optional<QDateTime> last = StringPlugins::dateFromString(lastRefresh.toString());
    if (!last)
        return true;
    // Dividing by 1000.0 keeps the fraction: 3600000 ms is still fresh, 3600001 ms gives 3600.001
    // and asks again. A stored time later than now gives a negative age and counts as fresh.
    return last->msecsTo(now) / 1000.0 > double(kRefreshSeconds);
}

void AppsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (needsRefresh(DataEngine::getInstance()->getGlobalVar(SettingsKeys::kLastPublicRefresh), Clock::now()))
        updatePublicAppsTimeUp();
}

void AppsViewController::updatePublicAppsTimeUp()
{
    // A failure is silent: the next appearance after the hour asks again. The tab
    // redraws from the broadcast of the stored apps.
    PublicRoads::refreshApps({{QStringLiteral("1"), QStringLiteral("1")}}).start();
}

void AppsViewController::showRightBtnView()
{
    auto *list = new PublicListController;
    // Each tap makes another list, and m_search follows the latest; being a QPointer, it turns
    // null when that list is destroyed.
    m_search = list;
    list->setKindType(QStringLiteral("3"));
    list->setTitle(QStringLiteral("搜索应用"));
    Routes::push(list);
}
