#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct Notification
{
    QString name;
    QVariant object;
};

// In-process named broadcasts. An observer is a (QObject, callable) pair: when it
// lives on the posting thread it is called at once, otherwise through a queued call
// on its own thread. An observer goes away with its QObject.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    void addObserver(QObject *observer, const QString &name, Handler handler);
    // Removes the observer's registrations for one name, or for every name when empty.
    void removeObserver(QObject *observer, const QString &name = QString());
    void post(const QString &name, const QVariant &object = QVariant());

private:
    struct Entry
    {
        QPointer<QObject> observer;
        QString name;
        Handler handler;
        std::shared_ptr<bool> alive;
    };

    NotificationCenter() = default;

    QMutex m_mutex;
    QList<Entry> m_entries;
};
