#pragma once

#include "data/store/PublicAccount.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariantList>

// The order of the home-app order screen, without its widgets: the apps in slot
// order, the fixed slot rectangles, the drag's target, moves, removals and the list
// sent with "setHomeApps". Position i of the shown part is slot i; a removed app
// goes behind the shown ones, the latest removed first.
class AppSortModel
{
public:
    static constexpr int kColumns = 4;

    // The slots of `count` icons, four to a row, the first row 10 points below `top`.
    static QList<QRectF> slotFrames(int count, qreal top);

    AppSortModel() = default;
    // One slot per app, laid out below `top`.
    AppSortModel(const QList<PublicAccount> &apps, qreal top);

    const QList<PublicAccount> &APPList() const { return m_apps; }
    const QList<QRectF> &frames() const { return m_frames; }
    int shownCount() const { return int(m_frames.size()); }
    // Which app stands in each shown slot: its position in the list first handed over.
    QList<int> items() const { return m_keys.mid(0, shownCount()); }

    int tmptag() const { return m_tmptag; }
    int tmptagold() const { return m_tmptagold; }
    bool isDragging() const { return m_dragging; }

    // A drag begins on the item in the slot; its own slot is the first target.
    bool beginDrag(int slot);
    // The dragged item's centre is now at `centre`: the slot holding it becomes the
    // target. Returns that slot, or -1 when the centre is in no slot (in a gap or
    // outside the grid), where the target stays the last slot that held it.
    int dragMoved(const QPointF &centre);
    // The drop: the item takes the target slot and the items between move one slot
    // towards its old one. Returns the slot the item ends in.
    int endDrag();
    // The system took the drag away: nothing moves.
    void cancelDrag();

    // The first slot whose rectangle holds the point, or -1.
    int slotAt(const QPointF &point) const;
    // Takes the app in the slot off the home page: the items after it move one slot
    // forward and the last slot goes. False for a slot that is not shown.
    bool removeAt(int slot);

    // Numbers the home apps ("1001" and on by position, "0" for the others) and gives
    // the "apps" of "setHomeApps": {"appId", "sort", "isHome"} in list order.
    QVariantList payload();

private:
    void swap(int j);

    QList<PublicAccount> m_apps;
    QList<int> m_keys; // beside m_apps
    QList<QRectF> m_frames;
    int m_tmptag = -1;
    int m_tmptagold = -1;
    bool m_dragging = false;
};
