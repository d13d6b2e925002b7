#pragma once

#include "widgets/BaseViewController.h"
#include "widgets/SYTabBar.h"

class QPushButton;
class TabbarView;

// The screen of a user who is not signed in: the campus news and academic reports,
// a bottom bar like the main screen's, and the sign-in button in the title bar. The
// button and every tab but the first lead to the sign-in screen. (The news lists
// come with the public pages' own work.)
class TouristViewController : public BaseViewController, public SYTabBarDelegate
{
    Q_OBJECT
public:
    explicit TouristViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // The sign-in button: pushes a new sign-in screen onto this screen's stack.
    void showRightBtnView();
    // Index 0 does nothing; any other opens the sign-in screen.
    void touchBtnAtIndex(int index);
    void tabBar(SYTabBar *bar, SYTabBarItem *item) override;

    TabbarView *tabbar() const { return m_tabbar; }
    QPushButton *loginButton() const { return m_login; }

private:
    TabbarView *m_tabbar = nullptr;
    QPushButton *m_login = nullptr;
};
