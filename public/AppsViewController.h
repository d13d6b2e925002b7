#pragma once

#include "widgets/BaseViewController.h"
#include "widgets/SYTabBar.h"

#include <QList>

class QLabel;
struct Notification;

// The apps tab ("应用市场"): three pages chosen by a bar of title-only items, filled
// from the stored public accounts. (The lists themselves come with the app market.)
class AppsViewController : public BaseViewController, public SYTabBarDelegate
{
    Q_OBJECT
public:
    explicit AppsViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // Reloads the three pages from the stored accounts; the argument is not read.
    void dealPublicAttentionNotifier(const Notification *notification);
    void tabBar(SYTabBar *bar, SYTabBarItem *item) override;

    SYTabBar *selectionBar() const { return m_bar; }
    QLabel *summaryLabel() const { return m_summary; }

private:
    SYTabBar *m_bar = nullptr;
    QLabel *m_summary = nullptr;
    int m_subscribed = 0;
    int m_unsubscribed = 0;
};
