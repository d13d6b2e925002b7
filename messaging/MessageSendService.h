#pragma once

#include "data/SessionStamp.h"
#include "data/store/Message.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Carries the user's own chat messages to their end: it builds and sends the outgoing
// records, stores the placeholders of pictures and voice clips, uploads their files,
// and settles every send in the store ("isSucceed" "true" with the server's time, the
// chat's session row taking the message's text and time, or "false") followed by the
// message broadcast, whether or not the chat that started it is still open. It serves
// the signed-in user: what it has under way belongs to that session, and a reply that
// comes back under another session touches nothing.
class MessageSendService : public QObject
{
    Q_OBJECT
public:
    static MessageSendService *shared();

    // Where a new record goes: the session's type ("p2p" or "p2g") and its peer,
    // group or account.
    struct Peer
    {
        QString sessionType;
        QString oppositeId;
        // The session the records of this peer are kept in.
        QString sessionId() const { return sessionType + QLatin1Char('_') + oppositeId; }
    };

    // The record id "%@_%@_%@_%d": own id, peer id, session type and r + 1 written as a
    // signed 32-bit number (2^31 prints negative, 2^32 prints "0").
    static QString recordId(const QString &userId, const Peer &peer, quint32 r);
    // The same with a fresh random r, for the signed-in user.
    static QString newRecordId(const Peer &peer);
    // The time of a new row of the session: its last row's time plus one second, so a
    // new row sorts after every row shown even when the device clock is behind; now
    // when the session has no dated row.
    static QDateTime nextRowTime(const QString &sessionId);

    // The outgoing record {"id", "update_time", "content"}. The content starts from the
    // upload parameters (media) and carries the message fields, "waitSendId" (= id),
    // "isSucceed" "wait" and, for "p2g", "groupId" (= the group). The time is both at
    // the top, where the store reads the row's time, and in the content.
    static QVariantMap outgoingRecord(const Peer &peer, const QString &userId, const QString &id,
                                      const QDateTime &time, const QString &mediaType, const QString &text,
                                      const QVariantMap &params);
    // The placeholder of a picture or clip being uploaded: the same without "text".
    static QVariantMap placeholderRecord(const Peer &peer, const QString &userId, const QString &id,
                                         const QDateTime &time, const QString &mediaType, const QVariantMap &params);
    // The first word of the list found in the text (plain, case-sensitive substring);
    // an empty word never matches.
    static std::optional<QString> sensitiveWordIn(const QString &text, const QStringList &words);
    // The row state of an own message: "wait", "true", "false", or empty.
    static QString stateOf(const Message &message);

    // Builds the record, hands it to the sending (ChatSending, which stores the echo and posts the
    // broadcast at once) and settles it from the reply. Answers the record's id; none,
    // with nothing sent, when the store refused the record.
    std::optional<QString> send(const Peer &peer, const QString &mediaType, const QString &text,
                                const QVariantMap &params);
    // Stores the placeholder of a picture or clip (nothing is sent, nothing posted) and
    // answers its id; none when the store refused it.
    std::optional<QString> storePlaceholder(const Peer &peer, const QString &mediaType, const QVariantMap &params);
    // Uploads the file for the placeholder named by the parameters' "waitSendId"; the
    // reply goes to dealAfterUploadMediaFile.
    void upload(const QString &filePath, const QString &servicePath, const QVariantMap &params);
    // A successful upload with its address replaces the placeholder by a sent record
    // (new id, the address as text, the parameters as content); anything else marks
    // the placeholder "false" and keeps it.
    void dealAfterUploadMediaFile(const QVariantMap &params, const std::optional<QString> &mediaUrl, bool success);

    // Whether a send or an upload of the row is under way in this session.
    bool isInFlight(const QString &messageId) const;
    // Own rows still "wait" with nothing under way (their request was lost with an
    // earlier session or run) become "false", keeping their time. Answers how many.
    int settleStaleRows(const QList<Message> &rows);

signals:
    // A send or upload of the row came to its end and the store holds the outcome.
    void settled(const QString &messageId);

private:
    explicit MessageSendService(QObject *parent = nullptr);
    void begin(const QString &messageId);
    void end(const QString &messageId);
    void settleSend(bool success, const QVariant &data, const QVariantMap &params);
    // Marks the row "false" with the time given and posts the broadcast.
    void markFailed(Message &row, const std::optional<QDateTime> &time);

    // Rows under way, by the session generation they were started in.
    QHash<QString, quint64> m_inFlight;
};
