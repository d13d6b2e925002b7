/*
 * Serves the stored rows of one chat to item views and turns each new reading into narrow change
 * signals. setRows compares the reading with the held rows from both ends and announces only the
 * stretch in between. data() reads its text roles from the stored bytes and decodes a whole
 * Message only for MessageRole.
 */
#include "messaging/MessageListModel.h"

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid, foreign and out-of-range indexes before m_rows is read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const MessageRows::Row &row = m_rows.at(index.row());
    const auto text = [&row](MessageRows::Column column) { return QString::fromUtf8(row.bytes(column)); };
    switch (role) {
    case Qt::DisplayRole:
        return text(MessageRows::Text);
    case MessageRole:
        return QVariant::fromValue(row.message());
    case MessageIdRole:
        return text(MessageRows::Id);
    case MediaTypeRole:
        return text(MessageRows::MediaType);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(MessageRole, "message");
    names.insert(MessageIdRole, "messageId");
    names.insert(MediaTypeRole, "mediaType");
    return names;
}

QList<Message> MessageListModel::messages() const
{
    QList<Message> list;
    list.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        list.append(m_rows.message(i));
    return list;
}

QList<Message> MessageListModel::messagesWithExtraText(QByteArrayView text) const
{
    QList<Message> list;
    for (int i = 0; i < m_rows.size(); ++i) {
        // The stored bytes are searched undecoded, so only matching rows pay for decoding.
        if (m_rows.at(i).bytes(MessageRows::OtherInfo).contains(text))
            list.append(m_rows.message(i));
    }
    return list;
}

std::optional<Message> MessageListModel::previousOf(int row) const
{
    // A row equal to the count is allowed and gives the last row: with 3 rows, 3 answers row 2 and
    // 4 answers none.
    if (row <= 0 || row > m_rows.size())
        return std::nullopt;
    return m_rows.message(row - 1);
}

int MessageListModel::setRows(MessageRows rows)
{
    const int oldCount = m_rows.size();
    const int newCount = rows.size();
    // The rows both readings share at the start and at the end.
    int head = 0;
    while (head < oldCount && head < newCount && m_rows.at(head) == rows.at(head))
        ++head;
    int tail = 0;
    // The tail may not run into the head. From A A to A A A the head takes 2 and the tail stays 0,
    // leaving one inserted row; without the limit the old middle would be negative.
    while (tail < oldCount - head && tail < newCount - head
           && m_rows.at(oldCount - 1 - tail) == rows.at(newCount - 1 - tail))
        ++tail;
    const int oldMiddle = oldCount - head - tail;
    const int newMiddle = newCount - head - tail;
    if (oldMiddle == 0 && newMiddle == 0) {
        m_rows = std::move(rows); // the same rows
        return newCount;
    }
    // The same ids in the same places mean rows edited in place, so views can keep their selection
    // and position.
    if (oldMiddle == newMiddle) {
        bool sameIds = true;
        for (int i = head; i < head + oldMiddle && sameIds; ++i)
            sameIds = m_rows.at(i).value(MessageRows::Id) == rows.at(i).value(MessageRows::Id);
        if (sameIds) {
            // Replaced before the signal, because views read the new data while handling it.
            m_rows = std::move(rows);
            emit dataChanged(index(head), index(head + oldMiddle - 1));
            return head;
        }
    }
    if (oldMiddle > 0) {
        beginRemoveRows(QModelIndex(), head, head + oldMiddle - 1);
        // Views may read the model between the two signals, so the held rows must really shrink
        // here. From A B D to A X Y D, B goes first and then X and Y are announced.
        m_rows.remove(head, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows(QModelIndex(), head, head + newMiddle - 1);
        // The head and tail are equal in both readings, so swapping in the whole reading adds just
        // the announced rows.
        m_rows = std::move(rows);
        endInsertRows();
    } else {
        m_rows = std::move(rows);
    }
    return head;
}
