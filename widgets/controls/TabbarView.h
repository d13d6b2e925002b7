#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

class SYTabBar;
class SYTabBarDelegate;

// The main screen's bottom bar: a grey top line over a white strip holding a tab bar
// (tag 100) of five items: "首页", "信息", "通讯录", "应用", "我".
class TabbarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTabBarTag = 100;
    // The bar's height, over the bottom of every tab screen.
    static constexpr int kHeight = 49;

    explicit TabbarView(const QRect &frame, QWidget *parent = nullptr);
    // Draws the items' pictures into the picture cache now (main thread only), so that
    // the first bar made later finds them drawn.
    static void preparePictures();

    void setCurrentTab(int index);
    void SetMessageNumber(const std::optional<QString> &number, unsigned index);

    SYTabBar *tabbar() const { return m_tabbar; }
    QWidget *tabbarView() const { return m_tabbarView; }
    // Kept for the owner; the view itself never calls it.
    SYTabBarDelegate *delegate() const { return m_delegate; }
    void setDelegate(SYTabBarDelegate *delegate) { m_delegate = delegate; }

private:
    QWidget *m_tabbarView;
    SYTabBar *m_tabbar;
    SYTabBarDelegate *m_delegate = nullptr;
};
