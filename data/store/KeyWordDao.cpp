/*
 * Keeps one list per kid as a single enciphered text in SQLite. A write turns the list into
 * compact JSON, seals it and replaces the kid's row; a read undoes those steps in reverse order
 * and ends with none at the first that fails. Both ways must use the same key, so both take it
 * from envelopeKey().
 */
#include "data/store/KeyWordDao.h"

#include "base/Clock.h"
#include "data/EnvelopeCipher.h"
#include "data/store/StoreLog.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// The key the word list is sealed under: the envelope key, as text.
QString envelopeKey()
{
    return QString::fromUtf8(EnvelopeCipher::envelopeKey());
}

const QString kCreate = QStringLiteral("CREATE  TABLE  IF NOT EXISTS 'keybooks' ('kid' text PRIMARY KEY  NOT NULL  "
                                       "UNIQUE ,'words'  text,'OTHER_INFO' text,'UPDATE_TIME' date)");
}

bool KeyWordDao::checkTableCreatedInDb(SqliteDatabase *db)
{
    return createTable(db, kCreate, __LINE__);
}

bool KeyWordDao::updateKeyBooks(const QString &kid, const QString &words)
{
    Database db = openDateBase();
    bool ok = false;
    if (db) {
        checkTableCreatedInDb(db.get());
        ok = replaceRow(db.get(), QStringLiteral("DELETE from keybooks where kid=?"), kid,
                        QStringLiteral("INSERT INTO keybooks (kid,words,OTHER_INFO,UPDATE_TIME) VALUES (?,?,?,?)"),
                        {kid, words, QVariant(), Clock::now()});
    }
    if (ok)
        qCDebug(lcStore) << "updateKeyBooks 成功";
    else
        qCWarning(lcStore) << "updateKeyBooks 失败";
    return ok;
}

QString KeyWordDao::queryKeyBooksById(const QString &kid)
{
    Database db = openDateBase();
    if (!db)
        return QString();
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs = db->executeQuery(QStringLiteral("SELECT * from keybooks where kid=?"), {kid});
    QString words;
    // kid is the primary key, so this runs at most once; a NULL in words reads as the empty text,
    // just like a missing row.
    while (rs.next())
        words = rs.stringForColumn(QStringLiteral("words")).value_or(QString());
    return words;
}

bool KeyWordDao::updateKeyWordList(const QString &kid, const QVariantList &list)
{
    // An empty list becomes "[]", so it is stored as a row and not taken for a missing one.
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
    const std::optional<QString> sealed = EnvelopeCipher::encryptDES(json, envelopeKey());
    // Leaving before the row is touched keeps the list stored earlier.
    if (!sealed)
        return false;
    return updateKeyBooks(kid, *sealed);
}

std::optional<QVariantList> KeyWordDao::queryKeyWordList(const QString &kid)
{
    const QString stored = queryKeyBooksById(kid);
    if (stored.isEmpty())
        return std::nullopt;
    const std::optional<QString> json = EnvelopeCipher::decryptDES(stored, envelopeKey());
    if (!json)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
    // Malformed JSON gives a null document, which fails this test as an object does.
    if (!doc.isArray())
        return std::nullopt;
    return doc.array().toVariantList();
}
