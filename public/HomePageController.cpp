#include "public/HomePageController.h"

#include "contacts/AddFriendViewController.h"
#include "contacts/ZbarReaderViewController.h"
#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/SessionStamp.h"
#include "data/store/DataDictDao.h"
#include "me/FeedbackViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/PopoverListView.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTags.h"
#include "public/WeatherData.h"
#include "public/WeatherView.h"
#include "widgets/MainDrawer.h"
#include "widgets/PersonalCenterTableViewCell.h"
#include "widgets/ProfileText.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
int s_refreshMs = 3600 * 1000;
int s_defaultCheckMs = 10 * 1000;
constexpr qreal kListRowHeight = 40;
const QString kNoWorkState = QStringLiteral("空闲");
const QColor kListGrey(85, 85, 85);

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
    center.addObserver(this, QStringLiteral("PUBLIC_ATTENTION_BROADCAST"),
                       [this](const Notification &n) { dealPublicAttentionNotifier(n); });
    center.addObserver(this, QStringLiteral("WeatherChangeBroadcast"),
                       [this](const Notification &n) { dealWeatherChangeNotifier(n); });
}

HomePageController::~HomePageController()
{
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
    NotificationCenter::defaultCenter().post(QStringLiteral("PUBLIC_ATTENTION_BROADCAST"));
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
    m_we->Billboard()->setDataSource(this);
    m_we->Billboard()->setDelegate(this);
    m_we->show();
    // The last weather known is shown until a new one comes.
    refreshWeatherData();
    LoadApps();

    m_timer = new QTimer(this);
    m_timer->setInterval(s_refreshMs);
    connect(m_timer, &QTimer::timeout, this, &HomePageController::refreshWeatherDataMsg);
    m_timer->start();
    m_timerEX = new QTimer(this);
    m_timerEX->setInterval(s_defaultCheckMs);
    connect(m_timerEX, &QTimer::timeout, this, &HomePageController::DefaultWeatherDataMsg);
    m_timerEX->start();
}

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
}

void HomePageController::addUserWorkStatus()
{
    const int W = int(DeviceMetrics::screenSize().width());
    m_WorkStatusBtn = new PictureButton(titlebar());
    m_WorkStatusBtn->setObjectName(QStringLiteral("workStatusButton"));
    m_WorkStatusBtn->setGeometry((W - 48) / 2, DeviceMetrics::statusBarHeight() + 10, 48, 24);
    m_WorkStatusBtn->setBackgroundImageNamed(QStringLiteral("index_drop.png"));
    QFont font = m_WorkStatusBtn->font();
    font.setPixelSize(12);
    m_WorkStatusBtn->setFont(font);
    connect(m_WorkStatusBtn, &PictureButton::clicked, this, &HomePageController::WorkStatusBtnView);
    m_WorkStatusBtn->show();
    refreshWorkStuts();
}

void HomePageController::refreshWorkStuts()
{
    const QString stored = ProfileText::global(QStringLiteral("LOGIN_USER_WORKSTATUS"));
    if (m_WorkStatusBtn)
        m_WorkStatusBtn->setText(stored.isEmpty() ? kNoWorkState : stored);
    m_titles = DataDictDao::queryDataDict(QStringLiteral("where dicttypeId =?"), {QStringLiteral("7")});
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

void HomePageController::LoadApps()
{
    // The home apps' board fills in here once they are shown; before the header
    // exists there is nothing to rebuild.
    refreshImagehead();
    refreshWorkStuts();
}

void HomePageController::dealPublicAttentionNotifier(const Notification &notification)
{
    if (notification.object.isValid() && !notification.object.isNull())
        showAlerHUD(notification.object.toString());
    LoadApps();
}

void HomePageController::showAlerHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.width = 70;
    options.duration = 1.5;
    options.fadeSeconds = 0.5;
    NoticeOverlay::show(this, text, QPointF(width() / 2.0, height() / 2.0 + 200), options);
}

void HomePageController::didReceiveMemoryWarning()
{
    ImageLoader::sharedManager().clearDisk();
}

void HomePageController::openList(int tag, int w, int h, const QPoint &centre)
{
    if (m_popover)
        m_popover->dismiss();
    m_popover = new PopoverListView(QRect(centre.x() - w / 2, centre.y() - h / 2, w, h));
    ViewTags::setTag(m_popover, tag);
    m_popover->tableView()->setDataSource(this);
    m_popover->tableView()->setDelegate(this);
    m_popover->tableView()->setScrollEnabled(true);
    m_popover->show(this);
}

void HomePageController::showRightBtnView()
{
    openList(kQuickMenuTag, width() - 162, 120, QPoint(240, 130));
}

void HomePageController::WorkStatusBtnView()
{
    openList(kWorkStateListTag, width() - 190, 160, QPoint(150, 150));
}

bool HomePageController::isListTable(TableView *table) const
{
    return m_popover && table == m_popover->tableView();
}

int HomePageController::numberOfRowsInSection(TableView *table, int)
{
    if (!isListTable(table))
        return 0; // the news and reports arrive with their own lists
    return ViewTags::tag(m_popover) == kQuickMenuTag ? m_Poptitles.size() : m_titles.size();
}

TableViewCell *HomePageController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    QFont font;
    font.setPixelSize(14);
    const QString colour = QStringLiteral("color: %1; background: transparent;").arg(kListGrey.name());
    if (isListTable(table) && ViewTags::tag(m_popover) == kQuickMenuTag) {
        auto *cell = new TableViewCell(QStringLiteral("quickMenu"));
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
    check->setVisible(indexPath.row == m_currentIndex);
    auto *label = new PlainLabel(m_titles.value(indexPath.row).dictdataValue().value_or(QString()), cell);
    label->setObjectName(QStringLiteral("workStateLabel"));
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(colour);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(30, 0, w - 40, int(kListRowHeight));
    return cell;
}

qreal HomePageController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kListRowHeight;
}

void HomePageController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (!isListTable(table))
        return;
    const int tag = ViewTags::tag(m_popover);
    m_popover->dismiss();
    if (tag == kQuickMenuTag) {
        if (indexPath.section == 0)
            chooseQuickMenuRow(indexPath.row);
        return;
    }
    chooseWorkState(indexPath.row);
}

void HomePageController::chooseQuickMenuRow(int row)
{
    ViewController *screen = nullptr;
    switch (row) {
    case 0: screen = new AddFriendViewController; break;
    case 1: screen = new ZbarReaderViewController; break;
    case 2: screen = new FeedbackViewController; break;
    default: return;
    }
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav) {
        delete screen;
        return;
    }
    nav->pushViewController(screen, false);
}

void HomePageController::chooseWorkState(int row)
{
    if (row < 0 || row >= m_titles.size())
        return;
    m_currentIndex = row;
    m_dicttype = m_titles.at(row);
    const QString value = m_dicttype->dictdataValue().value_or(QString());
    if (m_WorkStatusBtn)
        m_WorkStatusBtn->setText(value);
    DataEngine *hub = DataEngine::getInstance();
    const SessionStamp session = hub->currentSession();
    QPointer<HomePageController> self(this);
    hub->serverCall(QStringLiteral("updateUserInfo"), QVariantMap{{QStringLiteral("workStatus"), value}},
        [self, session, value](bool success, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
            DataEngine *hub = DataEngine::getInstance();
            if (!hub->stillCurrent(session, "updateUserInfo"))
                return;
            if (success)
                hub->setGlobalVar(QStringLiteral("LOGIN_USER_WORKSTATUS"), value);
            if (!self)
                return;
            if (!success)
                self->showAlerHUD(QStringLiteral("提交失败！"));
            self->refreshWorkStuts();
        });
}

void HomePageController::refreshWeatherDataMsg()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("WeatherRefreshBroadcast"));
}

void HomePageController::DefaultWeatherDataMsg()
{
    if (m_timerEX)
        m_timerEX->stop();
    if (!UserDefaults::standard().contains(QStringLiteral("WeatherData")))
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

void HomePageController::refreshWeatherData()
{
    if (!m_we)
        return;
    const WeatherData weather(UserDefaults::standard().value(QStringLiteral("WeatherData")).toMap());
    if (weather.weatherPic() == QLatin1String("--")) {
        ImageLoader::sharedManager().cancelImageForView(m_we->weatherImg());
        m_we->weatherImg()->setImage(ImageNamed::image(QStringLiteral("empty_photo")));
    } else {
        ImageLoader::sharedManager().setImageWithURL(m_we->weatherImg(), FileAddress::absoluteUrl(weather.weatherPic()),
                                                     QStringLiteral("empty_photo"));
    }
    m_we->labTPRange()->setText(QStringLiteral("%1-%2°C").arg(weather.lTemp(), weather.hTemp()));
    m_we->labcity()->setText(weather.city());
    const WeatherView::Glyphs glyphs = WeatherView::temperatureGlyphs(weather.temp());
    showGlyph(m_we->tmp1Image(), glyphs.tmp1);
    showGlyph(m_we->tmp2Image(), glyphs.tmp2);
    showGlyph(m_we->tmp3Image(), glyphs.tmp3);
}
