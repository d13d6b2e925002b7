/*
 * Keeps a page count and a current index in step by clamping both, then paints the centred row of
 * dots from them.
 */
#include "platform/PageControl.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr qreal kDot = 7;
constexpr qreal kSpacing = 9;
}

PageControl::PageControl(QWidget *parent)
    : QWidget(parent)
{
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = std::max(0, pages);
    // Going from 5 pages to 3 while on page 4 moves the current page to 2; with no pages it is 0.
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    update();
}

void PageControl::setCurrentPage(int page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    update();
}

void PageControl::paintEvent(QPaintEvent *)
{
    if (m_pages <= 0 || (m_hidesForSinglePage && m_pages == 1))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Three pages take 3 * 7 + 2 * 9 = 39, so a widget 100 wide starts its first dot at 30.5.
    const qreal total = m_pages * kDot + (m_pages - 1) * kSpacing;
    qreal x = (width() - total) / 2;
    const qreal y = (height() - kDot) / 2;
    for (int i = 0; i < m_pages; ++i) {
        painter.setBrush(i == m_current ? m_currentDot : m_dot);
        painter.drawEllipse(QRectF(x, y, kDot, kDot));
        x += kDot + kSpacing;
    }
}
