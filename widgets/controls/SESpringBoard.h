#pragma once

#include "widgets/controls/SEMenuItem.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class PageControl;
class ScrollView;
class SESpringBoard;

class SESpringBoardDelegate
{
public:
    virtual ~SESpringBoardDelegate() = default;
    virtual void springBoardMenuItemClicked(SESpringBoard *board, int tag, const QString &title)
    { Q_UNUSED(board) Q_UNUSED(tag) Q_UNUSED(title) }
    virtual void springBoardMenuItemRemoved(SESpringBoard *board, int tag, const QString &title)
    { Q_UNUSED(board) Q_UNUSED(tag) Q_UNUSED(title) }
    virtual void longPressMenuItem(SESpringBoard *board) { Q_UNUSED(board) }
};

// A paged grid of icon items that scrolls sideways page by page, with a page
// indicator under it when there is more than one page. An item's tag is its index.
class SESpringBoard : public QWidget, public MenuItemDelegate
{
    Q_OBJECT
public:
    // A grid to be filled with setItems and reloadViews (no gaps).
    explicit SESpringBoard(QWidget *parent = nullptr);
    SESpringBoard(const QRectF &frame, const QList<SEMenuItem *> &items, qreal horGap, qreal verGap,
                  QWidget *parent = nullptr);

    void addMenuItems(const QList<SEMenuItem *> &items);
    void setItems(const QList<SEMenuItem *> &items);
    QList<SEMenuItem *> items() const;
    void reloadViews();

    SEMenuItem *menuItemForTitle(const QString &title) const;
    SEMenuItem *menuItemForIndex(int index) const;
    static int countForLength(qreal length, qreal itemLength, qreal gapLength);
    QSizeF maxSizeInItems() const;

    void enableEditingMode() override;
    void disableEditingMode();
    void doneEditingButtonClicked() { disableEditingMode(); }
    bool isInEditingMode() const { return m_isInEditingMode; }

    // MenuItemDelegate
    void seMenuItemClicked(SEMenuItem *item) override;
    void longPressItem(SEMenuItem *item) override;
    void removeFromSpringboard(SEMenuItem *item) override;

    void scrollViewDidScroll();

    SESpringBoardDelegate *delegate() const { return m_delegate; }
    void setDelegate(SESpringBoardDelegate *delegate) { m_delegate = delegate; }
    ScrollView *itemsContainer() const { return m_itemsContainer; }
    PageControl *pageControl() const { return m_pageControl; }
    QList<int> itemCounts() const { return m_itemCounts; }
    // The text shown in place of the grid ("没有可显示的项", "项尺寸太大，无法容纳"), or empty.
    QString emptyText() const { return m_emptyText; }

private:
    void addLabelToScrollViewWithText(const QString &text);

    QList<QPointer<SEMenuItem>> m_items;
    qreal m_horGap = 0;
    qreal m_verGap = 0;
    ScrollView *m_itemsContainer = nullptr;
    PageControl *m_pageControl = nullptr;
    QList<int> m_itemCounts;
    bool m_isInEditingMode = false;
    SESpringBoardDelegate *m_delegate = nullptr;
    QString m_emptyText;
};
