#include "messaging/MessageListModel.h"

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Message &m = m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m.text().value_or(QString());
    case MessageRole:
        return QVariant::fromValue(m);
    case MessageIdRole:
        return m.mID().value_or(QString());
    case MediaTypeRole:
        return m.mediaType().value_or(QString());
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

int MessageListModel::rowOfMessage(const QString &messageId) const
{
    for (int i = int(m_messages.size()) - 1; i >= 0; --i) {
        if (m_messages.at(i).mID() == messageId)
            return i;
    }
    return -1;
}

namespace {
// The same wall-clock time: two readings of one row hold the same value, and comparing
// the local date and time spares the conversion to UTC that == makes (ten thousand rows
// at each message that comes in).
bool sameTime(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a || !b)
        return !a && !b;
    if (a->timeSpec() != b->timeSpec())
        return *a == *b;
    return a->time() == b->time() && a->date() == b->date();
}
}

bool MessageListModel::sameRow(const Message &a, const Message &b)
{
    // Read from the same stored row: the same.
    if (a.rowDigest() != 0 && a.rowDigest() == b.rowDigest())
        return true;
    return a.mID() == b.mID() && a.otherInfo() == b.otherInfo() && a.text() == b.text()
           && a.mediaType() == b.mediaType() && a.length() == b.length() && a.senderId() == b.senderId()
           && sameTime(a.upate_time(), b.upate_time());
}

int MessageListModel::setMessages(QList<Message> messages)
{
    const int oldCount = int(m_messages.size());
    const int newCount = int(messages.size());
    // The rows both readings share at the start and at the end.
    int head = 0;
    while (head < oldCount && head < newCount && sameRow(m_messages.at(head), messages.at(head)))
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && sameRow(m_messages.at(oldCount - 1 - tail), messages.at(newCount - 1 - tail)))
        ++tail;
    const int oldMiddle = oldCount - head - tail;
    const int newMiddle = newCount - head - tail;
    if (oldMiddle == 0 && newMiddle == 0) {
        m_messages = std::move(messages); // the same rows
        return newCount;
    }
    if (oldMiddle == newMiddle) {
        bool sameIds = true;
        for (int i = head; i < head + oldMiddle && sameIds; ++i)
            sameIds = m_messages.at(i).mID() == messages.at(i).mID();
        if (sameIds) {
            m_messages = std::move(messages);
            emit dataChanged(index(head), index(head + oldMiddle - 1));
            return head;
        }
    }
    if (oldMiddle > 0) {
        beginRemoveRows(QModelIndex(), head, head + oldMiddle - 1);
        m_messages.remove(head, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows(QModelIndex(), head, head + newMiddle - 1);
        m_messages = std::move(messages);
        endInsertRows();
    } else {
        m_messages = std::move(messages);
    }
    return head;
}

void MessageListModel::replaceMessage(int row, const Message &message)
{
    if (row < 0 || row >= m_messages.size())
        return;
    m_messages[row] = message;
    m_messages[row].setRowDigest(0); // no longer as stored
    emit dataChanged(index(row), index(row));
}
