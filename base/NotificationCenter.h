#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

struct Notification
{
    QString name;
    QVariant object;
};

// In-process named broadcasts. An observer is a (QObject, callable) pair: when it
// lives on the posting thread it is called at once, otherwise through an event in
// its own thread's queue, which Qt drops when the observer is deleted first. A
// registration ends with removeObserver or with its QObject; no call starts after
// that. Any thread may post, add and remove; the list of observers is guarded.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    void addObserver(QObject *observer, const QString &name, Handler handler);
    // Removes the observer's registrations for one name, or for every name when empty.
    void removeObserver(QObject *observer, const QString &name = QString());
    void post(const QString &name, const QVariant &object = QVariant());

    // While a Batch is open on a thread, what its posts send to observers of other
    // threads is held, and handed over when the outermost Batch of the thread ends:
    // one queued call for each receiving thread instead of one for each observer and
    // post, the notes in the order they were posted. Observers of the posting thread
    // are called at once, as without a Batch. Batches live on the stack.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };

private:
    struct Entry
    {
        QObject *observer; // only compared, and used under the lock while registered
        QString name;
        Handler handler;
        // Cleared when the registration ends; a call already queued checks it.
        std::shared_ptr<std::atomic<bool>> live;
    };

    NotificationCenter() = default;
    void forget(QObject *observer);

    QMutex m_mutex;
    QList<Entry> m_entries;
    QSet<QObject *> m_watched; // observers whose deletion the centre hears of
};
