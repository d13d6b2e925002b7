/*
 * Filters events at the application object and queues copies of the input ones, which the
 * destructor posts again once the filter is removed.
 */
#include "base/HeldInput.h"

#include <QCoreApplication>
#include <QThread>

HeldInput::HeldInput()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    app->installEventFilter(this);
    m_active = true;
}

HeldInput::~HeldInput()
{
    if (!m_active)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    for (Held &held : m_held) {
        if (held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
}

bool HeldInput::eventFilter(QObject *watched, QEvent *event)
{
    if (!event->isInputEvent())
        return false;
    // The caller keeps ownership of the event, so a clone is stored; postEvent() later takes that
    // clone over.
    m_held.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    return true;
}
