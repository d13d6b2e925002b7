#pragma once

#include "data/store/Message.h"
#include "data/store/MessageRows.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The messages of one chat, oldest first, as an item model. Each reading of the
// store replaces the rows; views hear only what changed (rows added at the end,
// rows that changed in place, rows taken out or put in between), so a message that
// comes in adds one row. Rows are kept as stored and decoded into a Message only
// when one is asked for (the rows in sight, a tap).
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        MessageRole = Qt::UserRole + 1, // the Message
        MessageIdRole,
        MediaTypeRole,
    };

    explicit MessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every row decoded, oldest first.
    QList<Message> messages() const;
    // The rows whose extra fields hold the text, decoded (a few among many).
    QList<Message> messagesWithExtraText(QByteArrayView text) const;
    const MessageRows &rows() const { return m_rows; }
    Message messageAt(int row) const { return m_rows.message(row); }
    // The row above, or none for the first row.
    std::optional<Message> previousOf(int row) const;
    int rowOfMessage(const QString &messageId) const { return m_rows.rowOfId(messageId); }

    // Replaces the rows with a new reading; answers the first row that is not as it
    // was (the row count when none changed).
    int setRows(MessageRows rows);

private:
    MessageRows m_rows;
};
