/*
 * Runs the record class and the store's data access classes against a real SQLite file and checks
 * what ends up in it: extra fields as JSON text, times as fractional seconds, texts as UTF-8 bytes
 * and tables with fixed column lists. Qt Test calls initTestCase once and init before each test
 * function and each data row, so the counts and lookups here rely on the fresh user that init sets
 * up. A slot ending in _data supplies the rows that the slot of the same name fetches. Two tests
 * go the other way and check that a broken database file or a refused statement gives an empty
 * result or false.
 */
#include "StoreFixture.h"

#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/ORMRecord.h"
#include "data/store/PublicAccountDao.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestOrmRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { StoreFixture::setUp(m_dir); }
    void init() { StoreFixture::useFreshUser(); }

    void extraFieldsTextIsQtsJson_data();
    void extraFieldsTextIsQtsJson();
    void getValueWithoutExtraFields_data();
    void getValueWithoutExtraFields();
    void putValueBuildsAndRemovesKeys();
    void putValuesMergesAndNoneChangesNothing();
    void timeKeepsItsFractionAndNoTimeStaysNone();
    void wireTimes_data();
    void wireTimes();
    void tablesHaveTheirExactColumns_data();
    void tablesHaveTheirExactColumns();
    void everyOperationFailsQuietlyWithoutADatabase();
    void queriesRefuseWritesAndSecondStatements();
    void boundTextsAreStoredAsTheirUtf8_data();
    void boundTextsAreStoredAsTheirUtf8();

private:
    // QTemporaryDir deletes its directory when it is destroyed. As a member it outlives every test
    // slot, which the store needs because setUp receives it only once.
    QTemporaryDir m_dir;
};

// The extra fields' text is exactly the compact JSON Qt writes for the same map.
void TestOrmRecord::extraFieldsTextIsQtsJson_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::newRow("empty") << QVariantMap();
    QTest::newRow("one number text") << QVariantMap{{"number", "20100000"}};
    // The map orders its keys by character code, so the text is {"Z":"x y/z~!","a":"","b":"2"}:
    // upper case comes before lower case, and the slash is not escaped.
    QTest::newRow("several, sorted") << QVariantMap{{"b", "2"}, {"a", ""}, {"Z", "x y/z~!"}};
    QTest::newRow("quote and backslash") << QVariantMap{{"a", "say \"hi\" \\"}};
    QTest::newRow("control characters") << QVariantMap{{"a", "tab\there\nline\x01"}};
    // JSON requires escapes only below 0x20, so 0x7f goes into the text as it is.
    QTest::newRow("delete character") << QVariantMap{{"a", "\x7f"}};
    QTest::newRow("chinese") << QVariantMap{{"a", QStringLiteral("王伟")}, {QStringLiteral("键"), "1"}};
    QTest::newRow("a quote in a key") << QVariantMap{{"k\"", "v"}};
    // Values that are not text keep their JSON type and get no quotes: {"a":1,"b":true,"c":null}.
    QTest::newRow("other types") << QVariantMap{{"a", 1}, {"b", true}, {"c", QVariant::fromValue(nullptr)}};
    QTest::newRow("nested") << QVariantMap{{"a", QVariantMap{{"b", "c"}}}, {"d", QVariantList{"e"}}};
    QTest::newRow("text after a number") << QVariantMap{{"a", 1.5}, {"b", "x"}};
}

void TestOrmRecord::extraFieldsTextIsQtsJson()
{
    // The expected text is produced by Qt at run time rather than written out here, so the
    // comparison follows whichever Qt the test is linked with.
    QFETCH(QVariantMap, map);
    QCOMPARE(ORMRecord::jsonObjectText(map),
             QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact)));
}

void TestOrmRecord::getValueWithoutExtraFields_data()
{
    QTest::addColumn<std::optional<QString>>("otherInfo");
    // Four ways of having no usable object: no text at all, empty text, text that does not parse,
    // and a bare number that has no keys.
    QTest::newRow("none") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QString());
    QTest::newRow("not json") << std::optional<QString>(QStringLiteral("{broken"));
    QTest::newRow("a count, not an object") << std::optional<QString>(QStringLiteral("12"));
}

void TestOrmRecord::getValueWithoutExtraFields()
{
    QFETCH(std::optional<QString>, otherInfo);
    ORMRecord record;
    record.setOtherInfo(otherInfo);
    // A failed lookup gives an invalid QVariant, and the whole map is reported as none rather than
    // as an empty map.
    QVERIFY(!record.getValue(QStringLiteral("any")).isValid());
    QVERIFY(!record.getOtherInfoContentMap());
}

void TestOrmRecord::putValueBuildsAndRemovesKeys()
{
    ORMRecord record;
    // The value comes first and the key second. The record has no text yet, so this first put has
    // to create the object.
    record.putValue(QStringLiteral("v"), QStringLiteral("k"));
    QCOMPARE(record.getOtherInfoContentMap(), std::optional<QVariantMap>(QVariantMap{{"k", "v"}}));

    record.putValue(QVariantMap{{"n", 1}}, QStringLiteral("nested"));
    // An invalid QVariant removes the key instead of storing a null under it, so only "nested" is
    // left.
    record.putValue(QVariant(), QStringLiteral("k"));
    const QVariantMap left = *record.getOtherInfoContentMap();
    QCOMPARE(left.keys(), QStringList{"nested"});
    // The inner map has been written to text and parsed again, and its number still reads as 1.
    QCOMPARE(left.value("nested").toMap().value("n").toInt(), 1);

    // Text that does not parse counts as an empty object.
    record.setOtherInfo(QStringLiteral("not json"));
    record.putValue(QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(record.getValue(QStringLiteral("y")).toString(), QStringLiteral("x"));
}

void TestOrmRecord::putValuesMergesAndNoneChangesNothing()
{
    ORMRecord empty;
    // Merging nothing into a record without text must not create an empty object: otherInfo stays
    // none.
    empty.putValues(std::nullopt);
    QVERIFY(!empty.otherInfo());

    ORMRecord record;
    record.setOtherInfo(QStringLiteral("{\"a\":\"1\",\"b\":\"2\"}"));
    // The raw text is compared, not the parsed map, so even rewriting the same content in another
    // form would show.
    const auto before = record.otherInfo();
    record.putValues(std::nullopt);
    QCOMPARE(record.otherInfo(), before);
    // Keys in both maps take the new value and the others stay: b goes from 2 to 3, c is added and
    // a keeps 1.
    record.putValues(QVariantMap{{"b", "3"}, {"c", "4"}});
    QCOMPARE(*record.getOtherInfoContentMap(), (QVariantMap{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
}

void TestOrmRecord::timeKeepsItsFractionAndNoTimeStaysNone()
{
    // This is 1700000000.123 seconds. A double of that size resolves steps well below a
    // microsecond, so the milliseconds survive being stored as a real number.
    const QDateTime withFraction = QDateTime::fromMSecsSinceEpoch(1700000000123);
    Message timed;
    timed.setMID(QStringLiteral("m1"));
    timed.setUpdate_time(withFraction);
    Message untimed;
    untimed.setMID(QStringLiteral("m2"));
    QVERIFY(MessageDao::insertMessage2DB(timed));
    QVERIFY(MessageDao::insertMessage2DB(untimed));

    QCOMPARE(MessageDao::queryMsgByID(QStringLiteral("m1"))->update_time(), std::optional<QDateTime>(withFraction));
    // A message without a time reads back without one; the insert does not fill in the current
    // time.
    QVERIFY(!MessageDao::queryMsgByID(QStringLiteral("m2"))->update_time());
    // Stored as a real number of seconds, never as text.
    SqliteResultSet rs = StoreFixture::query(QStringLiteral("select typeof(UPDATE_TIME) t from message where id='m1'"));
    // A column declared as date has numeric affinity in SQLite, which turns a real without a
    // fraction into an integer. The .123 is therefore needed for typeof to answer "real".
    QVERIFY(rs.next());
    QCOMPARE(rs.stringForColumn("t"), std::optional<QString>(QStringLiteral("real")));
}

void TestOrmRecord::wireTimes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<QDateTime>>("expected");
    // The accepted form is 17 digits: year, month, day, hour, minute, second and three digits of
    // milliseconds, read as local time. 20240229235959999 is the last millisecond of a leap day.
    QTest::newRow("local time with milliseconds")
        << QVariant("20240229235959999")
        << std::optional(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::LocalTime));
    // 2023 is not a leap year, so the digits have the right form but name no real day. The result
    // is none, not a date moved on to 1 March.
    QTest::newRow("no such day") << QVariant("20230229101010000") << std::optional<QDateTime>();
    QTest::newRow("month 13") << QVariant("20241301101010000") << std::optional<QDateTime>();
    QTest::newRow("hour 24") << QVariant("20240101240000000") << std::optional<QDateTime>();
    // One digit short: 16 instead of 17.
    QTest::newRow("short") << QVariant("2024010110101000") << std::optional<QDateTime>();
    QTest::newRow("not digits") << QVariant("2024-01-01 10:10:10") << std::optional<QDateTime>();
    // A JSON null arrives as a valid QVariant holding nullptr, whereas a missing key gives an
    // invalid QVariant. Both mean no time.
    QTest::newRow("null") << QVariant::fromValue(nullptr) << std::optional<QDateTime>();
    QTest::newRow("missing") << QVariant() << std::optional<QDateTime>();
}

void TestOrmRecord::wireTimes()
{
    QFETCH(QVariant, value);
    QFETCH(std::optional<QDateTime>, expected);
    QCOMPARE(DateBaseHelper::wireDateOf(value), expected);
}

void TestOrmRecord::tablesHaveTheirExactColumns_data()
{
    // SQLite keeps the column part of a CREATE TABLE statement as it was written, so spacing,
    // quoting and the case of names all count in this comparison. Changing even a blank in a
    // table's definition fails its row.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::newRow("message") << "message"
                             << "('id' text PRIMARY KEY  NOT NULL  UNIQUE ,'receiverId' text,'sequences' text, "
                                "'user_id' text,'senderId' text,'messageType' text,'mediaType' text,'state' "
                                "text,'length' text,'mesSesion_sess_id' text ,'ut_id' text,'text' text,'OTHER_INFO' "
                                "text,'UPDATE_TIME' date)";
    QTest::newRow("messagesession")
        << "messagesession"
        << "('sess_id' text PRIMARY KEY  NOT NULL  UNIQUE ,'sessionPic' text,'text' text, 'title' text,'badgeNumber' "
           "int,'sessionType' text,'oppositeId' text,'isremind' text,'OTHER_INFO' text,'UPDATE_TIME' date)";
    QTest::newRow("keybooks") << "keybooks"
                              << "('kid' text PRIMARY KEY  NOT NULL  UNIQUE ,'words'  text,'OTHER_INFO' "
                                 "text,'UPDATE_TIME' date)";
    QTest::newRow("contacts")
        << "contacts"
        << "('PK_ID' text PRIMARY KEY  NOT NULL  UNIQUE ,'ID' text,'NAME' text, 'PROF_NAME' text,'CLASS_NAME' "
           "text,'NJ' text,'HEAD_IMG' text,'SEX' text,'QP' text,'REF_ID' text,'TYPE' text,'DEPT' text,'OPERATE' "
           "text,'IS_ACTIVATED' text,'CREATE_USER' text ,'ORG_TYPE' text,'HAS_CHILD' text,'OTHER_INFO' "
           "text,'UPDATE_TIME' date)";
    QTest::newRow("publicaccount")
        << "publicaccount"
        << "('appId' text PRIMARY KEY  NOT NULL  UNIQUE ,'appName' text,'type' text, 'sort' text,'qp' "
           "text,'initialWord' text,'funcDesc' text,'headImg' text,'subscribeStatus' text,'isRecommend' "
           "text,'isReceive' text,'disableChat' text,'OTHER_INFO' text,'UPDATE_TIME' date,'isBasic' text,'isBanner' "
           "text,'appType' text,'isHome' text,'userSort' text)";
    QTest::newRow("datadict") << "datadict"
                              << "('dictdataId' text PRIMARY KEY  NOT NULL  UNIQUE ,'dictdataName' "
                                 "text,'dictdataOrder' text, 'dictdataValue' text,'dicttypeId' text,'dictdataDesc' "
                                 "text,'OTHER_INFO' text,'UPDATE_TIME' date)";
}

void TestOrmRecord::tablesHaveTheirExactColumns()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    // Any call of a class creates its table.
    MessageDao::isExistMessageById(QStringLiteral("x"));
    MessageSessionDao::queryMsgCountNoread();
    KeyWordDao::queryKeyBooksById(QStringLiteral("x"));
    ContactDao::queryChildCount(QStringLiteral("x"));
    PublicAccountDao::queryForId(QStringLiteral("x"));
    DataDictDao::queryDataDict({});
    SqliteResultSet rs =
        StoreFixture::query(QStringLiteral("select sql from sqlite_master where type='table' and name=?"), {table});
    QVERIFY(rs.next());
    // Everything before the first bracket is cut off, so the comparison starts at the column list
    // and does not depend on how the statement introduces the table name.
    const QString sql = *rs.stringForColumn("sql");
    QCOMPARE(sql.mid(sql.indexOf(QLatin1Char('('))), columns);
    QVERIFY(QFile::exists(DataEngine::getInstance()->dataPath() + QStringLiteral("DBArray.sqlite")));
}

void TestOrmRecord::everyOperationFailsQuietlyWithoutADatabase()
{
    // WriteOnly truncates the file, and the bytes written have no SQLite header, so opening it as
    // a database fails. Each call below then has to report that through its return value.
    QFile junk(DateBaseHelper::databasePath());
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QVERIFY(!DateBaseHelper::openDateBase());

    Message message;
    message.setMID(QStringLiteral("m"));
    QVERIFY(!MessageDao::insertMessage2DB(message));
    QVERIFY(MessageDao::queryMessageBySessionId(QStringLiteral("s")).isEmpty());
    QVERIFY(!MessageDao::queryMsgByID(QStringLiteral("m")));
    // Zero is also the answer for a store without unread messages, so a caller cannot tell the two
    // cases apart. The same goes for the empty lists below.
    QCOMPARE(MessageSessionDao::queryMsgCountNoread(), 0);
    QVERIFY(MessageSessionDao::getAllMessageSession().isEmpty());
    QVERIFY(!MessageIntake::updateDBWithSQLiteStatement(
        QVariantMap{{"id", "m"}, {"content", QVariantMap{{"messageType", "cmd"}, {"mediaType", "text"}}}}));
    QVERIFY(!ContactDao::updateDBWithSQLiteStatement(QVariantList{QVariantMap{{"PK_ID", "a"}}}, true));
    QVERIFY(!ContactDao::getContactById(QStringLiteral("a")));
    QVERIFY(ContactDao::queryAllOrgWithCount().isEmpty());
    QVERIFY(!PublicAccountDao::updateDBWithSQLiteStatement({}));
    QVERIFY(PublicAccountDao::getHomePublicAccount().isEmpty());
    // With a working database this call succeeds even for an empty list, so the false here comes
    // from the database and not from having nothing to write.
    QVERIFY(!DataDictDao::updateDataDictWithType({}, QStringLiteral("6")));
    QVERIFY(DataDictDao::queryDataDict({}).isEmpty());
    QVERIFY(!KeyWordDao::updateKeyBooks(QStringLiteral("k"), QStringLiteral("w")));
    QCOMPARE(KeyWordDao::queryKeyBooksById(QStringLiteral("k")), QString());
}

void TestOrmRecord::queriesRefuseWritesAndSecondStatements()
{
    // One stored contact serves as the witness: it must still be there after the three attempts
    // below.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        QVariantList{QVariantMap{{"PK_ID", "p1"}, {"ID", "1"}, {"NAME", "甲"}, {"OPERATE", "U"}}}));
    // The text is refused as a whole. Its leading select would match the stored contact, yet no
    // row comes back.
    QCOMPARE(ContactDao::getDistinctContactByWhere(QStringLiteral("select * from contacts; delete from contacts"))
                 .size(),
             0);
    QCOMPARE(ContactDao::getDistinctContactByWhere(QStringLiteral("delete from contacts")).size(), 0);
    // Here the caller supplies only the condition, and the second statement hides behind its
    // semicolon.
    QCOMPARE(ContactDao::getContactByWhere("where 1=1; drop table contacts").size(), 0);
    QCOMPARE(StoreFixture::count("contacts"), 1);
    // The same method finds the contact with a single select and a bound value, so the zeros above
    // are refusals and not a query that never works.
    QCOMPARE(ContactDao::getDistinctContactByWhere(QStringLiteral("select * from contacts where NAME=?"), {"甲"}).size(),
             1);
    // A caller that closes the connection it was given does not break the next call.
    DateBaseHelper::openDateBase()->close();
    QVERIFY(ContactDao::getContactById(QStringLiteral("1")));
}

// A bound text is stored as the bytes QString::toUtf8 makes of it, whatever it holds.
void TestOrmRecord::boundTextsAreStoredAsTheirUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString("");
    QTest::newRow("ascii") << QStringLiteral("p2p_20100000");
    QTest::newRow("chinese") << QStringLiteral("第1条消息，王伟");
    // These characters take two UTF-16 units each but four bytes in UTF-8, so a byte count derived
    // from the string length would be wrong.
    QTest::newRow("outside the basic plane") << QStringLiteral("笑\U0001F600\U0001F468\u200D\U0001F469");
    // A high and a low surrogate separated by "a" form no pair. UTF-8 has no encoding for either,
    // so the store must make the same substitution as toUtf8.
    QTest::newRow("lone surrogates") << QString(QChar(0xD83D)) + QStringLiteral("a") + QChar(0xDE00);
    // The length 3 is given explicitly because reading up to the terminator would stop after "a".
    // The expected hex is 610062.
    QTest::newRow("nul inside") << QString(QStringLiteral("a\0b").data(), 3);
    // Each character takes three bytes, so this text is 300000 bytes long and is bound twice in
    // one statement.
    QTest::newRow("long") << QStringLiteral("长").repeated(100000);
}

void TestOrmRecord::boundTextsAreStoredAsTheirUtf8()
{
    QFETCH(QString, text);
    const DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    // Columns without a type have no affinity, so SQLite stores the bound values without
    // converting them.
    QVERIFY(db->executeUpdate(QStringLiteral("CREATE TABLE IF NOT EXISTS texts (a, b, c)")));
    QVERIFY(db->executeUpdate(QStringLiteral("DELETE FROM texts")));
    // Several texts in one statement, each after the bytes of the one before.
    QVERIFY(db->executeUpdate(QStringLiteral("INSERT INTO texts VALUES (?, ?, ?)"), {text, QStringLiteral("后"), text}));
    // hex() returns the stored bytes as plain ASCII, so a NUL or an odd character cannot be
    // altered on the way back. It writes upper case, which is why the expected value is raised
    // too.
    SqliteResultSet rs = db->executeQuery(QStringLiteral("SELECT hex(a), hex(b), hex(c) FROM texts"));
    QVERIFY(rs.next());
    const QString hex = QString::fromLatin1(text.toUtf8().toHex().toUpper());
    QCOMPARE(rs.stringForColumnIndex(0).value_or(QString()), hex);
    // The middle text is the same in every row, E5908E, so a wrong start or length in its
    // neighbours would show up here.
    QCOMPARE(rs.stringForColumnIndex(1).value_or(QString()), QString::fromLatin1(QStringLiteral("后").toUtf8().toHex().toUpper()));
    QCOMPARE(rs.stringForColumnIndex(2).value_or(QString()), hex);
}

// The main function uses a QCoreApplication, so no display is needed. The moc output has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestOrmRecord)
#include "tst_ormrecord.moc"
