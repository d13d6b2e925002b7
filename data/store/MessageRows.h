#pragma once

#include "data/store/Message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <optional>

// The messages of one session as stored, oldest first, kept cheaply: each row holds
// its column values as their stored UTF-8 bytes (one block per row) and its time as
// milliseconds since 1970. A row becomes a Message only when one is asked for, so a
// chat of a hundred thousand messages is read at about the speed of the SELECT itself
// and holds little more than the bytes of its rows.
class MessageRows
{
public:
    // The text columns of table "message" (the time is kept apart).
    enum Column {
        Id,
        ReceiverId,
        Sequences,
        UserId,
        SenderId,
        MessageType,
        MediaType,
        State,
        Length,
        SessionId,
        UtId,
        Text,
        OtherInfo,
        ColumnCount
    };

    class Row
    {
    public:
        // A column's bytes; none when the column is NULL.
        std::optional<QByteArrayView> value(Column column) const;
        // A column's bytes, empty for NULL.
        QByteArrayView bytes(Column column) const;
        std::optional<qint64> epochMSecs() const;
        // The whole message, decoded.
        Message message() const;
        // Stored the same: every column and the time.
        bool operator==(const Row &other) const;
        bool operator!=(const Row &other) const { return !(*this == other); }

    private:
        friend class MessageRows;
        QByteArray m_bytes; // the columns one after the other
        std::array<quint32, ColumnCount> m_ends{};
        quint32 m_nulls = 0; // bit c: column c is NULL
        qint64 m_msecs = 0;
        bool m_hasTime = false;
    };

    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const Row &at(int row) const { return m_rows.at(row); }
    Message message(int row) const { return m_rows.at(row).message(); }
    // The row of a message id, searched from the newest; -1 when absent.
    int rowOfId(const QString &messageId) const;

    // Builds a row from its values, given column by column in the order of Column.
    class Builder
    {
    public:
        // `bytes`: the sum of the values' sizes, taken at once (values beyond it grow
        // the row as they come).
        explicit Builder(qsizetype bytes = 0) : m_buffer(bytes, Qt::Uninitialized) { }
        void setValue(Column column, std::optional<QByteArrayView> bytes);
        void setEpochMSecs(std::optional<qint64> msecs);
        // Ends the row and appends it; the builder is spent.
        void appendTo(MessageRows &rows);

    private:
        Row m_row;
        QByteArray m_buffer; // the row's bytes, filled up to m_used
        qsizetype m_used = 0;
        int m_next = 0;
    };

    void reserve(int rows) { m_rows.reserve(rows); }
    void remove(int from, int count) { m_rows.remove(from, count); }

private:
    QList<Row> m_rows;
};

// A row moves as its bytes: the list grows by reallocation, without moving each row.
Q_DECLARE_TYPEINFO(MessageRows::Row, Q_RELOCATABLE_TYPE);
