#include "messaging/MessageSendService.h"

#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "base/ObjectFormat.h"
#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "base/JsonText.h"
#include "data/UploadFile.h"
#include "platform/UiLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>

using JsonText::textOf;

namespace {
const QString kWait = QStringLiteral("wait");
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");
const QString kIsSucceed = QStringLiteral("isSucceed");
const QString kWaitSendId = QStringLiteral("waitSendId");
const QString kMultimediaText = QStringLiteral("{多媒体消息}");

// The fields every record of the user's own carries, placeholder or sent.
QVariantMap contentFor(const MessageSendService::Peer &peer, const QString &userId, const QString &id,
                       const QDateTime &time, const QString &mediaType, const QVariantMap &params)
{
    QVariantMap content = params;
    content.insert(kIsSucceed, kWait);
    content.insert(QStringLiteral("senderId"), userId);
    content.insert(kWaitSendId, id);
    content.insert(QStringLiteral("receiverId"), peer.oppositeId);
    content.insert(QStringLiteral("messageType"), peer.sessionType);
    content.insert(QStringLiteral("mediaType"), mediaType);
    content.insert(QStringLiteral("update_time"), DatePlugins::stringFromDateDB(time));
    if (peer.sessionType == QLatin1String("p2g"))
        content.insert(QStringLiteral("groupId"), peer.oppositeId);
    return content;
}
} // namespace

MessageSendService::MessageSendService(QObject *parent)
    : QObject(parent)
{
}

MessageSendService *MessageSendService::shared()
{
    static QPointer<MessageSendService> instance;
    if (!instance)
        instance = new MessageSendService(QCoreApplication::instance());
    return instance;
}

// ---- records -------------------------------------------------------------------------

QString MessageSendService::recordId(const QString &userId, const Peer &peer, quint32 r)
{
    // r + 1 in 32 bits, read as signed: the number the record id has always carried.
    const qint32 n = qint32(quint32(r + 1u));
    return ObjectFormat::format(QStringLiteral("%@_%@_%@_%@"),
                                {userId, peer.oppositeId, peer.sessionType, QString::number(n)});
}

QString MessageSendService::newRecordId(const Peer &peer)
{
    return recordId(DataEngine::getInstance()->userId(), peer, QRandomGenerator::global()->generate());
}

QDateTime MessageSendService::nextRowTime(const QString &sessionId)
{
    const std::optional<QDateTime> last = MessageDao::queryLastMessageTime(sessionId);
    return last ? last->addMSecs(1000) : Clock::now();
}

QVariantMap MessageSendService::outgoingRecord(const Peer &peer, const QString &userId, const QString &id,
                                               const QDateTime &time, const QString &mediaType, const QString &text,
                                               const QVariantMap &params)
{
    QVariantMap content = contentFor(peer, userId, id, time, mediaType, params);
    content.insert(QStringLiteral("text"), text);
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("update_time"), DatePlugins::stringFromDateDB(time)},
                       {QStringLiteral("content"), content}};
}

QVariantMap MessageSendService::placeholderRecord(const Peer &peer, const QString &userId, const QString &id,
                                                  const QDateTime &time, const QString &mediaType,
                                                  const QVariantMap &params)
{
    QVariantMap content = contentFor(peer, userId, id, time, mediaType, params);
    content.remove(QStringLiteral("text"));
    content.insert(QStringLiteral("id"), id);
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("update_time"), DatePlugins::stringFromDateDB(time)},
                       {QStringLiteral("content"), content}};
}

std::optional<QString> MessageSendService::sensitiveWordIn(const QString &text, const QStringList &words)
{
    for (const QString &word : words) {
        // Every text "contains" the empty text: an empty word would refuse everything.
        if (!word.isEmpty() && text.contains(word, Qt::CaseSensitive))
            return word;
    }
    return std::nullopt;
}

QString MessageSendService::stateOf(const Message &message)
{
    const QVariant state = message.getValue(kIsSucceed);
    return state.isValid() && !state.isNull() ? state.toString() : QString();
}

// ---- under way -----------------------------------------------------------------------

void MessageSendService::begin(const QString &messageId)
{
    const quint64 generation = DataEngine::getInstance()->currentSession().generation;
    // What an earlier session left under way can no longer end here.
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
        it = it.value() != generation ? m_inFlight.erase(it) : std::next(it);
    m_inFlight.insert(messageId, generation);
}

void MessageSendService::end(const QString &messageId)
{
    m_inFlight.remove(messageId);
}

bool MessageSendService::isInFlight(const QString &messageId) const
{
    const auto it = m_inFlight.constFind(messageId);
    return it != m_inFlight.constEnd() && *it == DataEngine::getInstance()->currentSession().generation;
}

int MessageSendService::settleStaleRows(const QList<Message> &rows)
{
    int settled = 0;
    for (const Message &message : rows) {
        // Cheap tests first: a long chat holds few rows of its own still waiting.
        const std::optional<QString> &info = message.otherInfo();
        if (!info || !info->contains(kWait) || !message.isMine() || stateOf(message) != kWait)
            continue;
        const QString id = message.mID().value_or(QString());
        if (id.isEmpty() || isInFlight(id))
            continue;
        Message row = message;
        if (MessageDao::updateMessageAddOtherInfo(row, QVariantMap{{kIsSucceed, kFalse}}, row.update_time()))
            ++settled;
    }
    if (settled)
        qCInfo(lcUi) << "chat:" << settled << "own messages left waiting by an earlier run marked failed";
    return settled;
}

// ---- sending -------------------------------------------------------------------------

std::optional<QString> MessageSendService::send(const Peer &peer, const QString &mediaType, const QString &text,
                                                const QVariantMap &params)
{
    const QString id = newRecordId(peer);
    const QVariantMap record = outgoingRecord(peer, DataEngine::getInstance()->userId(), id,
                                              nextRowTime(peer.sessionId()), mediaType, text, params);
    begin(id);
    // The service outlives every screen; the hub drops the reply once the session changed.
    QPointer<MessageSendService> self(this);
    const bool sent = DataEngine::getInstance()->sendMessage(
        record, [self, id](bool success, int, const std::optional<QString> &, const QVariant &data,
                           const QVariantMap &params) {
            if (self)
                self->settleSend(success, data, params);
        });
    if (!sent) {
        end(id);
        return std::nullopt;
    }
    return id;
}

void MessageSendService::settleSend(bool success, const QVariant &data, const QVariantMap &params)
{
    const QString id = textOf(params, kWaitSendId);
    end(id);
    std::optional<Message> row = id.isEmpty() ? std::nullopt : MessageDao::queryMsgByID(id);
    if (!row) {
        qCInfo(lcUi) << "chat: the reply of a send finds its row no more";
        emit settled(id);
        return;
    }
    const QVariantMap reply = data.toMap();
    // Only a reply whose data holds "result" says the server took the message.
    if (!success || data.typeId() != QMetaType::QVariantMap || !reply.contains(QStringLiteral("result"))) {
        markFailed(*row, Clock::now());
        emit settled(id);
        return;
    }
    // The server's time orders the row among the others; a reply without a readable
    // one keeps the row where it stands instead of dropping its time.
    std::optional<QDateTime> time = StringPlugins::dateFromString(textOf(reply, QStringLiteral("sendTime")));
    if (!time)
        time = row->update_time();
    if (!MessageDao::updateMessageAddOtherInfo(*row, QVariantMap{{kIsSucceed, kTrue}}, time))
        qCWarning(lcUi) << "chat: a sent message could not be marked sent";
    // The text and the time alone: the rest of the session row is the intake's, which
    // may be storing a message of the same session meanwhile. The chat takes the time
    // its message now has, so that it moves up the session list, ordered by time.
    MessageSessionDao::setSessionText(row->mesSession_sess_id().value_or(QString()),
                                      row->mediaType() == QStringLiteral("text") ? row->text().value_or(QString())
                                                                                 : kMultimediaText,
                                      time);
    DataEngine::getInstance()->sendMessageToUI(*row, row->mesSession_sess_id());
    emit settled(id);
}

void MessageSendService::markFailed(Message &row, const std::optional<QDateTime> &time)
{
    if (!MessageDao::updateMessageAddOtherInfo(row, QVariantMap{{kIsSucceed, kFalse}}, time))
        qCWarning(lcUi) << "chat: a failed message could not be marked failed";
    DataEngine::getInstance()->sendMessageToUI(row, row.mesSession_sess_id());
}

// ---- pictures and clips --------------------------------------------------------------

std::optional<QString> MessageSendService::storePlaceholder(const Peer &peer, const QString &mediaType,
                                                            const QVariantMap &params)
{
    const QString id = newRecordId(peer);
    const QVariantMap record = placeholderRecord(peer, DataEngine::getInstance()->userId(), id,
                                                 nextRowTime(peer.sessionId()), mediaType, params);
    if (!MessageIntake::updateDBWithSQLiteStatement(record)) {
        qCWarning(lcUi) << "chat: the placeholder of a" << mediaType << "could not be stored";
        return std::nullopt;
    }
    return id;
}

void MessageSendService::upload(const QString &filePath, const QString &servicePath, const QVariantMap &params)
{
    const QString id = textOf(params, kWaitSendId);
    begin(id);
    DataEngine *hub = DataEngine::getInstance();
    const SessionStamp session = hub->currentSession();
    QPointer<MessageSendService> self(this);
    UploadFile::uploadFileWithFilePath(
        filePath, servicePath, params,
        [self, session, id](bool success, int, const std::optional<QString> &, const QVariant &data,
                            const QVariantMap &params) {
            if (!self)
                return;
            self->end(id);
            // The placeholder is in the store of the user who started the upload.
            if (!DataEngine::getInstance()->stillCurrent(session, "upload"))
                return;
            const QVariant url = data.toMap().value(QStringLiteral("URL"));
            std::optional<QString> address;
            if (data.typeId() == QMetaType::QVariantMap && url.typeId() == QMetaType::QString)
                address = url.toString();
            self->dealAfterUploadMediaFile(params, address, success);
        });
}

void MessageSendService::dealAfterUploadMediaFile(const QVariantMap &params, const std::optional<QString> &mediaUrl,
                                                  bool success)
{
    const QString id = textOf(params, kWaitSendId);
    std::optional<Message> row = id.isEmpty() ? std::nullopt : MessageDao::queryMsgByID(id);
    if (!row) {
        // Gone meanwhile (or uploaded twice): nothing is left to send for it.
        qCInfo(lcUi) << "chat: an upload finds its placeholder no more";
        emit settled(id);
        return;
    }
    // A success without an address leaves nothing to send: the placeholder stays, as
    // failed, so the user can try again.
    if (!success || !mediaUrl || mediaUrl->isEmpty()) {
        markFailed(*row, Clock::now());
        emit settled(id);
        return;
    }
    const Peer peer{row->messageType().value_or(QString()), row->receiverId().value_or(QString())};
    // The sent record is in the store before the placeholder goes: nothing is lost if
    // the application ends in between. A record the store refuses is not sent, and the
    // placeholder stays, failed, for the user to try again.
    if (!send(peer, row->mediaType().value_or(QString()), *mediaUrl, params)) {
        markFailed(*row, Clock::now());
        emit settled(id);
        return;
    }
    if (!MessageDao::deleteMessageById(id))
        qCWarning(lcUi) << "chat: a placeholder could not be removed";
    emit settled(id);
}
