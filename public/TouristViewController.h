#pragma once

#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/UTSegmentedControl.h"

#include <QString>

class ArticleFeed;
class ImageView;
class QLabel;
class QPushButton;
class TabbarView;

// The screen of a user who is not signed in: the campus news and academic reports
// with the first article of the list as a large banner, a bottom bar like the main
// screen's, and the sign-in button in the title bar. The button and every tab but
// the first lead to the sign-in screen.
class TouristViewController : public BaseViewController,
                              public SYTabBarDelegate,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public UTSegmentedControlDelegate
{
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 300;
    static constexpr int kBannerHeight = 210;
    static constexpr int kBannerTitleHeight = 44;

    explicit TouristViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // Tab 0 is current again whenever the screen comes back.
    void viewWillAppear(bool animated) override;
    // The sign-in button: pushes a new sign-in screen onto this screen's stack.
    void showRightBtnView();
    // Index 0 does nothing; any other opens the sign-in screen.
    void touchBtnAtIndex(int index);
    void tabBar(SYTabBar *bar, SYTabBarItem *item) override;
    // What a memory warning runs: the image cache in memory is cleared.
    void didReceiveMemoryWarning();

    // News and reports.
    void reloadDate();
    void createTab();
    void setFootRefresh();
    void hySegmentedControlSelectAtIndex(int index) override;
    void startLineMove(int index);
    // Opens the banner's article; before any article came there is none to open.
    void fistNewsClick();

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

    TabbarView *tabbar() const { return m_tabbar; }
    QPushButton *loginButton() const { return m_login; }
    TableView *tableView() const { return m_tableView; }
    QWidget *headerView() const { return m_headerView; }
    ImageView *firstNewImageView() const { return m_firstNewImageView; }
    QLabel *firstNewLabel() const { return m_firstNewLabel; }
    QString fistWebUrl() const { return m_fistWebUrl; }
    ArticleFeed *feed() const { return m_feed; }

private:
    // A load's first article goes to the banner and leaves the list.
    void takeBannerArticle(QVariantList &articles);

    TableView *m_tableView = nullptr;
    QWidget *m_headerView = nullptr;
    ImageView *m_firstNewImageView = nullptr;
    QLabel *m_firstNewLabel = nullptr;
    QString m_fistWebUrl;
    bool m_hasBanner = false;
    ArticleFeed *m_feed = nullptr;
    TabbarView *m_tabbar = nullptr;
    QPushButton *m_login = nullptr;
};
