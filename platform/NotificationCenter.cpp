/*
 * Delivers named notifications to handlers on their observer's thread: called directly when post()
 * runs there, queued to that thread otherwise. The mutex guards the entry list; post() copies the
 * matching entries and calls handlers after releasing it, so a handler may add or remove observers
 * or post again.
 */
#include "platform/NotificationCenter.h"

#include <QMetaObject>
#include <QThread>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, Handler handler)
{
    if (!observer || !handler)
        return;
    // One destroyed() connection serves all entries of an observer, whatever their names.
    bool firstForObserver = true;
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : std::as_const(m_entries))
            if (e.observer == observer)
                firstForObserver = false;
        // Copies held by a running post() or a queued call share this flag, so clearing it on
        // removal reaches them too.
        m_entries.append(Entry{observer, name, std::move(handler), std::make_shared<bool>(true)});
    }
    if (firstForObserver) {
        // Direct: destroyed() is emitted by the dying object's own thread.
        QObject::connect(observer, &QObject::destroyed, [this, observer] { removeObserver(observer); });
    }
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // When destroyed() is emitted, guarded pointers to the observer already read null, so its
        // entries are matched by isNull().
        const bool sameObserver = it->observer == observer || it->observer.isNull();
        if (sameObserver && (name.isEmpty() || it->name == name || it->observer.isNull())) {
            *it->alive = false;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    QList<Entry> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : std::as_const(m_entries))
            if (e.name == name && !e.observer.isNull())
                targets.append(e);
    }
    const Notification note{name, object};
    for (const Entry &e : std::as_const(targets)) {
        QObject *observer = e.observer.data();
        if (!observer || !*e.alive)
            continue;
        if (observer->thread() == QThread::currentThread()) {
            e.handler(note);
        } else {
            auto alive = e.alive;
            auto handler = e.handler;
            QMetaObject::invokeMethod(
                observer, [alive, handler, note] {
                    // Checked again on arrival, as the observer may have been removed while the
                    // call was queued.
                    if (*alive)
                        handler(note);
                },
                Qt::QueuedConnection);
        }
    }
}
