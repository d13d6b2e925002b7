/*
 * Carries records to users: commandRecord builds one for a command, while chat messages arrive
 * ready-made, and deliver stores either kind under the user and publishes it in an encoded
 * envelope. acknowledge takes stored records out again by id, so a record's "id" must be the one
 * the user's device reports back.
 */
#include "Post.h"

#include "SimSupport.h"
#include "server-double/CampusServerDouble.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

using SimText::str;

// The process id keeps the client names of two simulators apart; an MQTT broker drops the older
// connection when a name is used twice.
Post::Post(CampusServerDouble &server, const QString &pushHost, int pushPort)
    : m_server(server)
    , m_push(std::make_unique<PushPublisher>(pushHost, pushPort,
                                             QStringLiteral("campus-sim-%1").arg(QCoreApplication::applicationPid())))
{
}

Post::~Post() = default;

bool Post::start(std::function<void()> connected)
{
    // Set before the start, so that the first connection is not missed.
    m_push->setOnConnected(std::move(connected));
    return m_push->start();
}

QString Post::topicOf(const QString &userId)
{
    // The prefix takes 4 characters, which leaves 16 for the user id.
    return QStringLiteral("tzm_%1").arg(userId).left(20);
}

QString Post::nextMessageId()
{
    // The counter separates ids made within one millisecond; the time separates runs, since the
    // counter starts over with each.
    return QStringLiteral("sim_%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++m_messageSeq);
}

void Post::deliver(const QString &userId, const QVariantMap &record)
{
    // Stored whatever becomes of the push, so a user who is not connected can still fetch it
    // later.
    m_pending[userId].append(record);
    m_push->publish(topicOf(userId), pushPayload(record));
}

void Post::acknowledge(const QString &userId, const QStringList &ids)
{
    QList<QVariantMap> &waiting = m_pending[userId];
    // The remaining records keep their order, and unknown ids change nothing.
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&ids](const QVariantMap &record) { return ids.contains(str(record, "id")); }),
                  waiting.end());
}

QVariantMap Post::commandRecord(const QString &to, const QString &from, const QString &businessId,
                                const QVariant &detail, const QString &text)
{
    const QString sendTime = SimText::now();
    const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                              {QStringLiteral("mediaType"), QStringLiteral("text")},
                              {QStringLiteral("senderId"), from},
                              {QStringLiteral("receiverId"), to},
                              {QStringLiteral("businessId"), businessId},
                              {QStringLiteral("detail"), detail},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("sendTime"), sendTime}};
    return QVariantMap{{QStringLiteral("id"), nextMessageId()},
                       {QStringLiteral("update_time"), sendTime},
                       {QStringLiteral("content"), content}};
}

void Post::deliverCommand(const QString &userId, const QString &senderId, const QString &businessId,
                          const QString &text, const QString &detail)
{
    // Text and detail stand in the opposite order in commandRecord; in these calls both can be
    // strings, so the compiler would not notice a swap.
    deliver(userId, commandRecord(userId, senderId, businessId, detail, text));
}

QByteArray Post::pushPayload(const QVariantMap &record) const
{
    // The flags are texts, not a boolean and a number, and the single record still goes in a list.
    QVariantMap head{{QStringLiteral("success"), QStringLiteral("true")}, {QStringLiteral("code"), QStringLiteral("0")}};
    QVariantMap data{{QStringLiteral("RECORDS"), QVariantList{record}}};
    return m_server.encodeEnvelope(QVariantMap{{QStringLiteral("head"), head}, {QStringLiteral("data"), data}});
}
