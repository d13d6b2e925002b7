/*
 * Runs the home screen: weather header, grid of home applications, article list, and a title bar
 * with the work state. viewDidLoad builds the views, and m_we must exist before the feed and the
 * grid can be filled. Later changes arrive as broadcasts, profile signals or timer ticks, and the
 * refresh methods then read the stored data again and redraw. One object serves both the article
 * table and the pop-up lists, so the table callbacks ask isListTable which one is calling. Taps
 * are mapped back to data by position, through m_homeAPP for icons and m_titles for work states.
 */
#include "public/HomePageController.h"

#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/SignInStamp.h"
#include "data/SettingsKeys.h"
#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/DataDictDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"
#include "data/store/SessionIds.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/PopoverListView.h"
#include "platform/ViewTags.h"
#include "public/AppSortViewController.h"
#include "public/ArticleFeed.h"
#include "public/WeatherData.h"
#include "public/WeatherView.h"
#include "public/WebAppAddress.h"
#include "public/WebViewController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/controls/SEMenuItem.h"
#include "widgets/controls/TabbarView.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {
// Both intervals are in milliseconds: one hour between weather refreshes, and ten seconds before
// the check for stored weather. setWeatherTimerIntervals affects only screens whose viewDidLoad
// runs afterwards, because the timers take the values there.
int s_refreshMs = 3600 * 1000;
int s_defaultCheckMs = 10 * 1000;
constexpr qreal kListRowHeight = 40;
const QString kNoWorkState = QStringLiteral("空闲");
const QColor kListGrey(85, 85, 85);
constexpr qreal kAppIconSide = 72;
// The segmented control's block sits below the home apps in the table's header.
constexpr int kTabLineY = 186;
const QString kAcademicReports = QStringLiteral("学术报告");

using TextField = const std::optional<QString> &(PublicAccount::*)() const;
// Maps a key to the getter of that field, so SortArray can order by a field named at run time. The
// table is built on the first call and shared from then on. A key missing here is no error:
// fieldText looks for it among the account's extra values.
const QHash<QString, TextField> &accountFields()
{
    static const QHash<QString, TextField> fields = {
        {QStringLiteral("appId"), &PublicAccount::appId},
        {QStringLiteral("appName"), &PublicAccount::appName},
        {QStringLiteral("type"), &PublicAccount::type},
        {QStringLiteral("sort"), &PublicAccount::sort},
        {QStringLiteral("qp"), &PublicAccount::qp},
        {QStringLiteral("initialWord"), &PublicAccount::initialWord},
        {QStringLiteral("funcDesc"), &PublicAccount::funcDesc},
        {QStringLiteral("headImg"), &PublicAccount::headImg},
        {QStringLiteral("subscribeStatus"), &PublicAccount::subscribeStatus},
        {QStringLiteral("isRecommend"), &PublicAccount::isRecommend},
        {QStringLiteral("isReceive"), &PublicAccount::isReceive},
        {QStringLiteral("disableChat"), &PublicAccount::disableChat},
        {QStringLiteral("isBasic"), &PublicAccount::isBasic},
        {QStringLiteral("isBanner"), &PublicAccount::isBanner},
        {QStringLiteral("appType"), &PublicAccount::appType},
        {QStringLiteral("isHome"), &PublicAccount::isHome},
        {QStringLiteral("userSort"), &PublicAccount::userSort},
    };
    return fields;
}

std::optional<QString> fieldText(const PublicAccount &account, const QString &key)
{
    // For an unlisted key value() gives a null member pointer, which fails this test, so the call
    // through it is made only with a real getter.
    if (const TextField field = accountFields().value(key))
        return (account.*field)();
    const QVariant extra = account.getValue(key);
    // An absent value becomes nullopt, which SortArray puts last; an empty string would instead
    // sort ahead of other texts in ascending order.
    if (!extra.isValid() || extra.isNull())
        return std::nullopt;
    return extra.toString();
}

// An empty name hides the view and leaves its old picture untouched; the picture is replaced
// before it matters again, when a name is next given.
void showGlyph(ImageView *view, const QString &name)
{
    view->setVisible(!name.isEmpty());
    if (!name.isEmpty())
        view->setImage(ImageNamed::image(name, view->size()));
}
} // namespace

HomePageController::HomePageController(QWidget *parent)
    : BaseViewController(parent)
{
    // Both handlers run on the main thread, where this screen lives: a post from the
    // push thread reaches them queued.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, BroadcastNames::kPublicAttention,
                       [this](const Notification &n) { dealPublicAttentionNotifier(n); });
    center.addObserver(this, BroadcastNames::kWeatherChange,
                       [this](const Notification &n) { dealWeatherChangeNotifier(n); });
    // Every stored message posts a broadcast; a burst of them is served by one rebuild
    // of the grid at the end of the event-loop turn.
    m_rebuild = new QTimer(this);
    m_rebuild->setSingleShot(true);
    m_rebuild->setInterval(0);
    connect(m_rebuild, &QTimer::timeout, this, &HomePageController::LoadApps);
}

HomePageController::~HomePageController()
{
    // The handlers registered in the constructor capture this, so their registration has to end
    // with the screen.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_popover)
        m_popover->dismiss();
}

PopoverListView *HomePageController::popover() const
{
    return m_popover;
}

void HomePageController::setWeatherTimerIntervals(int refreshMs, int defaultCheckMs)
{
    s_refreshMs = refreshMs;
    s_defaultCheckMs = defaultCheckMs;
}

void HomePageController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // Every observer refreshes, this screen too (before its header exists).
    NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
    m_Poptitles = {QStringLiteral("添加朋友"), QStringLiteral("扫一扫"), QStringLiteral("意见反馈")};
    setStyleSheet(QStringLiteral("HomePageController { background: white; }"));
    LoadHead();

    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = DeviceMetrics::topBarHeight();
    m_we = new WeatherView(this);
    m_we->setGeometry(0, top, W, H - top - DeviceMetrics::statusBarHeight());
    m_we->Billboard()->setGeometry(0, 0, W, m_we->height());
    m_we->headview()->resize(W, m_we->headview()->height());
    m_we->Billboard()->setTableHeaderView(m_we->headview());
    m_we->show();
    // The feed must exist before the table gets its data source, because cellForRowAtIndexPath
    // uses m_feed without testing it.
    m_feed = new ArticleFeed(this, m_we->Billboard());
    reloadDate();
    m_we->Billboard()->setDataSource(this);
    m_we->Billboard()->setDelegate(this);
    // The last weather known is shown until a new one comes.
    refreshWeatherData();
    // Builds the grid now and not at the end of the turn. LoadApps stops m_rebuild, so a rebuild
    // already started by the post above is not done a second time.
    LoadApps();
    createTab();
    setRefreshFoot();

    m_timer = new QTimer(this);
    m_timer->setInterval(s_refreshMs);
    connect(m_timer, &QTimer::timeout, this, &HomePageController::refreshWeatherDataMsg);
    m_timer->start();
    // This timer would repeat, but DefaultWeatherDataMsg stops it on its first tick, so the check
    // is made once. m_timer keeps running.
    m_timerEX = new QTimer(this);
    m_timerEX->setInterval(s_defaultCheckMs);
    connect(m_timerEX, &QTimer::timeout, this, &HomePageController::DefaultWeatherDataMsg);
    m_timerEX->start();
}

// Fills the title bar. addTitleBarWithBackBtn has to come first, since the plus button and the
// work state button are made children of titlebar().
void HomePageController::LoadHead()
{
    addTitleBarWithBackBtn(QString());
    const int W = int(DeviceMetrics::screenSize().width());
    const int dy = DeviceMetrics::statusBarHeight();
    m_plus = new QPushButton(titlebar());
    m_plus->setObjectName(QStringLiteral("plusButton"));
    m_plus->setGeometry(W - 60, dy, 60, 40);
    m_plus->setIcon(ImageNamed::pixmap(QStringLiteral("addfriend_group_flag")));
    m_plus->setIconSize(QSize(22, 22));
    m_plus->setFlat(true);
    m_plus->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_plus, &QPushButton::clicked, this, &HomePageController::showRightBtnView);
    m_plus->show();
    addUserWorkStatus();
    addHeadImage();
    // A change of the profile settled from any screen (the me tab's work state, name or
    // head image) shows here at once, not at the next visit of the tab.
    connect(&SettledChanges::instance(), &SettledChanges::profileChanged, this, [this] {
        refreshImagehead();
        refreshWorkStatus();
    });
}

void HomePageController::addUserWorkStatus()
{
    const int W = int(DeviceMetrics::screenSize().width());
    m_WorkStatusBtn = new PictureButton(titlebar());
    m_WorkStatusBtn->setObjectName(QStringLiteral("workStatusButton"));
    // Centred by halving what the button leaves free: on a screen 360 wide, (360 - 48) / 2 = 156
    // on either side.
    m_WorkStatusBtn->setGeometry((W - 48) / 2, DeviceMetrics::statusBarHeight() + 10, 48, 24);
    m_WorkStatusBtn->setBackgroundImageNamed(QStringLiteral("index_drop.png"));
    QFont font = m_WorkStatusBtn->font();
    font.setPixelSize(12);
    m_WorkStatusBtn->setFont(font);
    connect(m_WorkStatusBtn, &PictureButton::clicked, this, &HomePageController::WorkStatusBtnView);
    m_WorkStatusBtn->show();
    refreshWorkStatus();
}

// Shows the state's text and finds the dictionary row it belongs to. The button shows the stored
// text even when no row matches; only the check mark in the list is then missing. An empty state
// shows kNoWorkState.
void HomePageController::refreshWorkStatus()
{
    const QString stored = ProfileRoads::workStatusShown();
    if (m_WorkStatusBtn)
        m_WorkStatusBtn->setText(stored.isEmpty() ? kNoWorkState : stored);
    // The list is read again before the search, so m_currentIndex counts in the same rows that the
    // pop-up list shows.
    m_titles = DataDictDao::workStates();
    // A state that matches no row marks none: the mark is always the stored state's.
    m_currentIndex = -1;
    if (stored.isEmpty())
        return;
    for (int i = 0; i < m_titles.size(); ++i) {
        if (m_titles.at(i).dictdataValue().value_or(QString()) == stored) {
            m_currentIndex = i;
            m_dicttype = m_titles.at(i);
            break;
        }
    }
}

// Reads the home accounts, sorts them, adds the unread counts and gives the grid one icon for each
// account in that order. Position is the only link back: springBoardMenuItemClicked uses the
// icon's tag as an index into m_homeAPP, so the icons and the list must keep the same order.
void HomePageController::LoadApps()
{
    m_rebuild->stop(); // a rebuild now serves the broadcasts still waiting
    // A broadcast can come before viewDidLoad has made m_we; then only the head image and the work
    // state are refreshed.
    if (m_we) {
        m_homeAPP = PublicAccountDao::getHomePublicAccount();
        SortArray(m_homeAPP, QStringLiteral("userSort"), true);

        // The unread counts of the apps' chats, read in one query.
        QStringList ids;
        for (const PublicAccount &app : std::as_const(m_homeAPP))
            ids.append(SessionIds::ofPerson(app.appId().value_or(QString())));
        QHash<QString, int> unread;
        if (!ids.isEmpty()) {
            const QList<MessageSession> sessions = MessageSessionDao::sessionsWithIds(ids);
            for (const MessageSession &session : sessions)
                unread.insert(session.sess_id().value_or(QString()), session.badgeNumber());
        }

        QList<GridIcon> icons;
        icons.reserve(m_homeAPP.size());
        for (const PublicAccount &app : std::as_const(m_homeAPP)) {
            const QString headImg = app.headImg().value_or(QString());
            const QString sessionId = SessionIds::ofPerson(app.appId().value_or(QString()));
            // An application without a stored session gets the badge "0". One whose isBasic is
            // absent counts as removable, because an empty optional differs from "1". An empty
            // picture path stays empty and does not pass through absoluteUrl.
            icons.append({app.appName().value_or(QString()),
                          headImg.isEmpty() ? QString() : FileAddress::absoluteUrl(headImg),
                          unread.contains(sessionId) ? badgeText(unread.value(sessionId)) : QStringLiteral("0"),
                          app.isBasic() != QStringLiteral("1"),
                          app.getValue(QStringLiteral("isOfficial")).toString() == QStringLiteral("1")});
        }
        SESpringBoard *board = m_we->board();
        if (gridShows(icons)) {
            // The grid already shows these icons (the tab bar's first appearance reloads
            // the screen its own view just loaded): they stay, and each picture not yet
            // shown is asked for again, as a rebuild would.
            for (const QPointer<SEMenuItem> &item : std::as_const(m_gridItems))
                item->reloadPicture();
        } else {
            QList<SEMenuItem *> items;
            items.reserve(icons.size() + 1);
            const QRectF frame(0, 0, kAppIconSide, kAppIconSide);
            for (const GridIcon &icon : std::as_const(icons))
                items.append(new SEMenuItem(frame, icon.title, QStringLiteral("empty_photo"), icon.imageUrl,
                                            icon.badge, icon.removable, icon.official, true));
            // The add icon has to be last: its position then equals m_homeAPP.size(), the tag that
            // springBoardMenuItemClicked takes for it. It is made not removable.
            items.append(new SEMenuItem(frame, QStringLiteral("添加"), QStringLiteral("add.png"), QString(),
                                        QStringLiteral("0"), false, false, false));
            board->setItems(items);
            board->setDelegate(this);
            board->reloadViews();
            // Icon data, items and board size are remembered together, as gridShows compares all
            // three at the next load. Updating only some of them would make it rebuild needlessly
            // or keep an outdated grid.
            m_gridIcons = icons;
            m_gridItems.clear();
            for (SEMenuItem *item : std::as_const(items))
                m_gridItems.append(item);
            m_gridSize = board->size();
        }
        m_we->Billboard()->reloadData();
    }
    refreshImagehead();
    refreshWorkStatus();
}

// Tells whether a rebuild would only repeat the grid on show. A difference in icon data or board
// size, or a grid being edited, means no.
bool HomePageController::gridShows(const QList<GridIcon> &icons) const
{
    SESpringBoard *board = m_we ? m_we->board() : nullptr;
    if (!board || icons != m_gridIcons || board->size() != m_gridSize || board->isInEditingMode())
        return false;
    // The board still holds every icon made then, in their order, none of them editing.
    const QList<SEMenuItem *> held = board->items();
    // Compared with m_gridItems and not with icons, since the board also holds the add icon, which
    // has no entry in icons.
    if (held.size() != m_gridItems.size())
        return false;
    // The items are compared by identity. One deleted since then has left a null pointer in
    // m_gridItems, so a new item in its place is not mistaken for it.
    for (int i = 0; i < held.size(); ++i) {
        if (held.at(i) != m_gridItems.at(i).data() || held.at(i)->isInEditingMode())
            return false;
    }
    return true;
}

// Sorts by the text of the named field, case-sensitively. Accounts without a value go last in both
// directions, because they are dealt with before ascending is looked at: "2", none, "1" becomes
// "1", "2", none ascending and "2", "1", none descending. Equal values keep the order they came
// in.
void HomePageController::SortArray(QList<PublicAccount> &list, const QString &key, bool ascending)
{
    std::stable_sort(list.begin(), list.end(), [&key, ascending](const PublicAccount &a, const PublicAccount &b) {
        const std::optional<QString> x = fieldText(a, key);
        const std::optional<QString> y = fieldText(b, key);
        // With both values missing the result is false, which makes the two equal.
        // std::stable_sort needs this: an order that put each before the other would be invalid.
        if (!x || !y)
            return x.has_value() && !y.has_value(); // those without a value go last
        const int order = QString::compare(*x, *y, Qt::CaseSensitive);
        return ascending ? order < 0 : order > 0;
    });
}

// 99 shows as "99" and 100 as "99+", so the badge text of a count from 0 up is at most three
// characters long.
QString HomePageController::badgeText(int unread)
{
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

// The tag is the icon's position. With five home applications, tags 0 to 4 open one of them and
// tag 5 is the add icon; other tags are ignored.
void HomePageController::springBoardMenuItemClicked(SESpringBoard *, int tag, const QString &)
{
    if (tag == m_homeAPP.size()) {
        // "添加": the app market, as if its tab had been tapped.
        Routes::selectTab(Routes::Tab::Apps);
        return;
    }
    if (tag < 0 || tag >= m_homeAPP.size())
        return;
    // A copy, so the account stays valid here even if LoadApps replaces m_homeAPP while a screen
    // is being opened.
    const PublicAccount app = m_homeAPP.at(tag);
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav)
        return;
    if (app.type() == QStringLiteral("3")) {
        // A web application without a start page opens nothing.
        const std::optional<QString> address = WebAppAddress::startAddress(app);
        if (!address)
            return;
        auto *web = new WebViewController;
        web->setWebUrl(*address);
        web->setPublicId(app.appId());
        nav->pushViewController(web, false);
        return;
    }
    // Any other account opens its chat.
    Routes::push(Routes::chat(ChatTarget::account(app.appId().value_or(QString()))));
}

void HomePageController::longPressMenuItem(SESpringBoard *)
{
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav)
        return;
    // The academic reports stay where they are; the grid keeps its own list.
    QList<PublicAccount> apps;
    for (const PublicAccount &app : std::as_const(m_homeAPP)) {
        // An application without a name is kept, as an empty optional differs from
        // kAcademicReports.
        if (app.appName() != kAcademicReports)
            apps.append(app);
    }
    auto *sort = new AppSortViewController;
    sort->setAPPList(apps);
    nav->pushViewController(sort, false);
}

// A broadcast that carries an object has it shown as a notice; one without merely asks for a
// refresh. A timer already waiting is left alone, so further broadcasts join the rebuild that is
// due.
void HomePageController::dealPublicAttentionNotifier(const Notification &notification)
{
    if (notification.object.isValid() && !notification.object.isNull())
        showAlertHUD(notification.object.toString());
    if (!m_rebuild->isActive())
        m_rebuild->start();
}

// From here to startLineMove the methods only hand the call on to m_feed. The null tests let them
// be called before viewDidLoad has made the feed.
void HomePageController::reloadDate()
{
    if (m_feed)
        m_feed->reloadDate();
}

void HomePageController::createTab()
{
    if (m_feed && m_we)
        m_feed->createTab(m_we->headview(), kTabLineY, this);
}

void HomePageController::setRefreshFoot()
{
    if (m_feed)
        m_feed->setRefreshFoot();
}

void HomePageController::hySegmentedControlSelectAtIndex(int index)
{
    if (m_feed)
        m_feed->select(index);
}

void HomePageController::startLineMove(int index)
{
    if (m_feed)
        m_feed->startLineMove(index);
}

// Expects a valid row: didSelectRowAtIndexPath has checked it against numberOfRows. The table is
// reloaded even when there is no navigation controller, so the selection goes either way.
void HomePageController::openArticle(int row)
{
    NavigationController *nav = MainDrawer::navigationController();
    if (nav) {
        auto *web = new WebViewController;
        web->setWebUrl(m_feed->articleAt(row).value(QStringLiteral("Url")).toString());
        nav->pushViewController(web, true);
    }
    // Reloading clears the row's selection.
    m_we->Billboard()->reloadData();
}

void HomePageController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.width = 70;
    options.duration = 1.5;
    options.fadeSeconds = 0.5;
    // Above the tab bar, which covers the bottom of the page.
    options.within = QRectF(0, 0, width(), height() - TabbarView::kHeight - 4);
    // The notice is placed 200 below the middle: on a page 640 high, at 640 / 2 + 200 = 520.
    NoticeOverlay::show(this, text, QPointF(width() / 2.0, height() / 2.0 + 200), options);
}

void HomePageController::didReceiveMemoryWarning()
{
    ImageLoader::sharedManager().clearDisk();
}

// Keeps at most one list open by dismissing the earlier one. The tag tells the shared table
// callbacks which list to fill, so tag, data source and delegate are all set before the list is
// shown. The centre is turned into a corner by taking off half the width and height.
void HomePageController::openList(int tag, int w, int h, const QPoint &centre)
{
    if (m_popover)
        m_popover->dismiss();
    m_popover = new PopoverListView(QRect(centre.x() - w / 2, centre.y() - h / 2, w, h));
    ViewTags::setTag(m_popover, tag);
    m_popover->tableView()->setDataSource(this);
    m_popover->tableView()->setDelegate(this);
    // The work state list is 160 high, room for four rows of 40. The dictionary may hold more, and
    // scrolling reaches them.
    m_popover->tableView()->setScrollEnabled(true);
    m_popover->show(this);
}

void HomePageController::showRightBtnView()
{
    // On a page 360 wide the list is 360 - 162 = 198 wide and, centred on x 240, starts at 141.
    // Its height of 120 fits the three entries at 40 each.
    openList(kQuickMenuTag, width() - 162, 120, QPoint(240, 130));
}

void HomePageController::WorkStatusBtnView()
{
    openList(kWorkStateListTag, width() - 190, 160, QPoint(150, 150));
}

// Tells the pop-up list's table from the article table. With no list open, whatever table asks is
// treated as the article table.
bool HomePageController::isListTable(TableView *table) const
{
    return m_popover && table == m_popover->tableView();
}

int HomePageController::numberOfRowsInSection(TableView *table, int)
{
    if (!isListTable(table))
        return m_feed ? m_feed->numberOfRows() : 0;
    return ViewTags::tag(m_popover) == kQuickMenuTag ? m_Poptitles.size() : m_titles.size();
}

TableViewCell *HomePageController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (!isListTable(table))
        return m_feed->cellForRow(table, indexPath.row);
    QFont font;
    font.setPixelSize(14);
    const QString colour = QStringLiteral("color: %1; background: transparent;").arg(kListGrey.name());
    if (isListTable(table) && ViewTags::tag(m_popover) == kQuickMenuTag) {
        auto *cell = new TableViewCell(QStringLiteral("quickMenu"));
        // value() gives an empty text for a row out of range, where at() would not allow one; the
        // work state rows below are read the same way.
        cell->textLabel()->setText(m_Poptitles.value(indexPath.row));
        cell->textLabel()->setFont(font);
        cell->textLabel()->setStyleSheet(colour);
        return cell;
    }
    auto *cell = new PersonalCenterTableViewCell(QStringLiteral("workState"));
    const int w = table->width();
    auto *check = new ImageView(cell);
    check->setObjectName(QStringLiteral("checkMark"));
    check->setGeometry(10, 14, 12, 12);
    check->setContentMode(ImageView::ScaleAspectFit);
    check->setImage(ImageNamed::image(QStringLiteral("单选选中.png")));
    // While m_currentIndex is -1 no row equals it, so no check mark shows.
    check->setVisible(indexPath.row == m_currentIndex);
    auto *label = new PlainLabel(m_titles.value(indexPath.row).dictdataValue().value_or(QString()), cell);
    label->setObjectName(QStringLiteral("workStateLabel"));
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(colour);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The check mark ends at 10 + 12 = 22, so the text starts clear of it at 30; the width of w -
    // 40 leaves 10 free on the right.
    label->setGeometry(30, 0, w - 40, int(kListRowHeight));
    return cell;
}

qreal HomePageController::heightForRowAtIndexPath(TableView *table, const IndexPath &)
{
    if (!isListTable(table))
        return m_feed ? m_feed->rowHeight() : kListRowHeight;
    return kListRowHeight;
}

void HomePageController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (!isListTable(table)) {
        if (m_feed && indexPath.row >= 0 && indexPath.row < m_feed->numberOfRows())
            openArticle(indexPath.row);
        return;
    }
    // Read before dismiss, after which the list can no longer be relied on to give its tag. The
    // choice is carried out once the list has been told to close.
    const int tag = ViewTags::tag(m_popover);
    m_popover->dismiss();
    if (tag == kQuickMenuTag) {
        if (indexPath.section == 0)
            chooseQuickMenuRow(indexPath.row);
        return;
    }
    chooseWorkState(indexPath.row);
}

// The row numbers follow the order of m_Poptitles in viewDidLoad; a change to one needs the same
// change in the other.
void HomePageController::chooseQuickMenuRow(int row)
{
    switch (row) {
    case 0: Routes::push(Routes::addFriend()); break;
    case 1: Routes::push(Routes::scan()); break;
    case 2: Routes::push(Routes::feedback()); break;
    default: break;
    }
}

// Shows the chosen state at once, ahead of the server's answer. When the outcome is known,
// refreshWorkStatus draws the state again from ProfileRoads, so the button and the mark end at
// what is held there and not at what was tapped.
void HomePageController::chooseWorkState(int row)
{
    if (row < 0 || row >= m_titles.size())
        return;
    m_currentIndex = row;
    m_dicttype = m_titles.at(row);
    const QString value = m_dicttype->dictdataValue().value_or(QString());
    if (m_WorkStatusBtn)
        m_WorkStatusBtn->setText(value);
    ScreenRequest(this, ProfileRoads::saveWorkStatus(value, false))
        .failureNotice(QStringLiteral("提交失败！"))
        .replied([this](const ScreenRequest::Reply &reply) {
            // Not known yet: the state asked shows while it is found out; what is found
            // (the stored state) shows once it is.
            if (!reply.unknown())
                refreshWorkStatus();
        })
        .send();
}

// Only posts the request and touches no label; the header changes when kWeatherChange arrives and
// refreshWeatherData runs.
void HomePageController::refreshWeatherDataMsg()
{
    NotificationCenter::defaultCenter().post(BroadcastNames::kWeatherRefresh);
}

void HomePageController::DefaultWeatherDataMsg()
{
    if (m_timerEX)
        m_timerEX->stop();
    // The default city is asked for only where no weather is stored, so it does not take the place
    // of weather already known.
    if (!UserDefaults::standard().contains(SettingsKeys::kWeatherData))
        GetWeatherData(DataEngine::getInstance()->defaultCity());
}

void HomePageController::GetWeatherData(const QString &city)
{
    DataEngine::getInstance()->GetWeatherData(city);
}

void HomePageController::dealWeatherChangeNotifier(const Notification &)
{
    refreshWeatherData();
}

// Draws the header from what is stored under kWeatherData and asks for nothing new itself. It does
// nothing until m_we exists, and a missing entry is passed to WeatherData as an empty map.
void HomePageController::refreshWeatherData()
{
    if (!m_we)
        return;
    const WeatherData weather(UserDefaults::standard().value(SettingsKeys::kWeatherData).toMap());
    // "--" stands for no picture. The load is cancelled first; otherwise a picture still on its
    // way for earlier weather could replace empty_photo afterwards.
    if (weather.weatherPic() == QLatin1String("--")) {
        ImageLoader::sharedManager().cancelImageForView(m_we->weatherImg());
        m_we->weatherImg()->setImage(ImageNamed::image(QStringLiteral("empty_photo")));
    } else {
        ImageLoader::sharedManager().setImageWithURL(m_we->weatherImg(), FileAddress::absoluteUrl(weather.weatherPic()),
                                                     QStringLiteral("empty_photo"));
    }
    // The low value comes first: 12 and 20 read "12-20°C". One arg call fills both places, so a
    // "%" sign within the first value is not taken for a place marker.
    m_we->labTPRange()->setText(QStringLiteral("%1-%2°C").arg(weather.lTemp(), weather.hTemp()));
    m_we->labcity()->setText(weather.city());
    // A glyph whose name comes back empty has its view hidden by showGlyph, so no digit of an
    // earlier temperature stays on show.
    const WeatherView::Glyphs glyphs = WeatherView::temperatureGlyphs(weather.temp());
    showGlyph(m_we->tmp1Image(), glyphs.tmp1);
    showGlyph(m_we->tmp2Image(), glyphs.tmp2);
    showGlyph(m_we->tmp3Image(), glyphs.tmp3);
}
