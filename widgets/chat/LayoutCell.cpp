/*
 * Merges layout requests through one flag: the first request posts an event, and later ones find
 * the flag set. A direct call or a resize that lays out clears it, so the event still queued then
 * does nothing.
 */
#include "widgets/chat/LayoutCell.h"

#include <QCoreApplication>
#include <QEvent>

LayoutCell::LayoutCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
{
    setBackgroundColor(Qt::transparent);
}

void LayoutCell::setNeedsLayout()
{
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void LayoutCell::layoutIfNeeded()
{
    if (!m_needsLayout)
        return;
    // Cleared before the pass, so a request made inside layoutSubviews posts a new event.
    m_needsLayout = false;
    layoutSubviews();
}

bool LayoutCell::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        layoutIfNeeded();
        return true;
    }
    return TableViewCell::event(event);
}

void LayoutCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    if (!layoutFollowsSize())
        return;
    m_needsLayout = false;
    layoutSubviews();
}
