/*
 * Lays tab items side by side in a container inside a scroll view and keeps at most one of them
 * selected. A tap is matched to an item by its geometry in the container and handed to selectItem,
 * which repaints the items, stores the selection and then reports it by signal and delegate. An
 * item's place in the list is repeated in its tag and its x position, so removals and title or
 * badge changes end in adjustTabItems, which renews both. Removed items are deleted by the bar,
 * since adding an item makes the container its parent.
 */
#include "widgets/controls/SYTabBar.h"

#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ViewTags.h"
#include "widgets/controls/SYTabBarItem.h"

SYTabBar::SYTabBar(const QList<SYTabBarItem *> &items, QWidget *parent)
    : ScrollView(parent)
    , m_items(items)
    , m_container(new QWidget(contentView()))
    , m_tap(new TapGestureRecognizer(this))
{
    // Null entries go first, because the loops here and in the other methods use the items without
    // a check.
    m_items.removeAll(nullptr);
    // A bar built from no items is an empty bar of no height.
    int tallest = m_items.isEmpty() ? 0 : m_items.first()->height();
    int x = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        SYTabBarItem *item = m_items[i];
        ViewTags::setTag(item, i);
        item->setParent(m_container);
        item->setGeometry(x, 0, item->width(), item->height());
        item->show();
        tallest = std::max(tallest, item->height());
        x += item->width();
        hookItem(item);
    }
    // The bar is as wide as the screen whatever its items add up to. Items of 100, 120 and 80
    // start at 0, 100 and 220 and give a content width of 300; a wider total than the screen
    // scrolls.
    setGeometry(0, 0, int(DeviceMetrics::screenSize().width()), tallest);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setContentSize(QSizeF(x, tallest));
    m_container->setGeometry(0, 0, x, tallest);
    // With the container and its items out of mouse handling, a press reaches the bar, where the
    // tap recognizer sits.
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_tap, &GestureRecognizer::recognized, this, [this]() {
        // The point is taken in the container's coordinates, the same ones geometry() of an item
        // uses. A tap past the last item matches nothing and leaves the selection alone.
        const QPoint point = m_tap->locationInView(m_container).toPoint();
        for (SYTabBarItem *item : std::as_const(m_items)) {
            if (item->geometry().contains(point)) {
                selectItem(item);
                return;
            }
        }
    });
}

SYTabBar::~SYTabBar()
{
    m_selectedItem = nullptr;
    m_selectedIndex = kNoSelection;
    m_delegate = nullptr;
}

void SYTabBar::hookItem(SYTabBarItem *item)
{
    // The callbacks are stored in the item, and a removed item keeps them until it is deleted, so
    // they hold a guarded pointer to the bar. They replace callbacks the item had before.
    QPointer<SYTabBar> self(this);
    auto relayout = [self](SYTabBarItem *) {
        if (self)
            self->adjustTabItems();
    };
    item->blockBadgeValueDidChange = relayout;
    item->blockTitleDidChange = relayout;
}

// Selection relies on unique tags: the items whose tag differs from the new one's are deselected,
// so two items with the same tag would both stay selected.
void SYTabBar::selectItem(SYTabBarItem *item)
{
    if (!item)
        return;
    item->setSelected(true);
    const int tag = ViewTags::tag(item);
    for (SYTabBarItem *other : std::as_const(m_items)) {
        if (ViewTags::tag(other) != tag)
            other->setSelected(false);
    }
    // The state is stored before anyone is told, so a listener that asks the bar for its selection
    // gets the new one.
    m_selectedIndex = unsigned(tag);
    m_selectedItem = item;
    emit itemSelected(item);
    if (m_delegate)
        m_delegate->tabBar(this, item);
}

// An index out of range is ignored. A negative number converted to unsigned becomes very large and
// falls out here too.
void SYTabBar::selectItemAtIndex(unsigned index)
{
    if (index < itemCount())
        selectItem(m_items[int(index)]);
}

// Deselects without the signal or the delegate call that selectItem makes.
void SYTabBar::unSelectItemAtIndex(unsigned index)
{
    if (index >= itemCount())
        return;
    SYTabBarItem *item = m_items[int(index)];
    item->setSelected(false);
    m_selectedIndex = kNoSelection;
    if (m_selectedItem == item)
        m_selectedItem = nullptr;
}

void SYTabBar::setTitle(const std::optional<QString> &title, unsigned index)
{
    if (index >= itemCount())
        return;
    m_items[int(index)]->setTitle(title);
    // For a null title the item skips its own change callback, so the relayout is asked for here
    // as well.
    adjustTabItems();
}

void SYTabBar::setBadgeValue(const std::optional<QString> &value, unsigned index)
{
    if (index >= itemCount())
        return;
    m_items[int(index)]->setBadgeValue(value);
    adjustTabItems();
}

void SYTabBar::addItem(SYTabBarItem *item)
{
    if (!item)
        return;
    if (!m_items.isEmpty())
        m_items.last()->setShowDividingLine(true);
    // QRect::right() is the last pixel inside the item, hence the 1: an item at 100 with width 80
    // ends at 179 and the next starts at 180.
    const int x = m_items.isEmpty() ? 0 : m_items.last()->geometry().right() + 1;
    // The size before the append is the index the item is about to get.
    ViewTags::setTag(item, m_items.size());
    item->setParent(m_container);
    item->setGeometry(x, 0, item->width(), item->height());
    item->show();
    m_items.append(item);
    item->setShowDividingLine(false);
    setContentSize(QSizeF(x + item->width(), height()));
    m_container->resize(contentSize().toSize());
}

void SYTabBar::addItems(const QList<SYTabBarItem *> &items)
{
    for (SYTabBarItem *item : items)
        addItem(item);
}

void SYTabBar::removeItemAtIndex(unsigned index)
{
    if (index >= itemCount())
        return;
    SYTabBarItem *item = m_items.takeAt(int(index));
    if (m_selectedItem == item)
        m_selectedItem = nullptr;
    // The item vanishes at once but is deleted from the event loop, so code further up the call
    // stack may still hold it.
    item->hide();
    item->setParent(nullptr);
    item->deleteLater();
    // Closes the gap and renumbers: with items 0 to 3, removing 1 turns 2 and 3 into 1 and 2.
    adjustTabItems();
}

void SYTabBar::removeAllItems()
{
    if (m_items.isEmpty())
        return;
    // The loop runs over a copy, so that m_items is already empty while its former items are being
    // taken apart.
    const auto items = m_items;
    m_items.clear();
    m_selectedItem = nullptr;
    for (SYTabBarItem *item : items) {
        item->hide();
        item->setParent(nullptr);
        item->deleteLater();
    }
    adjustTabItems();
}

void SYTabBar::updateItems(const QList<SYTabBarItem *> &items)
{
    // An empty list keeps the present items. The new list must not contain items already in the
    // bar, because removeAllItems schedules those for deletion.
    if (items.isEmpty())
        return;
    removeAllItems();
    addItems(items);
}

void SYTabBar::setShowDividingLine(bool show)
{
    m_showDividingLine = show;
    // The last item gets no line even when lines are on: of three items, 0 and 1 show one.
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setShowDividingLine(show && i < m_items.size() - 1);
}

void SYTabBar::adjustTabItems()
{
    int x = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        SYTabBarItem *item = m_items[i];
        ViewTags::setTag(item, i);
        // Widths are kept and positions follow from the running sum, so an item whose width
        // changed pushes those after it.
        item->setGeometry(x, 0, item->width(), item->height());
        x += item->width();
    }
    if (!m_items.isEmpty())
        m_items.last()->setShowDividingLine(false);
    setContentSize(QSizeF(x, height()));
    m_container->resize(std::max(x, 0), height());
}
