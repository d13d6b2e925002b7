#pragma once

#include "data/store/SqliteDatabase.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// Base of the data-access classes: the per-user database file and the helpers that
// every table shares. The classes have no instances; their operations are static.
//
// Conditions assembled by callers carry "?" markers and a list of values; a search
// text goes in as likeContains(text) bound to "LIKE ? ESCAPE '\'", so a quote, "%"
// or "_" typed by the user is matched literally.
class DateBaseHelper
{
public:
    using Database = std::shared_ptr<SqliteDatabase>;

    // "DBArray.sqlite" in the data folder of the current signed-in user, computed on
    // every call. The connection belongs to the calling thread and is kept open for
    // its next call on the same file; none when the file cannot be opened (logged once for
    // each cause in a run).
    static Database openDateBase();
    static QString databasePath();

    // "%text%" with "\", "%" and "_" escaped by "\", for "LIKE ? ESCAPE '\'".
    static QString likeContains(const QString &text);
    // The values of an IN list as one value, bound to the "?" of
    // "in (select value from json_each(?))": a JSON array of their texts.
    static QString listValue(const QStringList &values);
    static QString likeEscaped(const QString &text);

    // A value of a server record as text (JsonText::textOf): none when missing or null;
    // a whole number as its digits, another number in its shortest exact form; a
    // dictionary or list as its JSON text.
    static std::optional<QString> textOf(const QVariant &value);
    // textOf the value at a key of a record, the key looked up as it stands in the
    // program (u"senderId"): a record's fields are looked up a few dozen times, and a
    // text made of the key for each look-up would be allocated anew each time.
    template <qsizetype N>
    static std::optional<QString> textAt(const QVariantMap &record, const char16_t (&key)[N])
    {
        return textOf(record.value(QString::fromRawData(reinterpret_cast<const QChar *>(key), N - 1)));
    }
    // A record value ready to bind: null as NULL, a number as its text (as textOf
    // gives it, so that readers find it), anything else as it is.
    static QVariant bindValue(const QVariant &value);
    static QVariant bindText(const std::optional<QString> &text);
    static QVariant bindDate(const std::optional<QDateTime> &date);
    // The wire time stamp of a record value ("yyyyMMddHHmmssSSS") in local time; none
    // when unreadable. The moment and the local date and time StringPlugins::dateFromString
    // reads, the offset from DatePlugins' hours (no look-up of the time zone for each).
    static std::optional<QDateTime> wireDateOf(const QVariant &value);
    static bool isObject(const QVariant &value);

    // The bound value of wire time stamps, as bindDate(wireDateOf(value)) gives it, for
    // loads of many rows: seconds since 1970 with the local offset of DatePlugins' hours,
    // without a date made for each. Any other value takes the general way.
    class WireTimes
    {
    public:
        static QVariant bindValue(const QVariant &value);
    };
    static QVariantMap objectOf(const QVariant &value);

protected:
    DateBaseHelper() = delete;

    // Runs a CREATE statement; logs "Failure on line %d" with the given number on failure.
    static bool createTable(SqliteDatabase *db, const QString &createSql, int line);
    // One row replaced by a DELETE of its key and an INSERT, in one transaction, so a
    // failed INSERT leaves the old row in place and no reader sees the row missing.
    static bool replaceRow(SqliteDatabase *db, const QString &deleteSql, const QVariant &key,
                           const QString &insertSql, const QVariantList &values);
    // The frame of every bulk load: a list holding an element that is not an object is
    // refused whole before any change; otherwise one write transaction runs the clearing
    // statement (when given) and then writeRows. False when the database does not open,
    // the clearing fails or the commit fails (the transaction is then rolled back).
    struct Clearing
    {
        QString sql;
        QVariantList args;
    };
    static bool bulkLoad(const QVariantList &rows, bool (*checkTable)(SqliteDatabase *),
                         const std::optional<Clearing> &clearing,
                         const std::function<void(SqliteDatabase *)> &writeRows);
    // The same frame for rows that are known to be objects.
    static bool bulkWrite(bool (*checkTable)(SqliteDatabase *), const std::optional<Clearing> &clearing,
                          const std::function<void(SqliteDatabase *)> &writeRows);
    // Runs one statement for each of `count` rows, in order, on this thread's connection
    // `db`; `make` gives a row's values ready to bind, or none (a row to be skipped). A
    // large load has its rows made on a thread of their own a few hundred rows ahead of
    // the writing; `make` then runs there, one row after the other. A row that fails is
    // logged with `failureLog` and the next one written.
    static void writeRowsAlongside(SqliteDatabase *db, const QString &sql, qsizetype count,
                                   const std::function<void(qsizetype row, BoundValues &values)> &make,
                                   const char *failureLog);
};
