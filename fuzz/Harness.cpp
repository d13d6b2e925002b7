/*
 * Prepares one process for many fuzz inputs and decides after each input whether the stored data
 * survived it. start sets up the application and the hub, then seeds a few rows through the same
 * intake the program uses and keeps copies of them. check reads those rows again and compares them
 * with the copies, which carry over from one input to the next. The remaining functions turn raw
 * input bytes into JSON, enciphered envelopes or single values for the targets. start must have
 * run before check or envelopeOf is called, and a broken expectation ends the process through
 * fail.
 */
#include "Harness.h"

#include "base/AppPaths.h"
#include "base/JsonText.h"
#include "base/LocationService.h"
#include "base/SecretStore.h"
#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/MsgEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/SqlClause.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

const QString kUser = QStringLiteral("fz01");
const QString kFriend = QStringLiteral("t1");
const QString kGroup = QStringLiteral("usergrp_g1");
// The position in these two lists matters: seed pairs each message id with the content at the same
// index, the snapshots keep the same order, and prune has exactly three placeholders for each
// list.
const QStringList kMessageIds = {QStringLiteral("seed-p2p"), QStringLiteral("seed-p2g"), QStringLiteral("seed-cmd")};
const QStringList kContactKeys = {QStringLiteral("pk-t1"), QStringLiteral("pk-g1"), QStringLiteral("pk-o1")};

// Rows stored before any input, read back as they stand.
QList<QVariantMap> g_messages;
// Unlike the messages' copies, these move on during the run: check replaces a row's copy when the
// input named its key.
QList<QVariantMap> g_contacts;
int g_checks = 0;

// New rows are cleared now and then, so the checks of a long run keep their speed.
constexpr int kPruneEvery = 500;

// Wraps content in the form the intake takes. The update time is fixed, so the seeded records do
// not differ from run to run.
QVariantMap record(const QString &id, const QVariantMap &content)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("update_time"), QStringLiteral("20240301101500000")},
            {QStringLiteral("content"), content}};
}

// Copies every column under its name, so a later comparison of two rows notices a change in
// whichever column it happens, including columns added to the table later.
QVariantMap rowOf(const SqliteResultSet &rs)
{
    QVariantMap row;
    const QStringList names = rs.columnNames();
    for (int i = 0; i < names.size(); ++i)
        row.insert(names.at(i), rs.valueForColumnIndex(i));
    return row;
}

const SqlClause kMessageById = "SELECT * FROM message WHERE id=?";
const SqlClause kContactByKey = "SELECT * FROM contacts WHERE PK_ID=?";

// An empty answer means just one thing, that no row has this key: a database that does not open
// aborts instead. The values are copied into the map while the result set and its connection are
// still alive.
std::optional<QVariantMap> readRow(const SqlClause &select, const QString &value)
{
    DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    if (!db)
        Harness::fail(QStringLiteral("the database does not open"));
    SqliteResultSet rs = db->executeQuery(select.text(), {value});
    if (!rs.next())
        return std::nullopt;
    return rowOf(rs);
}

// Answers one row for each value in the order given, so index i in the copies belongs to index i
// in the key list. A missing row aborts, since a gap would shift the rows after it.
QList<QVariantMap> snapshot(const SqlClause &select, const QStringList &values)
{
    QList<QVariantMap> rows;
    for (const QString &value : values) {
        const std::optional<QVariantMap> row = readRow(select, value);
        if (!row)
            Harness::fail(QStringLiteral("seeding: row %1 was not stored").arg(value));
        rows.append(*row);
    }
    return rows;
}

// The user is set before anything is stored, because the store's folder follows the signed-in
// user. The copies are taken last, from the database and not from the values passed in, so they
// hold whatever the intake made of them.
void seed()
{
    DataEngine *hub = DataEngine::getInstance();
    hub->setUserId(kUser);
    hub->setUserPassword(QStringLiteral("pw"));
    hub->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), QStringLiteral("real01"));
    const QVariantList rows{
        QVariantMap{{"PK_ID", kContactKeys.at(0)}, {"ID", kFriend}, {"NAME", QStringLiteral("甲")}, {"TYPE", "T"},
                    {"OPERATE", "U"}},
        QVariantMap{{"PK_ID", kContactKeys.at(1)}, {"ID", kGroup}, {"NAME", QStringLiteral("乙组")}, {"TYPE", "G"},
                    {"OPERATE", "U"}, {"IS_ACTIVATED", "1"}},
        QVariantMap{{"PK_ID", kContactKeys.at(2)}, {"ID", "o1"}, {"NAME", QStringLiteral("丙%_'")}, {"TYPE", "O"},
                    {"OPERATE", "U"}},
    };
    if (!ContactDao::updateDBWithSQLiteStatement(rows, false))
        Harness::fail(QStringLiteral("seeding: the directory was not stored"));
    const QVariantMap text{{"mediaType", "text"}, {"text", QStringLiteral("你好")}, {"sendTime", "20240301101500000"}};
    QVariantMap p2p = text;
    // Merging replaces keys already present and adds the others, so the three messages share the
    // type, text and time and differ in their addressing.
    p2p.insert({{"messageType", "p2p"}, {"senderId", kFriend}, {"receiverId", kUser}});
    QVariantMap p2g = text;
    p2g.insert({{"messageType", "p2g"}, {"senderId", kFriend}, {"receiverId", kGroup}, {"groupId", kGroup}});
    QVariantMap cmd = text;
    cmd.insert({{"messageType", "cmd"}, {"senderId", "system"}, {"receiverId", kUser}, {"businessId", "becomeFriend"}});
    const QList<QVariantMap> contents{p2p, p2g, cmd};
    for (int i = 0; i < kMessageIds.size(); ++i) {
        const RecordIntake::Taken intake = hub->takeInRecord(record(kMessageIds.at(i), contents.at(i)));
        if (intake.outcome != RecordIntake::Taken::Stored)
            Harness::fail(QStringLiteral("seeding: message %1 was not stored").arg(kMessageIds.at(i)));
    }
    // Work the intake queued runs before the copies are taken; otherwise a change it makes to a
    // seeded row would be blamed on the first input.
    QCoreApplication::processEvents();
    g_messages = snapshot(kMessageById, kMessageIds);
    g_contacts = snapshot(kContactByKey, kContactKeys);
}

// Removes what inputs added and spares the seeded rows. Another seeded id needs another
// placeholder here, or its row would be deleted and the next check would report it gone. Sessions
// can go entirely, as no copy of them is compared.
void prune()
{
    DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    QVariantList messages(kMessageIds.cbegin(), kMessageIds.cend());
    QVariantList contacts(kContactKeys.cbegin(), kContactKeys.cend());
    db->executeUpdate(QStringLiteral("DELETE FROM message WHERE id NOT IN (?,?,?)"), messages);
    db->executeUpdate(QStringLiteral("DELETE FROM contacts WHERE PK_ID NOT IN (?,?,?)"), contacts);
    db->executeUpdate(QStringLiteral("DELETE FROM messagesession"));
}

} // namespace

namespace Harness {

void start(int *argc, char ***argv)
{
    // Wire times are read in local time: one zone for every run, so a finding repeats.
    qputenv("TZ", "UTC");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    // Never deleted, so it lasts as long as the process; it also keeps a reference to argc, which
    // therefore has to stay valid.
    new QCoreApplication(*argc, *argv);
    // Static, so the folder outlives this function: a plain local would delete it on return, while
    // the store still lies in it.
    static QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    // Keychain, data folder and location source are settled before the hub is first asked for
    // here, so that seeding already works under them.
    SecretStore::instance().setKeychainEnabled(false);
    AppPaths::setDataFolder(folder.path());
    LocationService::setSystemSourceEnabled(false);
    // The requests fail at once; asking the system for a proxy first would only slow them.
    QNetworkProxyFactory::setUseSystemConfiguration(false);

    DataEngine *hub = DataEngine::getInstance();
    // No server, no broker: every request fails at once, and a failed push connect
    // is not tried again while the run lasts.
    hub->serverEngine()->setServerName(QString());
    hub->serverEngine()->setServerPort(QString());
    hub->msgEngine()->setMsgServerName(QString());
    hub->msgEngine()->setMsgServerPort(QString());
    hub->setMsgBroadcastName(QStringLiteral("MessageBroadcast"));
    const int hour = 3600 * 1000;
    hub->msgEngine()->setReconnectDelay(hour);
    hub->msgEngine()->setMaxReconnectDelay(hour);
    hub->msgEngine()->setConnectTimeout(hour);
    // Comes last, since it writes into the data folder and through the hub configured above.
    seed();
}

QString user() { return kUser; }
QString seededGroupId() { return kGroup; }
QString seededFriendId() { return kFriend; }
QString seededMessageId() { return kMessageIds.first(); }

void check(const QSet<QString> &contactKeysNamed)
{
    // A handler run in one pass may queue more work for the next; the fixed count keeps an input
    // that goes on queueing from holding the run here.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    DataEngine *hub = DataEngine::getInstance();
    // Checked before the rows, because another user means another store, and the seeded rows would
    // then be reported as gone instead of the real cause.
    if (hub->userId() != kUser)
        fail(QStringLiteral("the signed-in user changed to \"%1\"").arg(hub->userId()));
    for (int i = 0; i < kMessageIds.size(); ++i) {
        const std::optional<QVariantMap> row = readRow(kMessageById, kMessageIds.at(i));
        if (!row)
            fail(QStringLiteral("stored message %1 is gone").arg(kMessageIds.at(i)));
        if (*row != g_messages.at(i))
            fail(QStringLiteral("stored message %1 changed").arg(kMessageIds.at(i)));
    }
    for (int i = 0; i < kContactKeys.size(); ++i) {
        const std::optional<QVariantMap> row = readRow(kContactByKey, kContactKeys.at(i));
        // Stands before the look at the named keys, so an input may change a row it names but not
        // make it vanish.
        if (!row)
            fail(QStringLiteral("stored directory row %1 is gone").arg(kContactKeys.at(i)));
        // For example, an input naming "pk-t1" with a new NAME passes, and the new row becomes the
        // copy; a following input that does not name "pk-t1" must leave that new NAME in place.
        if (contactKeysNamed.contains(kContactKeys.at(i)))
            g_contacts[i] = *row; // the input's own row: what the next input must leave alone
        else if (*row != g_contacts.at(i))
            fail(QStringLiteral("stored directory row %1 changed").arg(kContactKeys.at(i)));
    }
    DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    SqliteResultSet rs = db->executeQuery(QStringLiteral("PRAGMA integrity_check"));
    // SQLite answers a single row "ok" for a sound database and descriptions of the damage
    // otherwise. No row at all leaves the verdict empty, which fails too.
    const QString verdict = rs.next() ? rs.stringForColumnIndex(0).value_or(QString()) : QString();
    if (verdict != QLatin1String("ok"))
        fail(QStringLiteral("integrity check: %1").arg(verdict));
    // The first pruning follows the 500th completed check, the next the 1000th, each after the
    // comparisons are done.
    if (++g_checks % kPruneEvery == 0)
        prune();
}

void fail(const QString &what)
{
    std::fprintf(stderr, "\n==FINDING== %s\n", what.toUtf8().constData());
    // abort does not promise to write out buffered streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// The keys go to check as the rows the input may change. Anything without a list under "updates"
// gives an empty set, which holds every seeded row to its copy; a row whose PK_ID has no text form
// is passed over.
QSet<QString> directoryKeysOf(const QVariant &txl)
{
    QSet<QString> keys;
    const QVariant updates = txl.toMap().value(QStringLiteral("updates"));
    if (updates.typeId() != QMetaType::QVariantList)
        return keys;
    for (const QVariant &row : updates.toList()) {
        const QVariant key = row.toMap().value(QStringLiteral("PK_ID"));
        if (const std::optional<QString> text = JsonText::textOf(key))
            keys.insert(*text);
    }
    return keys;
}

QVariant jsonOf(const uint8_t *data, size_t size)
{
    QJsonParseError error;
    // The byte array only borrows the input, which is enough as parsing ends before this function
    // returns. The top level must be an object or an array: a bare 42 is a parse error and comes
    // back invalid, as does empty input.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (error.error != QJsonParseError::NoError)
        return QVariant();
    return doc.toVariant();
}

QByteArray envelopeOf(const QVariantMap &data)
{
    const QVariantMap envelope{
        {QStringLiteral("head"), QVariantMap{{QStringLiteral("success"), QStringLiteral("true")},
                                             {QStringLiteral("code"), 0}}},
        {QStringLiteral("data"), data}};
    // Built in the order the decoder undoes: JSON text first, then the cipher, then Base64 around
    // it.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(envelope)).toJson(QJsonDocument::Compact);
    const std::optional<QByteArray> cipher =
        EnvelopeCipher::encryptBytes(json, DataEngine::getInstance()->envelopeKey().toUtf8());
    if (!cipher)
        fail(QStringLiteral("the envelope key does not encipher"));
    return cipher->toBase64();
}

QString Bytes::text(int max)
{
    // The first byte asks for the length: with max 24, a byte of 30 asks for 30 % 25 = 5. Once the
    // input is used up, byte() gives 0 and the text is empty.
    const int length = std::min<int>(byte() % (max + 1), int(m_size - std::min(m_at, m_size)));
    // The length counts bytes, not characters, so a character cut at the end is read as a
    // replacement character.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(m_data + m_at), length);
    m_at += size_t(length);
    return text;
}

// One byte picks the kind, and kinds 21 and 22 call this function again for what they hold: the
// bytes 21, 22, 1 give {"k": [true]}. Each level uses up a byte, and a spent input yields 0, the
// null case, so the nesting ends with the input.
QVariant valueOf(Bytes &bytes)
{
    switch (bytes.byte() % 24) {
    case 0: return QVariant::fromValue(nullptr);
    case 1: return true;
    case 2: return false;
    case 3: return 0.0;
    case 4: return -1.0;
    case 5: return 0.1;
    case 6: return 1e300;
    case 7: return -1e300;
    case 8: return 9223372036854775808.0;   // 2^63, one past the largest 64-bit integer
    case 9: return -9223372036854775808.0;  // -2^63
    case 10: return 1e19;
    case 11: return std::numeric_limits<double>::denorm_min();
    case 12: return QString();
    case 13: return QStringLiteral("login_destory");
    case 14: return QStringLiteral("cmd");
    case 15: return QStringLiteral("p2p");
    case 16: return QStringLiteral("p2g");
    case 17: return kUser;
    case 18: return kGroup;
    // Takes a second byte for the choice: 19 followed by 4 gives 4 % 3 = 1, "seed-p2g".
    case 19: return kMessageIds.at(bytes.byte() % kMessageIds.size());
    case 20: return QStringLiteral("a,'b%_\\,c");
    case 21: return QVariantMap{{QStringLiteral("k"), valueOf(bytes)}};
    case 22: return QVariantList{valueOf(bytes)};
    // Reached by 23 alone; the bytes 23, 2, 'a', 'b' give "ab".
    default: return bytes.text(24);
    }
}

} // namespace Harness
