/*
 * Builds the nested maps that stand for server messages, and records what the notification centre
 * broadcasts. The builders for a chat text and for a system command both fill a content map and
 * hand it to one shared wrapper, which sets it beside the id and the update time. The recorder
 * subscribes on construction and keeps the posted objects for a test to compare.
 */
#pragma once

#include "base/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Message records in the form the server pushes and check-in brings.
namespace PushRecords {
inline QVariantMap record(const QString &id, const QVariantMap &content,
                          const QString &updateTime = QStringLiteral("20240301101500000"))
{
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("update_time"), updateTime},
                       {QStringLiteral("content"), content}};
}

inline QVariantMap text(const QString &id, const QString &senderId, const QString &receiverId,
                        const QString &text = QStringLiteral("你好"))
{
    return record(id, QVariantMap{{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                  {QStringLiteral("mediaType"), QStringLiteral("text")},
                                  {QStringLiteral("senderId"), senderId},
                                  {QStringLiteral("receiverId"), receiverId},
                                  {QStringLiteral("text"), text},
                                  {QStringLiteral("sendTime"), QStringLiteral("20240301101500000")}});
}

inline QVariantMap command(const QString &id, const QString &businessId, const QString &receiverId,
                           const QVariant &detail = QVariant())
{
    QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                        {QStringLiteral("mediaType"), QStringLiteral("text")},
                        {QStringLiteral("senderId"), QStringLiteral("system")},
                        {QStringLiteral("receiverId"), receiverId},
                        {QStringLiteral("businessId"), businessId},
                        {QStringLiteral("text"), businessId},
                        {QStringLiteral("sendTime"), QStringLiteral("20240301101500000")}};
    // An invalid detail leaves the key out altogether, so a reader meets a missing key and not an
    // empty value.
    if (detail.isValid())
        content.insert(QStringLiteral("detail"), detail);
    return record(id, content);
}
}

// Keeps every broadcast of one name that reaches this (main) thread, in order.
class BroadcastRecorder : public QObject
{
public:
    explicit BroadcastRecorder(const QString &name)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &n) {
            objects.append(n.object);
            // Runs after the append, so a callback that reads objects already finds the current
            // one at the end.
            if (onPost)
                onPost(n.object);
        });
    }
    QList<QVariant> objects;
    std::function<void(const QVariant &)> onPost;

    // One entry per broadcast, in step with objects: where the object is no map or lacks the key,
    // an empty string keeps the place.
    QStringList values(const QString &key) const
    {
        QStringList out;
        for (const QVariant &o : objects)
            out.append(o.toMap().value(key).toString());
        return out;
    }
};
