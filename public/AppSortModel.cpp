/*
 * Keeps the apps' order, the drag state and the slot rectangles, with no widgets involved. Moves
 * and removals are built from swaps of neighbours, which carry each app and its key together while
 * the rectangles stay put. The number of rectangles is the number of shown apps, so dropping the
 * last one hides whatever app was moved there. A drag runs from beginDrag through dragMoved to
 * endDrag or cancelDrag, and the order changes only in endDrag.
 */
#include "public/AppSortModel.h"

namespace {
constexpr qreal kLeft = 15;
constexpr qreal kColumnStep = 75;
constexpr qreal kRowStep = 65;
constexpr qreal kFirstRowGap = 10;
constexpr qreal kSide = 56;
constexpr int kFirstSort = 1001;
const QString kOff = QStringLiteral("0");
} // namespace

QList<QRectF> AppSortModel::slotFrames(int count, qreal top)
{
    QList<QRectF> frames;
    frames.reserve(qMax(0, count));
    // Slot 5 is column 1 of row 1: x is 15 + 75 = 90, y is top + 10 + 65.
    for (int i = 0; i < count; ++i)
        frames.append(QRectF(kLeft + kColumnStep * (i % kColumns), top + kFirstRowGap + kRowStep * (i / kColumns),
                             kSide, kSide));
    return frames;
}

AppSortModel::AppSortModel(const QList<PublicAccount> &apps, qreal top)
    : m_apps(apps)
    , m_frames(slotFrames(int(apps.size()), top))
{
    for (int i = 0; i < apps.size(); ++i)
        m_keys.append(i);
}

bool AppSortModel::beginDrag(int slot)
{
    if (slot < 0 || slot >= shownCount())
        return false;
    m_dragging = true;
    m_tmptagold = slot;
    // The target starts at the item's own slot: a drop that never reached another
    // slot puts it back, and no target is left over from an earlier drag.
    m_tmptag = slot;
    return true;
}

int AppSortModel::dragMoved(const QPointF &centre)
{
    if (!m_dragging)
        return -1;
    const int slot = slotAt(centre);
    if (slot >= 0)
        m_tmptag = slot;
    return slot;
}

int AppSortModel::endDrag()
{
    if (!m_dragging)
        return -1;
    m_dragging = false;
    const int t = m_tmptagold;
    const int target = m_tmptag;
    if (target < 0 || target >= shownCount() || target == t)
        return t;
    // Dragging slot 3 to slot 1 swaps 2 and then 1: A B C D becomes A B D C, then A D B C.
    if (t > target) {
        for (int j = t - 1; j >= target; --j)
            swap(j);
    } else {
        for (int j = t; j < target; ++j)
            swap(j);
    }
    return target;
}

void AppSortModel::cancelDrag()
{
    m_dragging = false;
    m_tmptag = m_tmptagold;
}

int AppSortModel::slotAt(const QPointF &point) const
{
    for (int i = 0; i < m_frames.size(); ++i) {
        if (m_frames.at(i).contains(point))
            return i;
    }
    return -1;
}

bool AppSortModel::removeAt(int slot)
{
    const int last = shownCount() - 1;
    // A removal in the middle of a drag would move the dragged item's slot under it.
    if (m_dragging || slot < 0 || slot > last)
        return false;
    // Removing slot 0 of A B C gives B A C, then B C A; A now stands in the slot about to go.
    for (int j = slot; j < last; ++j)
        swap(j);
    m_frames.removeLast();
    PublicAccount &removed = m_apps[last];
    removed.setIsHome(kOff);
    removed.setUserSort(kOff);
    return true;
}

QVariantList AppSortModel::payload()
{
    QVariantList apps;
    apps.reserve(m_apps.size());
    for (int i = 0; i < m_apps.size(); ++i) {
        PublicAccount &app = m_apps[i];
        // The number follows the position in the whole list: a home app third in line gets 1003.
        app.setUserSort(app.isHomeApp() ? QString::number(i + kFirstSort) : kOff);
        apps.append(QVariantMap{{QStringLiteral("appId"), app.appId().value_or(QString())},
                                {QStringLiteral("sort"), app.userSort().value_or(QString())},
                                {QStringLiteral("isHome"), app.isHome().value_or(QString())}});
    }
    return apps;
}

// Both lists must be swapped together, or a key would name the wrong app.
void AppSortModel::swap(int j)
{
    m_apps.swapItemsAt(j, j + 1);
    m_keys.swapItemsAt(j, j + 1);
}
