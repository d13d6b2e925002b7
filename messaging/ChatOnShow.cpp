/*
 * Folds the appeared flag, the session id and the state of window and application into one
 * boolean, and tells the store only when it flips. The setters, the window's events and the
 * application's signals all end in update(), so none of them decides alone. While the boolean is
 * true, m_mark holds what beginShowing() returned, and it goes back to endShowing() once.
 */
#include "messaging/ChatOnShow.h"

#include "data/TabRefresh.h"
#include "data/store/ChatSessions.h"
#include "platform/AppLifecycle.h"

#include <QEvent>
#include <QWidget>

ChatOnShow::ChatOnShow(QWidget *screen)
    : QObject(screen)
    , m_screen(screen)
{
    // The application's state (Qt's, as AppLifecycle follows it) may change apart from
    // the window's activation.
    AppLifecycle &life = AppLifecycle::instance();
    connect(&life, &AppLifecycle::didBecomeActive, this, &ChatOnShow::update);
    connect(&life, &AppLifecycle::willResignActive, this, &ChatOnShow::update);
    connect(&life, &AppLifecycle::didEnterBackground, this, &ChatOnShow::update);
}

ChatOnShow::~ChatOnShow()
{
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_onShow)
        ChatSessions::endShowing(m_mark);
}

void ChatOnShow::setSessionId(const QString &sessionId)
{
    // The mark belongs to the old session, so it ends before the id changes. With m_onShow false
    // again, update() begins a mark for the new id even when the chat never left the front.
    if (m_onShow)
        ChatSessions::endShowing(m_mark);
    m_onShow = false;
    m_sessionId = sessionId;
    update();
}

void ChatOnShow::setAppeared(bool appeared)
{
    m_appeared = appeared;
    // The window is the one the chat stands in now.
    QWidget *window = m_screen->window();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window && m_window != m_screen)
            m_window->installEventFilter(this);
    }
    update();
}

bool ChatOnShow::windowInFront() const
{
    // The window is null until setAppeared() first ran, so the answer is false before that.
    return m_window && m_window->isVisible() && !m_window->isMinimized() && m_window->isActiveWindow()
           && AppLifecycle::instance().isActive();
}

bool ChatOnShow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            update();
            break;
        default:
            break;
        }
    }
    // The events are only watched: the window still gets them.
    return QObject::eventFilter(watched, event);
}

void ChatOnShow::update()
{
    const bool onShow = m_appeared && !m_sessionId.isEmpty() && windowInFront();
    if (onShow == m_onShow)
        return;
    m_onShow = onShow;
    if (!onShow) {
        ChatSessions::endShowing(m_mark);
        return;
    }
    m_mark = ChatSessions::beginShowing(m_sessionId);
    // The tabs show the counts again when they are next shown.
    TabRefresh::setNeeded(true);
}
