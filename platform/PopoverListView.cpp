/*
 * Spreads a widget over the whole host window with the table inside it, so a press beside the
 * table lands here and dismisses the list. dismiss also schedules deletion, so an instance serves
 * for one showing.
 */
#include "platform/PopoverListView.h"

#include "platform/TableView.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>

PopoverListView::PopoverListView(const QRect &frame)
    : QWidget(nullptr)
    , m_table(new TableView(this))
    , m_frame(frame)
{
    m_table->setGeometry(QRect(QPoint(0, 0), frame.size()));
    m_table->setStyleSheet(QStringLiteral("TableView { background: white; border-radius: 6px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(m_table);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_table->setGraphicsEffect(shadow);
}

void PopoverListView::show(QWidget *over)
{
    QWidget *host = over ? over->window() : nullptr;
    if (host) {
        setParent(host);
        setGeometry(host->rect());
        // With the view at (0, 50) in its window, a frame at (10, 20) puts the table at (10, 70).
        const QPoint origin = over->mapTo(host, m_frame.topLeft());
        m_table->setGeometry(QRect(origin, m_frame.size()));
    }
    m_table->reloadData();
    m_shown = true;
    QWidget::show();
    raise();
}

void PopoverListView::dismiss()
{
    // Lets dismissed() go out once, however often this is called; before show() it does nothing.
    if (!m_shown)
        return;
    m_shown = false;
    hide();
    emit dismissed();
    deleteLater();
}

void PopoverListView::mousePressEvent(QMouseEvent *event)
{
    if (!m_table->geometry().contains(event->position().toPoint()))
        dismiss();
}
