/*
 * Arranges menu items in a centred grid over sideways-scrolling pages, with page dots when there
 * is more than one. reloadViews does the whole layout: it detaches the items, discards the old
 * container and places everything afresh, so adding items, leaving editing and removing an item
 * all end there. Each placed item gets its position as a tag and this board as its delegate. Taps,
 * long presses and removals therefore come back here and are passed on to the board's own delegate
 * with that tag and the title.
 */
#include "widgets/controls/SESpringBoard.h"

#include "platform/DeviceMetrics.h"
#include "platform/PageControl.h"
#include "platform/PlainLabel.h"
#include "platform/ScrollView.h"
#include "platform/ViewTags.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>

SESpringBoard::SESpringBoard(QWidget *parent)
    : QWidget(parent)
{
}

SESpringBoard::SESpringBoard(const QRectF &frame, const QList<SEMenuItem *> &items, qreal horGap, qreal verGap,
                             QWidget *parent)
    : QWidget(parent)
    , m_horGap(horGap)
    , m_verGap(verGap)
{
    QRectF f = frame;
    // A frame without area takes the screen's size but keeps its origin.
    if (f.width() <= 0 || f.height() <= 0)
        f.setSize(DeviceMetrics::screenSize());
    setGeometry(f.toRect());
    addMenuItems(items);
}

QList<SEMenuItem *> SESpringBoard::items() const
{
    // Entries that have become null are left out, so positions and tags count live items only.
    QList<SEMenuItem *> list;
    for (const auto &item : m_items) {
        if (item)
            list.append(item);
    }
    return list;
}

void SESpringBoard::addMenuItems(const QList<SEMenuItem *> &items)
{
    for (SEMenuItem *item : items) {
        if (item)
            m_items.append(item);
    }
    reloadViews();
}

// Unlike addMenuItems this does not lay anything out; the old grid stays until reloadViews runs.
void SESpringBoard::setItems(const QList<SEMenuItem *> &items)
{
    m_items.clear();
    for (SEMenuItem *item : items) {
        if (item)
            m_items.append(item);
    }
}

int SESpringBoard::countForLength(qreal length, qreal itemLength, qreal gapLength)
{
    // Items without size never fill a row: none fits rather than endless counting.
    if (itemLength + gapLength <= 0)
        return 0;
    int n = 0;
    // A gap is counted on both outer sides as well. For length 310, items of 100 and gap 10, two
    // need 2 * 110 + 10 = 230 and three need 340, so the answer is 2.
    while ((n + 1) * (itemLength + gapLength) + gapLength <= length)
        ++n;
    return n;
}

QSizeF SESpringBoard::maxSizeInItems() const
{
    const auto list = items();
    if (list.isEmpty())
        return QSizeF(100, 100);
    // Cells are square with the longest side found: items of 60 by 80 and 70 by 50 give cells of
    // 80.
    int side = 0;
    for (SEMenuItem *item : list)
        side = std::max({side, item->width(), item->height()});
    return QSizeF(side, side);
}

void SESpringBoard::addLabelToScrollViewWithText(const QString &text)
{
    m_emptyText = text;
    auto *label = new PlainLabel(text, m_itemsContainer->contentView());
    label->setGeometry(0, 0, m_itemsContainer->width(), m_itemsContainer->height());
    label->setAlignment(Qt::AlignCenter);
    label->show();
    m_itemsContainer->setContentSize(m_itemsContainer->size());
    // This container is replaced on the next reloadViews, so scrolling needs no switching back on.
    m_itemsContainer->setScrollEnabled(false);
    m_itemsContainer->setShowsHorizontalScrollIndicator(false);
    m_itemsContainer->setShowsVerticalScrollIndicator(false);
}

void SESpringBoard::reloadViews()
{
    const qreal W = width();
    const qreal H = height();
    // Read before the page control is dropped, so that a rebuild stays on the page being viewed.
    int page = m_pageControl ? m_pageControl->currentPage() : 0;
    const auto list = items();
    for (SEMenuItem *item : list)
        item->setParent(nullptr); // kept: the items outlive the layout that holds them
    // A tap reaches this point through seMenuItemClicked while its events are still being handled,
    // hence the deferred deletion. The items were detached first because the old container would
    // take its children with it.
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !qobject_cast<SEMenuItem *>(w)) {
            w->hide();
            w->deleteLater();
        }
    }
    // While this is null scrollViewDidScroll does nothing, so scrolling caused by the rebuild
    // cannot touch the old control.
    m_pageControl = nullptr;
    m_emptyText.clear();
    m_itemCounts.clear();

    m_itemsContainer = new ScrollView(this);
    // On a board of 320 by 460 this is 310 by 400, starting 5 from the left.
    m_itemsContainer->setGeometry(QRectF(5 * W / 320, 0, 310 * W / 320, 400 * H / 460).toRect());
    m_itemsContainer->setPagingEnabled(true);
    m_itemsContainer->setShowsHorizontalScrollIndicator(false);
    connect(m_itemsContainer, &ScrollView::didScroll, this, &SESpringBoard::scrollViewDidScroll);
    m_itemsContainer->show();
    const qreal Wc = m_itemsContainer->width();
    const qreal Hc = m_itemsContainer->height();

    if (list.isEmpty()) {
        addLabelToScrollViewWithText(QStringLiteral("没有可显示的项"));
        return;
    }
    const qreal m = maxSizeInItems().width();
    const int perRow = countForLength(Wc, m, m_horGap);
    const int perColumn = countForLength(Hc, m, m_verGap);
    if (perRow < 1 || perColumn < 1) {
        for (SEMenuItem *item : list) {
            // Gives the detached items a parent again, so they do not remain hidden top-level
            // windows without an owner.
            item->setParent(this);
            item->hide();
        }
        addLabelToScrollViewWithText(QStringLiteral("项尺寸太大，无法容纳"));
        return;
    }
    const int perPage = perRow * perColumn;
    // Subtracting one keeps a full last page from adding an empty one. With 12 per page, 24 items
    // give pages 0 and 1, and 25 give pages 0 to 2.
    const int lastPage = (list.size() - 1) / perPage;
    const int pages = lastPage + 1;
    // The page viewed before may be gone after a removal.
    page = std::clamp(page, 0, lastPage);
    // Centres the block of cells: 310 wide with two cells of 100 and a gap of 10 leaves 50 on each
    // side.
    const qreal xOff = (Wc - m * perRow - m_horGap * (perRow - 1)) / 2;
    const qreal yOff = (Hc - m * perColumn - m_verGap * (perColumn - 1)) / 2;
    for (int i = 0; i < list.size(); ++i) {
        SEMenuItem *item = list[i];
        // With 3 per row and 12 per page, item 17 is on page 1 with remainder 5, which is row 1,
        // column 2.
        const int p = i / perPage;
        const int r = i % perPage;
        const int row = r / perRow;
        const int col = r % perRow;
        ViewTags::setTag(item, i);
        // Has to come before enableEditing below, which reports to the delegate.
        item->setDelegate(this);
        const QPointF centre(p * Wc + xOff + col * (m + m_horGap) + m / 2, yOff + row * (m + m_verGap) + m / 2);
        // Smaller items keep their own size and sit in the middle of the square cell.
        QRectF frame(QPointF(0, 0), QSizeF(item->size()));
        frame.moveCenter(centre);
        item->setParent(m_itemsContainer->contentView());
        item->setGeometry(frame.toRect());
        if (m_isInEditingMode)
            item->enableEditing();
        else
            item->disableEditing();
        // Changing the parent hid the item, so it must be shown again.
        item->show();
    }
    m_itemsContainer->setContentSize(QSizeF(pages * Wc, Hc));
    m_itemsContainer->setContentOffset(QPointF(page * Wc, 0));
    for (int p = 0; p < pages; ++p)
        m_itemCounts.append(p < lastPage ? perPage : list.size() - lastPage * perPage);
    if (pages > 1) {
        m_pageControl = new PageControl(this);
        // bottom() is one less than the top plus the height, hence the 1 before the margin of 10.
        m_pageControl->setGeometry(0, m_itemsContainer->geometry().bottom() + 1 + 10, 320, 10);
        m_pageControl->setNumberOfPages(pages);
        m_pageControl->setCurrentPage(page);
        m_pageControl->setPageIndicatorTintColor(Qt::gray);
        m_pageControl->setCurrentPageIndicatorTintColor(Qt::blue);
        m_pageControl->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pageControl->show();
    }
}

void SESpringBoard::scrollViewDidScroll()
{
    if (!m_pageControl || !m_itemsContainer)
        return;
    const qreal Wc = m_itemsContainer->width();
    if (Wc <= 0)
        return;
    // The page changes at the halfway point: at width 310, offset 150 is still page 0 and offset
    // 160 is page 1.
    m_pageControl->setCurrentPage(int(std::floor((m_itemsContainer->contentOffset().x() - Wc / 2) / Wc) + 1));
}

SEMenuItem *SESpringBoard::menuItemForTitle(const QString &title) const
{
    // With duplicate titles the first item in order wins.
    for (SEMenuItem *item : items()) {
        if (item->titleText() == title)
            return item;
    }
    return nullptr;
}

SEMenuItem *SESpringBoard::menuItemForIndex(int index) const
{
    const auto list = items();
    return index >= 0 && index < list.size() ? list[index] : nullptr;
}

void SESpringBoard::seMenuItemClicked(SEMenuItem *item)
{
    if (m_isInEditingMode)
        return;
    // Taken before the layout below, which numbers the tags afresh.
    const int tag = ViewTags::tag(item);
    const QString title = item->titleText();
    // Leaving editing lays the grid out again; the tap is reported afterwards.
    disableEditingMode();
    if (m_delegate)
        m_delegate->springBoardMenuItemClicked(this, tag, title);
}

void SESpringBoard::longPressItem(SEMenuItem *)
{
    // Editing does not start here; that is left to the delegate, which can call enableEditingMode.
    if (m_delegate)
        m_delegate->longPressMenuItem(this);
}

void SESpringBoard::enableEditingMode()
{
    m_isInEditingMode = true;
    // Each item switched on calls this method again. Items already editing return at once, so the
    // nesting ends when all of them are on.
    for (SEMenuItem *item : items())
        item->enableEditing();
}

void SESpringBoard::disableEditingMode()
{
    for (SEMenuItem *item : items())
        item->disableEditing();
    // Must be cleared before reloadViews, which would otherwise switch the items back to editing.
    m_isInEditingMode = false;
    reloadViews();
}

void SESpringBoard::removeFromSpringboard(SEMenuItem *item)
{
    const int index = m_items.indexOf(item);
    // Also covers an item that was already taken off the list.
    if (index < 0)
        return;
    const int tag = ViewTags::tag(item);
    const QString title = item->titleText();
    item->hide();
    m_items.removeAt(index);
    // The call comes from the item's own remove button, so the item has to outlive this click.
    item->deleteLater();
    // The grid closes the gap once the removed icon has gone.
    QPointer<SESpringBoard> self(this);
    QTimer::singleShot(210, this, [self]() { if (self) self->reloadViews(); });
    // The delegate is told before the timed layout, so the other tags still have their old
    // numbers: removing 2 of 0 to 4 leaves 0, 1, 3 and 4 until reloadViews makes them 0 to 3.
    if (m_delegate)
        m_delegate->springBoardMenuItemRemoved(this, tag, title);
}
