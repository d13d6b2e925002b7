/*
 * Gives each thread a SQLite connection to the current user's database file, turns values of
 * server records into values ready to bind, and runs the writes that replace one row or load many.
 * A bulk load passes from bulkLoad, which checks the elements, to bulkWrite, which opens the
 * connection, checks the table and puts the clearing and the caller's row writer into one
 * transaction. writeRowsAlongside can serve as the body of such a writer; for large loads it makes
 * the rows on a second thread while the calling thread keeps the connection to itself.
 */
#include "data/store/DateBaseHelper.h"

#include "base/AppPaths.h"
#include "base/DatePlugins.h"
#include "base/JsonText.h"
#include "base/ObjectFormat.h"
#include "base/StringPlugins.h"
#include "data/store/StoreLog.h"
#include "data/store/StoreUser.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcStore, "xingyuan.data.store")

namespace {
// Each thread keeps its connection to the current user's file between calls; a new
// user (another path) or a file removed underneath opens a fresh one.
thread_local DateBaseHelper::Database t_connection;
// The folder and user that t_connection was opened for; they are set only after a successful open,
// so they describe the connection whenever there is one.
thread_local QString t_folder;
thread_local QString t_user;
}

QString DateBaseHelper::databasePath()
{
    return ObjectFormat::format(QStringLiteral("%@DBArray.sqlite"), {StoreUser::dataPath()});
}

DateBaseHelper::Database DateBaseHelper::openDateBase()
{
    // The file follows the data folder and the signed-in user; while both stay the same
    // the thread's open connection serves, without building the path again.
    const QString folder = AppPaths::dataFolder();
    const QString user = StoreUser::userId();
    // A caller that closed the shared connection gets a fresh one; so does a caller whose
    // file was removed underneath, unless a transaction is still open on it.
    if (t_connection && t_connection->isOpen() && t_user == user && t_folder == folder
        && (t_connection->transactionDepth() > 0 || QFileInfo::exists(t_connection->path())))
        return t_connection;
    // Drops only this thread's reference: a caller still holding the shared pointer keeps the old
    // connection alive. If the open below fails, nothing is cached and the next call tries again.
    t_connection.reset();
    auto db = std::make_shared<SqliteDatabase>(databasePath());
    if (!db->open())
        return nullptr; // logged by the open, once for each cause
    t_connection = db;
    t_folder = folder;
    t_user = user;
    return db;
}

QString DateBaseHelper::likeEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (QChar c : text) {
        // The escape character has to be escaped as well, or a typed backslash would change the
        // meaning of the character after it. For example, 50%_a becomes 50\%\_a.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

QString DateBaseHelper::likeContains(const QString &text)
{
    return QLatin1Char('%') + likeEscaped(text) + QLatin1Char('%');
}

std::optional<QString> DateBaseHelper::textOf(const QVariant &value)
{
    return JsonText::textOf(value);
}

QVariant DateBaseHelper::bindValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    // A number goes in as the text that readers look it up by: bound as a real, a key
    // like 0.1 would be stored in SQLite's own text form and never be found again.
    if (JsonText::isNumber(value))
        return *JsonText::textOf(value);
    return value;
}

QVariant DateBaseHelper::bindText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant DateBaseHelper::bindDate(const std::optional<QDateTime> &date)
{
    return date && date->isValid() ? QVariant(*date) : QVariant();
}

std::optional<QDateTime> DateBaseHelper::wireDateOf(const QVariant &value)
{
    const std::optional<QString> text = textOf(value);
    QDate day;
    QTime time;
    if (!text || !StringPlugins::wireTimeFields(*text, &day, &time))
        return std::nullopt;
    const QDateTime date = DatePlugins::localDateTime(day, time);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QVariant DateBaseHelper::WireTimes::bindValue(const QVariant &value)
{
    QDate day;
    QTime time;
    // Only strings take the short way; a time of 1500 ms since the epoch binds as 1.5. When the
    // fields can't be read or give no local time, control falls through to the general conversion
    // below.
    if (value.typeId() == QMetaType::QString && StringPlugins::wireTimeFields(value.toString(), &day, &time)) {
        // As a date binds: seconds since 1970.
        if (const std::optional<qint64> msecs = DatePlugins::localMSecsSinceEpoch(day, time))
            return QVariant(double(*msecs) / 1000.0);
    }
    return bindDate(wireDateOf(value));
}

bool DateBaseHelper::isObject(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash;
}

QVariantMap DateBaseHelper::objectOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    // Anything that is not an object gives an empty map, the same as an object without fields;
    // isObject tells the two apart.
    return QVariantMap();
}

bool DateBaseHelper::createTable(SqliteDatabase *db, const QString &createSql, int line)
{
    // A null database takes the failure path too, so it is logged like a failed statement.
    if (db && db->executeOncePerTransaction(createSql))
        return true;
    qCWarning(lcStore, "Failure on line %d", line);
    return false;
}

bool DateBaseHelper::replaceRow(SqliteDatabase *db, const QString &deleteSql, const QVariant &key,
                                const QString &insertSql, const QVariantList &values)
{
    if (!db || !db->beginTransaction())
        return false;
    db->executeUpdate(deleteSql, {key});
    if (!db->executeUpdate(insertSql, values)) {
        db->rollback();
        return false;
    }
    if (!db->commit()) {
        db->rollback();
        return false;
    }
    return true;
}

bool DateBaseHelper::bulkLoad(const QVariantList &rows, bool (*checkTable)(SqliteDatabase *),
                              const std::optional<Clearing> &clearing,
                              const std::function<void(SqliteDatabase *)> &writeRows)
{
    // Runs before the database is opened, so a refused list changes nothing. An empty list passes,
    // and with a clearing statement it then empties what that statement covers.
    for (int i = 0; i < rows.size(); ++i) {
        if (!isObject(rows.at(i))) {
            qCWarning(lcStore) << "插入失败--------: element" << i << "is not an object";
            return false;
        }
    }
    return bulkWrite(checkTable, clearing, writeRows);
}

bool DateBaseHelper::bulkWrite(bool (*checkTable)(SqliteDatabase *), const std::optional<Clearing> &clearing,
                               const std::function<void(SqliteDatabase *)> &writeRows)
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTable(db.get());
    if (!db->beginTransaction())
        return false;
    if (clearing && !db->executeUpdate(clearing->sql, clearing->args)) {
        db->rollback();
        return false;
    }
    // The writer returns nothing, so a row that failed inside it does not stop the commit; the
    // rows that succeeded are kept.
    writeRows(db.get());
    if (!db->commit()) {
        db->rollback();
        return false;
    }
    return true;
}

void DateBaseHelper::writeRowsAlongside(SqliteDatabase *db, const QString &sql, qsizetype count,
                                        const std::function<void(qsizetype, BoundValues &)> &make,
                                        const char *failureLog)
{
    // Rows are handed over in runs of kRun, through kRuns places that are filled and
    // written in turn, so their room is taken once.
    constexpr qsizetype kRun = 256;
    constexpr qsizetype kRuns = 4;
    SqliteDatabase::RepeatedUpdate statement = db->repeatedUpdate(sql);
    const auto writeOne = [&](const BoundValues &bound) {
        if (bound.size() == 0)
            return; // a row to be skipped
        if (!statement.run(bound))
            qCWarning(lcStore) << failureLog;
    };
    const auto writeInTurn = [&] {
        // One object serves every row and is not cleared in between, as the places of a large load
        // are reused too. So make has to set the values in full, and leave them empty for a row to
        // be skipped.
        BoundValues bound;
        for (qsizetype row = 0; row < count; ++row) {
            make(row, bound);
            writeOne(bound);
        }
    };
    if (count < 2 * kRun) {
        writeInTurn();
        return;
    }
    struct Run
    {
        std::vector<BoundValues> rows = std::vector<BoundValues>(size_t(kRun));
        qsizetype size = 0;
    };
    std::array<Run, kRuns> runs;
    // Rounded up so that a last, shorter run counts: 1000 rows give 4 runs, of 256, 256, 256 and
    // 232.
    const qsizetype total = (count + kRun - 1) / kRun;
    std::mutex mutex;
    std::condition_variable changed;
    qsizetype made = 0, written = 0; // runs
    std::thread maker;
    try {
        // Thread-local state is separate on this thread: a call to openDateBase inside make would
        // get another connection, outside the caller's open transaction.
        maker = std::thread([&] {
            for (qsizetype r = 0; r < total; ++r) {
                {
                    std::unique_lock lock(mutex);
                    // Waits until the place is free again: run 4 uses place 0, so it can't be
                    // filled before run 0 is written.
                    changed.wait(lock, [&] { return r - written < kRuns; });
                }
                // Filled without the lock, since a place belongs to the maker until made passes r,
                // and to the writer from then until written does.
                Run &run = runs[size_t(r % kRuns)];
                run.size = std::min(kRun, count - r * kRun);
                for (qsizetype i = 0; i < run.size; ++i)
                    make(r * kRun + i, run.rows[size_t(i)]);
                {
                    std::lock_guard lock(mutex);
                    made = r + 1;
                }
                changed.notify_all();
            }
        });
    } catch (const std::system_error &) {
        // The maker never started, so no row has been made and writing from row 0 repeats nothing.
        writeInTurn(); // no thread to be had
        return;
    }
    for (qsizetype r = 0; r < total; ++r) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return made > r; });
        }
        const Run &run = runs[size_t(r % kRuns)];
        for (qsizetype i = 0; i < run.size; ++i)
            writeOne(run.rows[size_t(i)]);
        {
            std::lock_guard lock(mutex);
            // Moved on only after the whole run is written, because the maker may overwrite the
            // place as soon as it sees this.
            written = r + 1;
        }
        changed.notify_all();
    }
    // The maker uses this function's locals by reference, and destroying a thread that is still
    // joinable ends the program.
    maker.join();
}

QString DateBaseHelper::listValue(const QStringList &values)
{
    // Quotes inside a value are escaped by the JSON writer. An empty list gives [], from which
    // json_each yields no rows, so the IN matches nothing.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}
