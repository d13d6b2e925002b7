/*
 * Builds the bar once in the constructor from a fixed table: each table row becomes an item whose
 * position serves as its tag and its index, and the items go to one tab bar held in a white strip.
 * Later calls only forward to that bar, which is where the current tab and the badges are changed.
 * The pictures can be loaded beforehand through a static call that needs no instance.
 */
#include "widgets/controls/TabbarView.h"

#include "platform/ImageNamed.h"
#include "platform/ViewTags.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/SYTabBarItem.h"

namespace {
struct Tab
{
    const char *title;
    const char *selected;
    const char *unselected;
};
// The order here is the order on screen and fixes each tab's index and tag. The constructor's loop
// runs to 5, so a row added or removed means changing that bound and the width divisor too.
const Tab kTabs[] = {
    {"首页", "homeTabbar1", "homeTabbar2"},
    {"信息", "messageTabBar1", "messageTabBar2"},
    {"通讯录", "addressTabBar1", "addressTabBar2"},
    {"应用", "publicTabBar1", "publicTabBar2"},
    {"我", "personalTarBar1", "personalTarBar2"},
};
// Colours given as single-precision fractions of 255, as the tab colours were written.
QColor fraction(int r, int g, int b)
{
    return QColor::fromRgbF(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
}
}

void TabbarView::preparePictures()
{
    for (const Tab &tab : kTabs) {
        ImageNamed::image(QLatin1String(tab.selected));
        ImageNamed::image(QLatin1String(tab.unselected));
    }
}

TabbarView::TabbarView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    const int W = frame.width();
    const int H = frame.height();

    m_tabbarView = new QWidget;
    // The style sheet below selects by this name, so the white stays on the strip and does not
    // cascade to the widgets inside it.
    m_tabbarView->setObjectName(QStringLiteral("tabbarView"));
    m_tabbarView->setAttribute(Qt::WA_StyledBackground, true);
    m_tabbarView->setStyleSheet(QStringLiteral("#tabbarView { background: white; }"));
    auto *topLine = new QWidget(this);
    topLine->setAttribute(Qt::WA_StyledBackground, true);
    topLine->setStyleSheet(QStringLiteral("background: rgb(168,171,173);"));
    topLine->setGeometry(0, 0, W, 1);
    m_tabbarView->setParent(this);
    // Starting at y 1 leaves the grey line at y 0 uncovered.
    m_tabbarView->setGeometry(0, 1, W, H);

    QList<SYTabBarItem *> items;
    for (int i = 0; i < 5; ++i) {
        const Tab &tab = kTabs[i];
        // Dividing by 5.0 keeps the fraction: a frame 414 wide gives items of 82.8, not 82.
        auto *item = new SYTabBarItem(QRectF(0, 0, W / 5.0, 44), QString::fromUtf8(tab.title),
                                      ImageNamed::image(QLatin1String(tab.selected)),
                                      ImageNamed::image(QLatin1String(tab.unselected)));
        item->setSelectedTitleColor(fraction(255, 135, 30));
        item->setUnselectedTitleColor(fraction(111, 111, 111));
        ViewTags::setTag(item, i);
        items.append(item);
    }
    m_tabbar = new SYTabBar(items, m_tabbarView);
    ViewTags::setTag(m_tabbar, kTabBarTag);
    m_tabbar->setShowDividingLine(true);
    m_tabbar->setGeometry(0, 1, W, H);
}

void TabbarView::setCurrentTab(int index)
{
    // A negative index must stop here, since the cast below would turn -1 into a huge unsigned
    // value.
    if (index < 0)
        return;
    m_tabbar->selectItemAtIndex(unsigned(index));
}

void TabbarView::SetMessageNumber(const std::optional<QString> &number, unsigned index)
{
    m_tabbar->setBadgeValue(number, index);
}
