/*
 * Drives a pull-to-refresh header from the scroll view's vertical offset, which is negative while
 * the list is pulled down. Scrolling during a drag switches between the normal and pulling states,
 * letting go far enough enters loading, and the owner's finished call returns to normal. The
 * delegate is held as a plain pointer and may be absent; one that is set must outlive its use here
 * or be unset first.
 */
#include "platform/PullRefreshHeaderView.h"

#include "platform/ActivityIndicatorView.h"
#include "platform/ScrollView.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>

namespace {
const QColor kBackground(226, 231, 237);
const QColor kText(87, 108, 137);
}

PullRefreshHeaderView::PullRefreshHeaderView(const QRect &frame, ScrollView *scrollView)
    : QWidget(scrollView)
    , m_restingTop(frame.top())
    , m_statusLabel(new QLabel(this))
    , m_lastUpdatedLabel(new QLabel(this))
    , m_spinner(new ActivityIndicatorView(this))
{
    setGeometry(frame);
    const int w = frame.width();
    const int h = frame.height();
    QFont bold = font();
    bold.setPixelSize(13);
    bold.setBold(true);
    m_statusLabel->setFont(bold);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    // Placed from the bottom edge, the part next to the list, so a taller frame only adds empty
    // background above.
    m_statusLabel->setGeometry(0, h - 48, w, 20);
    QFont small = font();
    small.setPixelSize(12);
    m_lastUpdatedLabel->setFont(small);
    m_lastUpdatedLabel->setAlignment(Qt::AlignCenter);
    m_lastUpdatedLabel->setGeometry(0, h - 30, w, 20);
    for (QLabel *label : {m_statusLabel, m_lastUpdatedLabel})
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kText.name()));
    m_spinner->setGeometry(25, h - 38, 20, 20);
    setState(Normal);
    lower(); // under the rows where the two meet
    show();
}

QString PullRefreshHeaderView::textFor(State state)
{
    switch (state) {
    case Pulling:
        return QStringLiteral("松开后刷新");
    case Loading:
        return QStringLiteral("加载中...");
    case Normal:
        break;
    }
    return QStringLiteral("下拉获取历史消息");
}

QString PullRefreshHeaderView::statusText() const
{
    return m_statusLabel->text();
}

QString PullRefreshHeaderView::lastUpdatedText() const
{
    return m_lastUpdatedLabel->text();
}

void PullRefreshHeaderView::setState(State state)
{
    m_state = state;
    m_statusLabel->setText(textFor(state));
    if (state == Loading)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
}

void PullRefreshHeaderView::refreshLastUpdatedDate()
{
    if (!m_delegate)
        return;
    const QDateTime when = m_delegate->refreshHeaderDataSourceLastUpdated(this);
    m_lastUpdatedLabel->setText(QStringLiteral("最近更新: %1").arg(QLocale().toString(when, QLocale::ShortFormat)));
}

bool PullRefreshHeaderView::delegateIsLoading()
{
    return m_delegate && m_delegate->refreshHeaderDataSourceIsLoading(this);
}

void PullRefreshHeaderView::follow(ScrollView *scrollView)
{
    // The header moves against the offset: with a resting top of -60 and an offset of -40 its top
    // is at -20, which leaves 40 points in sight.
    move(0, m_restingTop - int(scrollView->contentOffset().y()));
}

void PullRefreshHeaderView::refreshScrollViewDidScroll(ScrollView *scrollView)
{
    if (!scrollView)
        return;
    follow(scrollView);
    const qreal y = scrollView->contentOffset().y();
    if (m_state == Loading) {
        // While loading, as much of the header as has been pulled into sight stays there.
        scrollView->setContentInsetTop(std::min(std::max<qreal>(-y, 0), kLoadingInset));
        return;
    }
    // Past this point only the finger changes the state; a list springing back by itself keeps its
    // text.
    if (!scrollView->isDragging())
        return;
    const bool loading = delegateIsLoading();
    // Both comparisons are strict, so an offset of exactly -65 changes neither state.
    if (m_state == Pulling && y > -kTriggerDistance && y < 0 && !loading)
        setState(Normal);
    else if (m_state == Normal && y < -kTriggerDistance && !loading)
        setState(Pulling);
}

void PullRefreshHeaderView::refreshScrollViewDidEndDragging(ScrollView *scrollView)
{
    if (!scrollView || delegateIsLoading())
        return;
    // The release is judged by the offset, not by the state shown, and here exactly -65 does
    // count.
    if (scrollView->contentOffset().y() <= -kTriggerDistance) {
        // The state is set before the delegate is told, so a delegate that finishes at once leaves
        // the header normal rather than loading.
        setState(Loading);
        scrollView->setContentInsetTop(kLoadingInset);
        if (m_delegate)
            m_delegate->refreshHeaderDidTriggerRefresh(this);
    }
}

void PullRefreshHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ScrollView *scrollView)
{
    // Loading must end before the inset is cleared: a scroll reported while still loading would
    // set the inset again.
    setState(Normal);
    refreshLastUpdatedDate();
    if (!scrollView)
        return;
    scrollView->setContentInsetTop(0);
    if (scrollView->contentOffset().y() < 0)
        scrollView->setContentOffset(QPointF(scrollView->contentOffset().x(), 0), true);
    follow(scrollView);
}

void PullRefreshHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}
