/*
 * Turns one content map into a Message: fields with a column are copied as text, the other keys
 * are kept together as JSON in otherInfo, and one time is picked from several sources. Two tests
 * then tell from the ids who sent it. An absent sender makes both false.
 */
#include "data/store/Message.h"

#include "base/Clock.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/StoreUser.h"

#include <QStringList>

namespace {
// The record keys that have a column of their own or are times; the rest goes to otherInfo.
const QStringList &columnKeys()
{
    // A key that initWithData copies to a field belongs here too, or its value would be kept a
    // second time in otherInfo.
    static const QStringList keys = {
        QStringLiteral("receiverId"), QStringLiteral("sequences"), QStringLiteral("user_id"),
        QStringLiteral("senderId"),   QStringLiteral("messageType"), QStringLiteral("mediaType"),
        QStringLiteral("state"),      QStringLiteral("length"),    QStringLiteral("ut_id"),
        QStringLiteral("text"),       QStringLiteral("id"),        QStringLiteral("update_time"),
        QStringLiteral("sendTime")};
    return keys;
}
}

Message &Message::initWithData(const QVariantMap &data, const std::optional<QString> &msgId,
                               const std::optional<QDateTime> &updateTime)
{
    return initWithData(data, msgId, updateTime, std::nullopt);
}

Message &Message::initWithData(const QVariantMap &data, const std::optional<QString> &msgId,
                               const std::optional<QDateTime> &updateTime, const std::optional<QString> &sessionID)
{
    const auto text = [&data](const auto &key) { return DateBaseHelper::textAt(data, key); };
    setMID(msgId);
    setMesSession_sess_id(sessionID);
    setReceiverId(text(u"receiverId"));
    setSequences(text(u"sequences"));
    setUser_id(text(u"user_id"));
    setSenderId(text(u"senderId"));
    setMessageType(text(u"messageType"));
    setMediaType(text(u"mediaType"));
    setState(text(u"state"));
    setLength(text(u"length"));
    setUt_id(text(u"ut_id"));
    setText(text(u"text"));

    // Built from the keys left, in their order (a copy with the column keys removed
    // would be copied and taken apart for every record).
    QVariantMap rest;
    // With "text" and "isremind" in data, only "isremind" ends up in rest. The map iterates in key
    // order, so inserting with the end as hint needs no search.
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        if (!columnKeys().contains(it.key()))
            rest.insert(rest.cend(), it.key(), it.value());
    setOtherInfo(jsonObjectText(rest));

    // The key's presence decides, not whether its time parses: a bad "sendTime" is not made up for
    // by a good "update_time".
    if (updateTime) {
        setUpdate_time(updateTime);
    } else if (data.contains(QStringLiteral("sendTime"))) {
        setUpdate_time(DateBaseHelper::wireDateOf(data.value(QStringLiteral("sendTime"))));
    } else if (data.contains(QStringLiteral("update_time"))) {
        setUpdate_time(DateBaseHelper::wireDateOf(data.value(QStringLiteral("update_time"))));
    } else {
        setUpdate_time(Clock::now());
    }
    return *this;
}

bool Message::isSendMine() const
{
    // Two absent ids would compare equal as optionals, so both are tested first.
    return senderId() && receiverId() && *senderId() == *receiverId();
}

bool Message::isMine() const
{
    return senderId() && *senderId() == StoreUser::userId();
}
