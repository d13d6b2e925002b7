/*
 * Turns the mouse events of one widget into touch signals through an event filter that consumes
 * nothing. A left press opens a session, moves compare the pointer with the widget's rectangle,
 * and a release or a cancelling event closes it. Outside a session, moves, releases and cancels do
 * nothing. The tracker is a child of its widget and is also stored in a property there, which is
 * how of() finds it again.
 */
#include "platform/ControlEvents.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QTouchEvent>

namespace {
constexpr const char *kTrackerProperty = "xyControlEvents";
}

ControlEvents::ControlEvents(QWidget *control)
    : QObject(control)
    , m_control(control)
{
    control->installEventFilter(this);
    control->setProperty(kTrackerProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

ControlEvents *ControlEvents::of(QWidget *control)
{
    if (!control)
        return nullptr;
    // An unset property yields a null pointer, the cast fails, and a new tracker is made.
    if (auto *tracker = qobject_cast<ControlEvents *>(control->property(kTrackerProperty).value<QObject *>()))
        return tracker;
    return new ControlEvents(control);
}

bool ControlEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            press(mouse->position());
        break;
    }
    case QEvent::MouseMove:
        move(static_cast<QMouseEvent *>(event)->position());
        break;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            release(mouse->position());
        break;
    }
    // Several of these can arrive for one lost touch; the first ends the session and the rest find
    // none.
    case QEvent::TouchCancel:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        cancel();
        break;
    case QEvent::FocusOut: {
        // Focus moving inside the window (a tab press) does not end a touch; the
        // window losing it does.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            cancel();
        break;
    }
    default:
        break;
    }
    return false;
}

void ControlEvents::press(const QPointF &local)
{
    if (m_tracking)
        return;
    m_tracking = true;
    // toPoint() rounds, and a widget 100 wide contains x from 0 to 99, so 99.4 counts as inside
    // and 99.5 as outside.
    m_inside = m_control->rect().contains(local.toPoint());
    emit touchDown();
}

void ControlEvents::move(const QPointF &local)
{
    if (!m_tracking)
        return;
    const bool inside = m_control->rect().contains(local.toPoint());
    if (inside && !m_inside)
        emit touchDragEnter();
    else if (!inside && m_inside)
        emit touchDragExit();
    m_inside = inside;
    // Every move inside is also a drag inside, as the phone reports it.
    if (inside)
        emit touchDragInside();
}

void ControlEvents::release(const QPointF &local)
{
    if (!m_tracking)
        return;
    // The session is closed before the signal goes out, so a slot that hides the control does not
    // cause a touchCancel as well.
    m_tracking = false;
    m_inside = m_control->rect().contains(local.toPoint());
    if (m_inside)
        emit touchUpInside();
    else
        emit touchUpOutside();
}

void ControlEvents::cancel()
{
    if (!m_tracking)
        return;
    m_tracking = false;
    m_inside = false;
    emit touchCancel();
}
