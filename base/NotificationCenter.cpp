#include "base/NotificationCenter.h"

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
    bool watch = false;
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append(Entry{observer, name, std::move(handler), std::make_shared<std::atomic<bool>>(true)});
        if (!m_watched.contains(observer)) {
            m_watched.insert(observer);
            watch = true;
        }
    }
    if (watch) {
        // Direct, in the dying object's own thread, before its QObject part is gone:
        // a post running elsewhere holds the lock while it queues, so once this has
        // run nothing reaches the object any more.
        QObject::connect(observer, &QObject::destroyed, [this, observer] { forget(observer); });
    }
}

void NotificationCenter::forget(QObject *observer)
{
    removeObserver(observer);
    QMutexLocker lock(&m_mutex);
    m_watched.remove(observer);
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->observer == observer && (name.isEmpty() || it->name == name)) {
            it->live->store(false);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    struct Direct
    {
        std::shared_ptr<std::atomic<bool>> live;
        Handler handler;
    };
    const Notification note{name, object};
    QList<Direct> direct;
    {
        QMutexLocker lock(&m_mutex);
        QThread *here = QThread::currentThread();
        for (const Entry &e : std::as_const(m_entries)) {
            if (e.name != name)
                continue;
            if (e.observer->thread() == here) {
                direct.append(Direct{e.live, e.handler});
                continue;
            }
            // Queued while the lock is held: the observer cannot finish dying meanwhile
            // (its removal waits for the lock), and Qt deletes the event with it.
            QMetaObject::invokeMethod(
                e.observer,
                [live = e.live, handler = e.handler, note] {
                    if (live->load())
                        handler(note);
                },
                Qt::QueuedConnection);
        }
    }
    // Called outside the lock, so that a handler may post, add and remove; one that
    // removes or deletes a later observer keeps it from being called.
    for (const Direct &d : std::as_const(direct)) {
        if (d.live->load())
            d.handler(note);
    }
}
