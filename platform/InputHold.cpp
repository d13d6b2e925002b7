#include "platform/InputHold.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {
bool isKeyEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool isPointerEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}
}

InputHold::InputHold(QWidget *over, Kinds kinds, QObject *parent)
    : QObject(parent)
    , m_over(over)
    , m_kinds(kinds)
{
    // One filter on the application sees an event before the control it is sent to.
    if (qApp)
        qApp->installEventFilter(this);
}

InputHold::~InputHold()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool InputHold::covers(const QObject *target) const
{
    if (!m_over || !target || !target->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(target);
    // isAncestorOf stops at a window of its own, so a dialog over the view stays usable.
    return widget == m_over || m_over->isAncestorOf(widget);
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool key = (m_kinds & Keys) && isKeyEvent(type);
    const bool pointer = (m_kinds & Pointer) && isPointerEvent(type);
    if ((key || pointer) && covers(watched)) {
        // An accepted override tells the shortcut map that the focused control takes the
        // key, which then goes no further than here.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
