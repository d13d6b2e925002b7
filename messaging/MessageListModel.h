#pragma once

#include "data/store/Message.h"

#include <QAbstractListModel>
#include <QList>

// The messages of one chat, oldest first, as an item model. Each reading of the
// store replaces the rows; views hear only what changed (rows added at the end,
// rows that changed in place, rows taken out or put in between), so a message that
// comes in adds one row.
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

    const QList<Message> &messages() const { return m_messages; }
    const Message &messageAt(int row) const { return m_messages.at(row); }
    // The row above, or none for the first row.
    const Message *previousOf(int row) const { return row > 0 ? &m_messages.at(row - 1) : nullptr; }
    int rowOfMessage(const QString &messageId) const;

    // Replaces the rows with a new reading; answers the first row that is not as it
    // was (the row count when none changed).
    int setMessages(QList<Message> messages);
    // The row's message changed in place (a receipt recorded on it).
    void replaceMessage(int row, const Message &message);

    // Whether two readings of a row show the same.
    static bool sameRow(const Message &a, const Message &b);

private:
    QList<Message> m_messages;
};
