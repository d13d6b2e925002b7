#pragma once

#include "data/store/DataDict.h"
#include "data/store/PublicAccount.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/controls/SESpringBoard.h"
#include "widgets/controls/UTSegmentedControl.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

class ArticleFeed;
class PictureButton;
class PopoverListView;
class QPushButton;
class QTimer;
class WeatherView;
struct Notification;

// The home tab, the first screen a signed-in user sees: the title bar with the head
// image and name, the work-state button with its list and the plus button with its
// quick menu (add friend, scan, feedback); below it the header with the weather band,
// the home apps and the news. It keeps the weather current: an hourly new fix, and
// one check soon after loading that asks for the default city when nothing is stored.
// The home apps are a paged grid of icons in the user's order with their unread
// counts; a tap opens the web application or the account's chat, a long press the
// order screen. Below them the campus news and academic reports load page by page.
class HomePageController : public BaseViewController,
                           public TableViewDataSource,
                           public TableViewDelegate,
                           public SESpringBoardDelegate,
                           public UTSegmentedControlDelegate
{
    Q_OBJECT
public:
    // The tags of the two lists.
    static constexpr int kQuickMenuTag = 101;
    static constexpr int kWorkStateListTag = 102;

    explicit HomePageController(QWidget *parent = nullptr);
    ~HomePageController() override;

    // How often the weather is asked for again, and when the one check runs (tests
    // shorten both before the view loads).
    static void setWeatherTimerIntervals(int refreshMs, int defaultCheckMs);

    void viewDidLoad() override;
    // Rebuilds the home apps from the store, then reloads the news table and refreshes
    // the head image, the name and the work state.
    void LoadApps();
    // A text object is shown as a notice; the home apps are rebuilt in every case
    // (broadcasts that come together share one rebuild).
    void dealPublicAttentionNotifier(const Notification &notification);
    // The screen's own notice: no picture, 70 points wide, 200 points below the middle, 1.5 s.
    void showAlertHUD(const QString &text) override;
    // What a memory warning runs: the image cache on disk is cleared.
    void didReceiveMemoryWarning();

    // Title bar.
    void LoadHead();
    void addUserWorkStatus();
    // The button shows the stored work state ("空闲" when none) and the list marks its row.
    void refreshWorkStatus();
    void showRightBtnView();
    void WorkStatusBtnView();

    // Weather.
    void refreshWeatherDataMsg();
    void DefaultWeatherDataMsg();
    void GetWeatherData(const QString &city);
    void dealWeatherChangeNotifier(const Notification &notification);
    void refreshWeatherData();

    // Home apps.
    // Sorts by the text under `key` (a field of the account, else an extra field),
    // compared as text and stable; accounts without a value come last.
    static void SortArray(QList<PublicAccount> &list, const QString &key, bool ascending);
    // The badge of an app whose chat holds `unread` messages: "99+" from 100 on.
    static QString badgeText(int unread);
    // SESpringBoardDelegate
    void springBoardMenuItemClicked(SESpringBoard *board, int tag, const QString &title) override;
    void longPressMenuItem(SESpringBoard *board) override;
    QList<PublicAccount> homeAPP() const { return m_homeAPP; }

    // News and reports.
    void reloadDate();
    void createTab();
    void setRefreshFoot();
    void hySegmentedControlSelectAtIndex(int index) override;
    void startLineMove(int index);
    ArticleFeed *feed() const { return m_feed; }

    // TableViewDataSource / TableViewDelegate: the two lists and the news table.
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

    WeatherView *we() const { return m_we; }
    PictureButton *workStatusBtn() const { return m_WorkStatusBtn; }
    QPushButton *plusButton() const { return m_plus; }
    PopoverListView *popover() const;
    QStringList poptitles() const { return m_Poptitles; }
    QList<DataDict> titles() const { return m_titles; }
    qint64 currentIndex() const { return m_currentIndex; }
    std::optional<DataDict> dicttype() const { return m_dicttype; }
    QTimer *weatherTimer() const { return m_timer; }
    QTimer *defaultWeatherTimer() const { return m_timerEX; }

private:
    void openList(int tag, int width, int height, const QPoint &centre);
    bool isListTable(TableView *table) const;
    void chooseQuickMenuRow(int row);
    void chooseWorkState(int row);
    void openArticle(int row);

    // What one icon of the grid shows, as the grid was last built from the store.
    struct GridIcon
    {
        QString title;
        QString imageUrl;
        QString badge;
        bool removable = false;
        bool official = false;
        bool operator==(const GridIcon &other) const
        {
            return title == other.title && imageUrl == other.imageUrl && badge == other.badge
                && removable == other.removable && official == other.official;
        }
    };
    bool gridShows(const QList<GridIcon> &icons) const;

    WeatherView *m_we = nullptr;
    QList<PublicAccount> m_homeAPP;
    QList<GridIcon> m_gridIcons;              // the apps' icons last built, "添加" not among them
    QList<QPointer<SEMenuItem>> m_gridItems;  // the icons made then, "添加" last
    QSize m_gridSize;                         // the board's size then
    ArticleFeed *m_feed = nullptr;
    QTimer *m_rebuild = nullptr;
    QStringList m_Poptitles;
    QList<DataDict> m_titles;
    std::optional<DataDict> m_dicttype;
    qint64 m_currentIndex = -1;
    PictureButton *m_WorkStatusBtn = nullptr;
    QPushButton *m_plus = nullptr;
    QPointer<PopoverListView> m_popover;
    QTimer *m_timer = nullptr;
    QTimer *m_timerEX = nullptr;
};
