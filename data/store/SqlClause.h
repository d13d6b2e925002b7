#pragma once

#include <QString>

#include <cstddef>

// A piece of a statement that the store takes from its callers: a "where" clause, the
// "column=?" assignments of an update, or a column to read. Its text is the program's
// own: it is made only from a string literal, and joined only with others of its kind,
// so nothing read, typed or received can change what a statement does. The values it
// compares with are bound to its "?" markers (a list of them to one marker:
// DateBaseHelper::listValue).
class SqlClause
{
public:
    SqlClause() = default;
    template <std::size_t N>
    SqlClause(const char (&literal)[N])
        : m_text(QString::fromUtf8(literal, qsizetype(N) - 1))
    { }
    // A buffer that can be written is not a literal: its text may be made at run time.
    template <std::size_t N> SqlClause(char (&)[N]) = delete;

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    SqlClause &operator+=(const SqlClause &other)
    {
        m_text += other.m_text;
        return *this;
    }
    friend SqlClause operator+(SqlClause left, const SqlClause &right) { return left += right; }

private:
    QString m_text;
};
