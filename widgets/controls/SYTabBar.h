#pragma once

#include "platform/ScrollView.h"
#include "widgets/controls/SYTabBarItem.h"

#include <QList>
#include <QPointer>

#include <optional>

class SYTabBar;
class SYTabBarItem;
class TapGestureRecognizer;

class SYTabBarDelegate
{
public:
    virtual ~SYTabBarDelegate() = default;
    // Told of every selection, also of the selected item again.
    virtual void tabBar(SYTabBar *bar, SYTabBarItem *item) { Q_UNUSED(bar) Q_UNUSED(item) }
};

// A horizontally scrollable row of tab items with single selection by tap or index.
// An item's tag (ViewTags) is always its position. Nothing selected is index 19881.
class SYTabBar : public ScrollView
{
    Q_OBJECT
public:
    static constexpr unsigned kNoSelection = 19881;

    explicit SYTabBar(const QList<SYTabBarItem *> &items, QWidget *parent = nullptr);
    ~SYTabBar() override;

    void selectItem(SYTabBarItem *item);
    void selectItemAtIndex(unsigned index);
    void unSelectItemAtIndex(unsigned index);
    unsigned selectedIndex() const { return m_selectedIndex; }
    SYTabBarItem *selectedItem() const { return m_selectedItem; }
    unsigned itemCount() const { return unsigned(m_items.size()); }
    QList<SYTabBarItem *> items() const { return m_items; }
    SYTabBarItem *itemAtIndex(unsigned index) const { return index < itemCount() ? m_items[int(index)] : nullptr; }

    void setTitle(const std::optional<QString> &title, unsigned index);
    void setBadgeValue(const std::optional<QString> &value, unsigned index);

    void addItem(SYTabBarItem *item);
    void addItems(const QList<SYTabBarItem *> &items);
    void removeItemAtIndex(unsigned index);
    void removeAllItems();
    void updateItems(const QList<SYTabBarItem *> &items);

    bool showDividingLine() const { return m_showDividingLine; }
    void setShowDividingLine(bool show);
    void setTabBarDelegate(SYTabBarDelegate *delegate) { m_delegate = delegate; }
    SYTabBarDelegate *tabBarDelegate() const { return m_delegate; }

    QWidget *container() const { return m_container; }
    // Lays the items out side by side again, tags them by position, hides the last line.
    void adjustTabItems();

signals:
    void itemSelected(SYTabBarItem *item);

private:
    void hookItem(SYTabBarItem *item);

    QList<SYTabBarItem *> m_items;
    QWidget *m_container;
    TapGestureRecognizer *m_tap;
    unsigned m_selectedIndex = kNoSelection;
    QPointer<SYTabBarItem> m_selectedItem;
    bool m_showDividingLine = false;
    SYTabBarDelegate *m_delegate = nullptr;
};
