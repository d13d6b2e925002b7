/*
 * Places a label under a list's content and turns the list's drag signals into a small state
 * cycle. Scrolling under a drag switches between Normal and Pulling, and letting go while Pulling
 * enters Refreshing and runs the action. Scrolling is then ignored until endRefreshing() returns
 * the footer to Normal.
 */
#include "platform/LoadMoreFooter.h"

#include "platform/ScrollView.h"

#include <QLabel>

LoadMoreFooter::LoadMoreFooter(ScrollView *list)
    : QWidget(list->contentView())
    , m_list(list)
    , m_label(new QLabel(this))
{
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 13px;"));
    setState(Normal);
    connect(list, &ScrollView::contentSizeChanged, this, &LoadMoreFooter::place);
    connect(list, &ScrollView::didScroll, this, [this]() {
        if (m_state == Refreshing || !m_list || !m_list->isDragging())
            return;
        // How far the visible bottom is past the end of the content: a list 600 high, scrolled to
        // 450 over 1000 of content, gives 50 and so Pulling. Content shorter than the list counts
        // as the list's height, as in place().
        const qreal beyond = m_list->contentOffset().y() + m_list->height()
                             - std::max<qreal>(m_list->contentSize().height(), m_list->height());
        setState(beyond >= kHeight ? Pulling : Normal);
    });
    connect(list, &ScrollView::didEndDragging, this, [this]() {
        if (m_state == Pulling)
            beginRefreshing();
    });
    place();
    show();
}

void LoadMoreFooter::place()
{
    if (!m_list)
        return;
    setGeometry(0, int(std::max<qreal>(m_list->contentSize().height(), m_list->height())), m_list->width(), kHeight);
    m_label->setGeometry(rect());
}

QString LoadMoreFooter::text() const
{
    return m_label->text();
}

void LoadMoreFooter::setState(State state)
{
    m_state = state;
    switch (state) {
    case Normal: m_label->setText(QStringLiteral("上拉加载更多")); break;
    case Pulling: m_label->setText(QStringLiteral("松开即可加载更多")); break;
    case Refreshing: m_label->setText(QStringLiteral("正在加载...")); break;
    }
}

void LoadMoreFooter::beginRefreshing()
{
    if (m_state == Refreshing)
        return;
    setState(Refreshing);
    if (m_action)
        m_action();
}

void LoadMoreFooter::endRefreshing()
{
    setState(Normal);
    place();
}
