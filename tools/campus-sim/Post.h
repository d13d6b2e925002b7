#pragma once

#include "PushPublisher.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class CampusServerDouble;

// How the local campus server reaches a user: every record for the user is kept until
// the user's receipt names it (check-in hands back what is kept) and pushed at once
// through the broker on the user's topic.
class Post
{
public:
    Post(CampusServerDouble &server, const QString &pushHost, int pushPort);
    ~Post();

    // Starts the connection to the broker; `connected` runs on libmosquitto's thread
    // whenever the broker accepts it.
    bool start(std::function<void()> connected);

    // The push topic of a user: "tzm_" and the user id, at most 20 characters.
    static QString topicOf(const QString &userId);
    QString nextMessageId();
    // Keeps the record for the user until a receipt names it, and pushes it at once.
    void deliver(const QString &userId, const QVariantMap &record);
    // The records waiting for the user's receipt, oldest first.
    QList<QVariantMap> pending(const QString &userId) const { return m_pending.value(userId); }
    // The user's receipt: the records of those ids are handed back no more.
    void acknowledge(const QString &userId, const QStringList &ids);

    // A command record for a user: {"id", "update_time", "content"} of a "cmd" message.
    QVariantMap commandRecord(const QString &to, const QString &from, const QString &businessId,
                              const QVariant &detail, const QString &text);
    // Delivers a command record of the business to the user.
    void deliverCommand(const QString &userId, const QString &senderId, const QString &businessId,
                        const QString &text, const QString &detail);

private:
    QByteArray pushPayload(const QVariantMap &record) const;

    CampusServerDouble &m_server;
    std::unique_ptr<PushPublisher> m_push;
    QHash<QString, QList<QVariantMap>> m_pending;
    quint64 m_messageSeq = 0;
};
