/*
 * Keeps message rows packed: a row's column values lie end to end as UTF-8 in one byte array,
 * beside each column's end offset and a bit for each null column. The Builder takes the columns
 * strictly in order, then moves the finished row into a MessageRows. Searching and comparing work
 * on the bytes, and message() decodes them into text.
 */
#include "data/store/MessageRows.h"

#include <QDateTime>

#include <cstring>

std::optional<QByteArrayView> MessageRows::Row::value(Column column) const
{
    // A null column spans no bytes, just like an empty text, so this bit alone tells them apart.
    if (m_nulls & (1u << column))
        return std::nullopt;
    return bytes(column);
}

QByteArrayView MessageRows::Row::bytes(Column column) const
{
    // Values "ab", null, "cde" give ends 2, 2, 5, so column 2 spans bytes 2 up to 5.
    const quint32 begin = column == 0 ? 0 : m_ends[column - 1];
    return QByteArrayView(m_bytes.constData() + begin, qsizetype(m_ends[column] - begin));
}

std::optional<qint64> MessageRows::Row::epochMSecs() const
{
    return m_hasTime ? std::optional<qint64>(m_msecs) : std::nullopt;
}

Message MessageRows::Row::message() const
{
    const auto text = [this](Column column) -> std::optional<QString> {
        const std::optional<QByteArrayView> v = value(column);
        return v ? std::optional<QString>(QString::fromUtf8(*v)) : std::nullopt;
    };
    Message m;
    m.setMID(text(Id));
    m.setReceiverId(text(ReceiverId));
    m.setSequences(text(Sequences));
    m.setUser_id(text(UserId));
    m.setSenderId(text(SenderId));
    m.setMessageType(text(MessageType));
    m.setMediaType(text(MediaType));
    m.setState(text(State));
    m.setLength(text(Length));
    m.setMesSession_sess_id(text(SessionId));
    m.setUt_id(text(UtId));
    m.setText(text(Text));
    m.setOtherInfo(text(OtherInfo));
    if (m_hasTime)
        m.setUpdate_time(QDateTime::fromMSecsSinceEpoch(m_msecs));
    return m;
}

bool MessageRows::Row::operator==(const Row &other) const
{
    return m_hasTime == other.m_hasTime && (!m_hasTime || m_msecs == other.m_msecs) && m_nulls == other.m_nulls
           && m_ends == other.m_ends && m_bytes == other.m_bytes;
}

int MessageRows::rowOfId(const QString &messageId) const
{
    const QByteArray id = messageId.toUtf8();
    // Backwards, so of duplicate ids the last row wins; a null id matches nothing, not even an
    // empty messageId.
    for (int i = size() - 1; i >= 0; --i) {
        const std::optional<QByteArrayView> v = m_rows.at(i).value(Id);
        if (v && *v == id)
            return i;
    }
    return -1;
}

void MessageRows::Builder::setValue(Column column, std::optional<QByteArrayView> bytes)
{
    Q_ASSERT(column == m_next);
    if (bytes) {
        if (m_used + bytes->size() > m_buffer.size())
            m_buffer.resize(m_used + bytes->size());
        if (!bytes->isEmpty())
            memcpy(m_buffer.data() + m_used, bytes->data(), size_t(bytes->size()));
        m_used += bytes->size();
    } else {
        m_row.m_nulls |= 1u << column;
    }
    // Set for a null too, since the next column begins here.
    m_row.m_ends[column] = quint32(m_used);
    m_next = column + 1;
}

void MessageRows::Builder::setEpochMSecs(std::optional<qint64> msecs)
{
    m_row.m_hasTime = msecs.has_value();
    m_row.m_msecs = msecs.value_or(0);
}

void MessageRows::Builder::appendTo(MessageRows &rows)
{
    Q_ASSERT(m_next == ColumnCount);
    // Cuts spare room off the buffer, which operator== would otherwise compare as content.
    m_buffer.truncate(m_used);
    m_row.m_bytes = std::move(m_buffer);
    rows.m_rows.append(std::move(m_row));
}
