#include "base/NotificationCenter.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {
// A note held for an observer of another thread, while a Batch is open on this one.
struct HeldCall
{
    QPointer<QThread> thread;
    std::shared_ptr<std::atomic<bool>> live;
    NotificationCenter::Handler handler;
    Notification note;
};

struct HeldCalls
{
    int depth = 0;
    QList<HeldCall> calls;
};

thread_local HeldCalls t_held;

// Calls the held notes of one receiving thread there, in order, each only while its
// registration lasts.
void handOver(QThread *thread, QList<HeldCall> calls)
{
    if (!thread)
        return; // the thread went while the batch was open, and its observers with it
    // A carrier of the call's own, living in the receiving thread: the call does not
    // depend on any one observer staying alive.
    auto *carrier = new QObject;
    carrier->moveToThread(thread);
    QMetaObject::invokeMethod(
        carrier,
        [carrier, calls = std::move(calls)] {
            carrier->deleteLater();
            for (const HeldCall &call : calls) {
                if (call.live->load())
                    call.handler(call.note);
            }
        },
        Qt::QueuedConnection);
}
}

NotificationCenter::Batch::Batch()
{
    ++t_held.depth;
}

NotificationCenter::Batch::~Batch()
{
    if (--t_held.depth > 0 || t_held.calls.isEmpty())
        return;
    QList<HeldCall> calls = std::move(t_held.calls);
    t_held.calls.clear();
    // By receiving thread, in the order of their first note.
    while (!calls.isEmpty()) {
        QThread *thread = calls.first().thread;
        QList<HeldCall> forThread, rest;
        for (HeldCall &call : calls)
            (call.thread == thread ? forThread : rest).append(std::move(call));
        handOver(thread, std::move(forThread));
        calls = std::move(rest);
    }
}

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
            QThread *there = e.observer->thread();
            if (there == here) {
                direct.append(Direct{e.live, e.handler});
                continue;
            }
            if (t_held.depth > 0) {
                // Handed over at the end of the batch; the live flag keeps a removed
                // or deleted observer from being called.
                t_held.calls.append(HeldCall{there, e.live, e.handler, note});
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
