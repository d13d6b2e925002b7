#pragma once

#include "server-double/CampusServerDouble.h"
#include "support/MosquittoBroker.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

// The campus server's side of push, as the server keeps it: a record delivered to a
// user is published to the user's topic on the broker and kept until a receipt of that
// user names it; every check-in of the user ("msg") hands back all that is kept. A
// record published while no client of the user listens reaches nobody, so only a
// check-in brings it.
class PushMailbox : public QObject
{
public:
    PushMailbox(CampusServerDouble &server, MosquittoBroker &broker) : m_server(server), m_broker(broker)
    {
        connect(&server, &CampusServerDouble::requestReceived, this, [this](const CampusServerDouble::Request &r) {
            if (r.command != QLatin1String("receipt"))
                return;
            const QStringList ids = r.data.value(QStringLiteral("MSGS")).toStringList();
            QVariantList &kept = m_kept[userOf(r)];
            kept.erase(std::remove_if(kept.begin(), kept.end(),
                                      [&ids](const QVariant &record) {
                                          return ids.contains(record.toMap().value(QStringLiteral("id")).toString());
                                      }),
                       kept.end());
        });
        server.setHandler(QStringLiteral("checkIn"), [this](const CampusServerDouble::Request &r) {
            return CampusServerDouble::Reply::success(
                QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}, {QStringLiteral("msg"), m_kept.value(userOf(r))},
                            {QStringLiteral("keywordMaxVersion"), QStringLiteral("1")}});
        });
    }

    static QString topicOf(const QString &userId) { return (QStringLiteral("tzm_") + userId).left(20); }

    // Keeps the record for the user and publishes it; false when the broker did not take it.
    bool deliver(const QString &userId, const QVariantMap &record)
    {
        m_kept[userId].append(record);
        return m_broker.publish(topicOf(userId), m_server.pushPayload({record}));
    }
    // The records kept for the user: delivered and not acknowledged yet.
    int keptFor(const QString &userId) const { return int(m_kept.value(userId).size()); }

private:
    static QString userOf(const CampusServerDouble::Request &r)
    {
        return r.head.value(QStringLiteral("user_id")).toString();
    }

    CampusServerDouble &m_server;
    MosquittoBroker &m_broker;
    QHash<QString, QVariantList> m_kept;
};
