/*
 * Checks how directory rows get into a user's contacts table and what the readers then answer. A
 * test hands wire rows, mostly built by row(), to ContactDao::updateDBWithSQLiteStatement and
 * looks at the result through ContactDao or by plain SQL through StoreFixture. The tests share one
 * user and one database file, so init() has to empty contacts and message sessions before each of
 * them. Loads are deltas unless their second argument is true, which clears the table first.
 */
#include "StoreFixture.h"

#include "base/DatePlugins.h"
#include "base/StringPlugins.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSessionDao.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <limits>
#include <type_traits>

namespace {
// A fixed user id, unlike the fresh users of other store tests. The keys of friend and stranger
// rows are built from it, such as dir01_f1_Friend or strangerdir01.
const QString kMe = QStringLiteral("dir01");

// One directory row as the server sends it. PK_ID is the row's own key, while ID names the person
// or unit and may occur in several rows, one for each REF_ID it stands under. TYPE "O" is a unit
// or group; OPERATE "D" marks a withdrawn row.
QVariantMap row(const QString &pk, const QString &id, const QString &name, const QString &refId,
                const QString &type = "T", const QString &operate = "U")
{
    return {{"PK_ID", pk}, {"ID", id}, {"NAME", name}, {"REF_ID", refId}, {"TYPE", type}, {"OPERATE", operate}};
}

// Every stored row, each value with its kind, in key order.
QStringList storedRows()
{
    // The column list comes from the data-access class, so each value is found by name and the
    // texts do not depend on the order in which the table was created.
    const QStringList columns = ContactDao::readColumns();
    // Ordering by key makes two loads comparable line by line, whatever order their rows were
    // written in.
    SqliteResultSet rs = StoreFixture::query(QStringLiteral("select * from contacts order by PK_ID"));
    QStringList out;
    while (rs.next()) {
        QStringList values;
        for (const QString &column : columns) {
            // The kind shows: a number, a text (quoted), a blob or no value.
            const QVariant &value = rs.valueForColumn(column);
            // The quotes keep kinds apart that would otherwise look alike: the text 5 becomes '5',
            // the number 5 stays 5, and an empty text '' differs from NULL.
            if (value.isNull())
                values.append(QStringLiteral("NULL"));
            else if (value.typeId() == QMetaType::QString)
                values.append(QLatin1Char('\'') + value.toString() + QLatin1Char('\''));
            else if (value.typeId() == QMetaType::QByteArray)
                values.append(QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\''));
            else
                values.append(value.toString());
        }
        out.append(values.join(QLatin1Char('|')));
    }
    return out;
}

// Sorted, so callers compare which rows were found and not their order. The expected lists have to
// be in the same order, by character code: 张 before 数 before 李.
QStringList names(const QList<Contact> &list)
{
    QStringList out;
    for (const Contact &c : list)
        out.append(c.mNAME().value_or("(null)"));
    out.sort();
    return out;
}
}

class TestDirectoryStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { StoreFixture::setUp(m_dir); }
    void init();

    void loadSplitsColumnsAndExtraKeys();
    void laterRowWins();
    void largeLoadIsWrittenWholeInOrder();
    void loadTimesBindAsEachTimeAlone_data();
    void loadTimesBindAsEachTimeAlone();
    void withdrawnRowsAreHiddenFromLiveReaders();
    void badRowsAreSkipped_data();
    void badRowsAreSkipped();
    void numberKeysAreFoundByTheirText_data();
    void numberKeysAreFoundByTheirText();
    void clearingLoad();
    void rowsFromTheParsedReplyAreStoredAsTheirMaps_data();
    void rowsFromTheParsedReplyAreStoredAsTheirMaps();
    void keyWithAQuoteReplacesOnlyItsRow();
    void strangers();
    void nodeQueries();
    void searchTakesTheTextLiterally_data();
    void searchTakesTheTextLiterally();
    void nodeSummariesAndOrder();
    void relationSummaries();
    void recentContacts();
    void callerConditions();
    void namedReaders_data();
    void namedReaders();

private:
    QTemporaryDir m_dir;
};

// Runs before every test and every data row. An empty load that clears is itself the way to empty
// the table; the sessions go too, because the recent contacts are drawn from them.
void TestDirectoryStore::init()
{
    DataEngine::getInstance()->setUserId(kMe);
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
    MessageSessionDao::deleteMessageSessionAll();
}

void TestDirectoryStore::loadSplitsColumnsAndExtraKeys()
{
    // The keys that are no columns (AAA, NAME_EN, email) are expected in the row's extra
    // information; the others fill columns of their own.
    QVariantMap full = row("p1", "1", "甲", "org");
    full.insert("UPDATE_TIME", "20240102030405678");
    full.insert("email", "a@b.c");
    full.insert("IS_ACTIVATED", "1");
    // Extra keys that sort before, between and after the columns.
    full.insert("AAA", "first");
    // A QVariantMap is walked in key order, so this key comes right after NAME, of which it is a
    // longer form. A split that compared only the beginning of a key would take it for the column.
    full.insert("NAME_EN", "Jia");
    QVariantMap bare = row("p2", "2", "乙", "org");
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({full, bare}));

    const Contact a = *ContactDao::getContactByPKId("p1");
    QCOMPARE(a.mNAME(), std::optional<QString>("甲"));
    QCOMPARE(a.mIS_ACTIVATED(), std::optional<QString>("1"));
    // DEPT was not in the row, so its column holds no value, which is not the same as an empty
    // text.
    QVERIFY(!a.mDEPT());
    QCOMPARE(a.update_time(),
             std::optional(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::LocalTime)));
    QCOMPARE(*a.getOtherInfoContentMap(), (QVariantMap{{"AAA", "first"}, {"NAME_EN", "Jia"}, {"email", "a@b.c"}}));
    const Contact b = *ContactDao::getContactByPKId("p2");
    QVERIFY(!b.update_time());
    // A loaded row without extra keys stores an empty object, not a null. Rows of strangers, which
    // are not loaded this way, have no extra information at all.
    QCOMPARE(b.otherInfo(), std::optional<QString>("{}"));
}

// Each data row sets the whole process to another time zone. In such a TZ text the sign counts
// westwards, so CET-1 is one hour ahead of UTC and -5:30 is five and a half hours ahead.
void TestDirectoryStore::loadTimesBindAsEachTimeAlone_data()
{
    QTest::addColumn<QByteArray>("zone"); // the TZ of the process
    // Berlin's rules without the time-zone files: +1, +2 from the last Sunday of March
    // 02:00 to the last Sunday of October 03:00.
    const QByteArray berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    QTest::newRow("UTC") << QByteArray("UTC0");
    QTest::newRow("Berlin") << berlin;
    QTest::newRow("half-hour offset") << QByteArray("<+0530>-5:30");
}

// A load reads its time stamps with the local offset looked up once per hour: each
// binds as it would alone, in hours that change their offset too.
void TestDirectoryStore::loadTimesBindAsEachTimeAlone()
{
    QFETCH(QByteArray, zone);
    // Both the value and whether there was one are kept, because qgetenv gives an empty text for
    // an unset variable as well.
    const QByteArray before = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    // DatePlugins has to be told after each change of TZ, here and when the old value is put back,
    // or times would still be read by the zone before.
    DatePlugins::timeZoneChanged();
    // Three stamps share an hour. Then come both edges of Berlin's spring change, where 02:00 to
    // 03:00 does not exist, and of the autumn change, where that hour comes twice. The rest are a
    // very old date, impossible dates and times, a stamp one digit short, one ending in a letter,
    // an empty text, numbers and nulls.
    const QVariantList values = {"20240301080000000", "20240301085959999", "20240301081500000",
                                 "20240331015959999", "20240331020000000", "20240331023000000",
                                 "20240331030000000", "20241027013000000", "20241027020000000",
                                 "20241027023000000", "20241027025959999", "20241027030000000",
                                 "19000101000000000", "20240230080000000", "20240301246000000",
                                 "2024030108000000",  "2024030108000000x", "",
                                 QVariant(20240301080000000.0), QVariant(qlonglong(20240301080000000)),
                                 QVariant(), QVariant::fromValue(nullptr)};
    // The second pass reads the same stamps after all of them have been seen once, so an offset
    // kept from an earlier stamp must still give the right time.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QVariant &value : values) {
            // A date binds as its seconds since 1970.
            const auto seconds = [](const QVariant &bound) {
                // The two ways may bind a date in different forms, as a date or as a number of
                // seconds; both are brought to seconds before they are compared.
                return bound.typeId() == QMetaType::QDateTime ? double(bound.toDateTime().toMSecsSinceEpoch()) / 1000.0
                                                               : bound.toDouble();
            };
            // Alone: the time zone read for this one stamp.
            const std::optional<QString> text = DateBaseHelper::textOf(value);
            // The reference goes the long way, from the value to its text and from the text to a
            // date. A value without a text, such as null, has no date.
            const std::optional<QDateTime> date = text ? StringPlugins::dateFromString(*text) : std::nullopt;
            const QVariant alone = DateBaseHelper::bindDate(date);
            const QVariant inLoad = DateBaseHelper::WireTimes::bindValue(value);
            // An unreadable stamp must be unreadable in both ways; a load may not make up a time
            // where the single reading finds none.
            QVERIFY2(alone.isValid() == inLoad.isValid(), qPrintable(value.toString()));
            // The same moment; a local time that a change of offset passes twice names
            // two, and Qt itself may take either.
            const auto sameTime = [&date](double seconds) {
                // Seconds with a fraction are not exact in a double, so the product can lie a hair
                // beside the whole millisecond. Rounding gives that millisecond back.
                const qint64 msecs = qRound64(seconds * 1000);
                // In Berlin 02:30 on 27 October 2024 is both 00:30 and 01:30 UTC. Either moment
                // shows the same local date and time, so either is accepted. The lambda reads
                // through date and is called only where there is one.
                const QDateTime shown = QDateTime::fromMSecsSinceEpoch(msecs);
                return msecs == date->toMSecsSinceEpoch()
                       || (shown.date() == date->date() && shown.time() == date->time());
            };
            // Two unreadable stamps have already been found equal above, and there is no time in
            // them to compare.
            if (alone.isValid())
                QVERIFY2(sameTime(seconds(inLoad)), qPrintable(value.toString()));
            // A record's time reads as the same local date and time.
            const std::optional<QDateTime> wire = DateBaseHelper::wireDateOf(value);
            QCOMPARE(wire.has_value(), date.has_value());
            if (date) {
                QVERIFY2(sameTime(wire->toMSecsSinceEpoch() / 1000.0), qPrintable(value.toString()));
                QCOMPARE(wire->date(), date->date());
                QCOMPARE(wire->time(), date->time());
            }
        }
    }
    // An unset TZ must be unset again and not set to an empty text: the first means the system's
    // zone, the second can mean UTC.
    if (hadZone)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    DatePlugins::timeZoneChanged();
}

void TestDirectoryStore::laterRowWins()
{
    // Both rows have the key p1 and lie in the same load, so the second has to replace the first
    // inside one call.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row("p1", "1", "旧名", "org"), row("p1", "1", "新名", "org")}));
    QCOMPARE(StoreFixture::count("contacts"), 1);
    QCOMPARE(ContactDao::getContactById("1")->mNAME(), std::optional<QString>("新名"));
}

// A load of thousands of rows has its rows made ready on a thread beside the writing,
// in runs whose room is used again: every row is written, in order, keyless rows alone
// left out, a later row of a key winning also when the two lie runs apart.
void TestDirectoryStore::largeLoadIsWrittenWholeInOrder()
{
    constexpr int kRows = 2500;
    QVariantList rows;
    for (int i = 0; i < kRows; ++i) {
        QVariantMap r = row(QStringLiteral("p%1").arg(i), QString::number(i), QStringLiteral("名%1").arg(i), "org");
        r.insert("UPDATE_TIME", "20240102030405678");
        r.insert("number", QString::number(20100000 + i));
        // The null is of the kind that a JSON null becomes in a map, so the row looks like one
        // from the server. It hits the indexes 0, 97, 194 and so on up to 2425.
        if (i % 97 == 0)
            r.insert("PK_ID", QVariant::fromValue(nullptr)); // left out: no key
        rows.append(r);
    }
    // Later rows of keys written long before.
    for (int i : {1, 300, 1200})
        rows.append(row(QStringLiteral("p%1").arg(i), QString::number(i), QStringLiteral("新名%1").arg(i), "org"));
    int loaded = -1;
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(rows, false, &loaded));
    // The multiples of 97 below 2500, counted by rounding up: 2596 / 97 gives 26.
    const int keyless = (kRows + 96) / 97;
    // The number reported counts rows written, replacements included: 2503 - 26 = 2477. The table
    // then holds 2474, as three of them took the place of earlier rows.
    QCOMPARE(loaded, rows.size() - keyless);
    QCOMPARE(StoreFixture::count("contacts"), kRows - keyless);
    // Samples at the start, on both sides of 256 and 1024, and at the very end, where a row lost
    // or mixed up between two runs would show. None of them is keyless or replaced later. The
    // number in the extra information ties each row to its own index.
    for (int i : {2, 255, 256, 1023, 1024, 1025, kRows - 1}) {
        const std::optional<Contact> c = ContactDao::getContactByPKId(QStringLiteral("p%1").arg(i));
        QVERIFY2(c, qPrintable(QString::number(i)));
        QCOMPARE(c->mNAME(), std::optional<QString>(QStringLiteral("名%1").arg(i)));
        QCOMPARE(*c->getOtherInfoContentMap(), (QVariantMap{{"number", QString::number(20100000 + i)}}));
        QCOMPARE(c->update_time(), std::optional(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::LocalTime)));
    }
    for (int i : {1, 300, 1200})
        QCOMPARE(ContactDao::getContactByPKId(QStringLiteral("p%1").arg(i))->mNAME(),
                 std::optional<QString>(QStringLiteral("新名%1").arg(i)));
    // The row with ID 97 had no key, so it must not turn up by its ID either.
    QVERIFY(!ContactDao::getContactById("97"));
}

void TestDirectoryStore::withdrawnRowsAreHiddenFromLiveReaders()
{
    // The key of a friend row is made of the user, the friend and the relation: dir01_f1_Friend.
    const QString friendKey = kMe + "_f1_Friend";
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row(friendKey, "f1", "朋友", "Friend"), row("p2", "2", "乙", "org")}));
    QVERIFY(ContactDao::isMyFriend(friendKey));
    // The same two keys come again with OPERATE "D". A withdrawal is an ordinary replacing write,
    // so both rows stay in the table and it is up to the readers to leave them out.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row(friendKey, "f1", "朋友", "Friend", "T", "D"),
                                                    row("p2", "2", "乙", "org", "T", "D")}));
    QCOMPARE(StoreFixture::count("contacts"), 2);
    QVERIFY(!ContactDao::isMyFriend(friendKey));
    QVERIFY(!ContactDao::getContactById("2"));
    QVERIFY(!ContactDao::getContactByPKId("p2"));
    QVERIFY(ContactDao::getLeftNodeContact("org").isEmpty());
    QCOMPARE(ContactDao::queryChildCount("org"), 0);
    // A caller's condition that does not name OPERATE still sees it.
    QCOMPARE(ContactDao::getContactByWhere("where ref_id=?", {"org"}).size(), 1);
}

void TestDirectoryStore::badRowsAreSkipped_data()
{
    QTest::addColumn<bool>("clearFirst");
    QTest::newRow("delta") << false;
    QTest::newRow("clearing") << true;
}

void TestDirectoryStore::badRowsAreSkipped()
{
    // Rows that can never be stored do not hold back the good rows around them.
    QFETCH(bool, clearFirst);
    // A row from an earlier load tells the two modes apart: it stays under a delta and goes when
    // the load clears first.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row("old", "0", "旧", "org")}));
    // A missing key and a null key are separate cases, as the map holds no entry for the first and
    // an entry without a value for the second.
    QVariantMap withoutKey = row("x", "9", "无键", "org");
    withoutKey.remove("PK_ID");
    QVariantMap nullKey = row("x", "8", "空键", "org");
    nullKey.insert("PK_ID", QVariant::fromValue(nullptr));
    // The unusable entries stand before, between and after the good ones, so a load that stopped
    // at the first of them would lose p1 or p2.
    const QVariantList list{QStringLiteral("not a row"), row("p1", "1", "甲", "org"), withoutKey, 42, nullKey,
        QVariantList{"p9"}, row("p2", "2", "乙", "org")};
    int loaded = -1;
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(list, clearFirst, &loaded));
    // The count covers stored rows alone, so five of the seven entries are missing from it while
    // the load as a whole still succeeds.
    QCOMPARE(loaded, 2);
    QCOMPARE(StoreFixture::count("contacts"), clearFirst ? 2 : 3);
    QVERIFY(ContactDao::getContactByPKId("p1"));
    QVERIFY(ContactDao::getContactByPKId("p2"));
    QCOMPARE(ContactDao::getContactByPKId("old").has_value(), !clearFirst);
    QVERIFY(!ContactDao::getContactById("9") && !ContactDao::getContactById("8"));
}

void TestDirectoryStore::numberKeysAreFoundByTheirText_data()
{
    QTest::addColumn<QByteArray>("json"); // a JSON number as the server writes it
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << QByteArray("0.1") << "0.1";
    QTest::newRow("whole") << QByteArray("20140001") << "20140001";
    // A real number without a fraction loses its point and zero, so 5.0 and 5 name the same row.
    // Likewise minus zero below becomes plain 0.
    QTest::newRow("whole written as real") << QByteArray("5.0") << "5";
    QTest::newRow("negative") << QByteArray("-7.25") << "-7.25";
    QTest::newRow("minus zero") << QByteArray("-0.0") << "0";
    QTest::newRow("64-bit limit") << QByteArray("9223372036854775807") << "9223372036854775807";
    // Too large for a signed 64-bit integer, so the parser holds it as a double. Its text has the
    // 17 digits that identify that double and zeros after them, not the digits as sent.
    QTest::newRow("beyond 64 bits") << QByteArray("12345678901234567890") << "12345678901234567000";
    QTest::newRow("1e20") << QByteArray("1e20") << "100000000000000000000";
    // Large values are written out in full and without an exponent: 1.5e300 is 15 followed by 299
    // zeros. The small value below keeps its exponent.
    QTest::newRow("huge") << QByteArray("-1.5e300") << "-15" + QString(299, QLatin1Char('0'));
    QTest::newRow("tiny") << QByteArray("1e-7") << "1e-07";
}

void TestDirectoryStore::numberKeysAreFoundByTheirText()
{
    // The writer stores a number as the same text that a reader asks for.
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    // The number goes unquoted into both PK_ID and ID and through the real JSON parser, so it has
    // the variant type that a server reply would give it.
    const QJsonDocument doc
        = QJsonDocument::fromJson(R"({"PK_ID": )" + json + R"(, "ID": )" + json + R"(, "NAME": "数", "OPERATE": "U"})");
    const QVariantMap parsed = doc.object().toVariantMap();
    QCOMPARE(DateBaseHelper::textOf(parsed.value("ID")), std::optional<QString>(text));
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({parsed}));
    // The row is asked for by text though it was sent as a number. If writer and reader formed the
    // text differently, it would be stored but never found.
    const std::optional<Contact> byKey = ContactDao::getContactByPKId(text);
    QVERIFY(byKey);
    QCOMPARE(byKey->mID(), std::optional<QString>(text));
    QVERIFY(ContactDao::getContactById(*DateBaseHelper::textOf(parsed.value("ID"))));
    // A count read from a value beyond the integer range is clamped, not cast out of range.
    SqliteResultSet rs = StoreFixture::query("select ? as big, ? as small", {"100000000000000000000", -1.5e300});
    QVERIFY(rs.next());
    // A text of 10^20 and a real of -1.5e300 are both far outside an int, and each ends at the
    // limit on its own side.
    QCOMPARE(rs.intForColumn("big"), std::numeric_limits<int>::max());
    QCOMPARE(rs.intForColumn("small"), std::numeric_limits<int>::min());
}

void TestDirectoryStore::clearingLoad()
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row("p1", "1", "甲", "org")}));
    // Without the clearing flag an empty load changes nothing, so a reply with no updates leaves
    // the directory as it was.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, false));
    QCOMPARE(StoreFixture::count("contacts"), 1);
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row("p2", "2", "乙", "org")}, true));
    QCOMPARE(StoreFixture::count("contacts"), 1);
    QVERIFY(ContactDao::getContactByPKId("p2"));
    // With the flag the same empty list empties the table: the clearing does not depend on there
    // being rows to write.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
    QCOMPARE(StoreFixture::count("contacts"), 0);
}

void TestDirectoryStore::rowsFromTheParsedReplyAreStoredAsTheirMaps_data()
{
    // Every data row is the text of an "updates" list. No expected values are given, because the
    // loading of the plain maps serves as the measure for the other path.
    QTest::addColumn<QByteArray>("updates");
    QTest::newRow("plain rows with an extra field") << QByteArray(
        R"([{"PK_ID":"u_1","ID":"1","NAME":"王伟","REF_ID":"u","TYPE":"S","OPERATE":"U","number":"20100001",)"
        R"("UPDATE_TIME":"20240301080000000"},{"PK_ID":"u_2","NAME":"","CREATE_USER":"","HAS_CHILD":"0"}])");
    // Values that are not texts, in columns that usually hold texts. 9223372036854775808 is one
    // more than a signed 64-bit integer can hold.
    QTest::newRow("numbers, true, false and null in columns") << QByteArray(
        R"([{"PK_ID":1,"ID":-0,"NAME":1.5,"NJ":2018,"QP":1e2,"SEX":1.0,"REF_ID":9223372036854775808,)"
        R"("TYPE":1e300,"DEPT":-2.5e-7,"HAS_CHILD":true,"IS_ACTIVATED":false,"OPERATE":null}])");
    QTest::newRow("objects and lists in columns") << QByteArray(
        R"([{"PK_ID":"o","NAME":{"b":[1,"x"],"a":null},"DEPT":[],"QP":{}}])");
    // These extra fields need care when they are put into JSON text again: quotes, a backslash, a
    // control character, a name outside ASCII, and nested values.
    QTest::newRow("extra fields that are not plain") << QByteArray(
        R"([{"PK_ID":"a","邮箱":"a@b.c","Z":"引\"号","n":7,"t":true,"o":{"k":"v"},"l":[1.5],"e":"",)"
        R"("u":null,"q":"a\\b","c":"\u0001"}])");
    // A map sorts its keys while the document keeps them as sent, so the stored text matches only
    // if both paths end in the same order. The empty key counts as a field as well.
    QTest::newRow("plain extra fields out of order") << QByteArray(
        R"([{"zz":"1","PK_ID":"a","AAA":"2","NAME_EN":"Jia","":"empty key"}])");
    // A map can hold a key once, so the document's path has to settle repeated keys in the same
    // way, also where one of the two values is null, as for the keys b and c.
    QTest::newRow("keys given twice") << QByteArray(
        R"([{"PK_ID":"a","NAME":"first","NAME":"second","x":"1","x":"2"},)"
        R"({"PK_ID":"b","PK_ID":null},{"PK_ID":null,"PK_ID":"c"},{"PK_ID":"d","UPDATE_TIME":"x","UPDATE_TIME":"20240102030405678"}])");
    QTest::newRow("a field named as the extra fields' column") << QByteArray(
        R"([{"PK_ID":"a","OTHER_INFO":"mine","b":"1"}])");
    QTest::newRow("time stamps") << QByteArray(
        R"([{"PK_ID":"a","UPDATE_TIME":"20240102030405678"},{"PK_ID":"b","UPDATE_TIME":20240102030405678},)"
        R"({"PK_ID":"c","UPDATE_TIME":"not a time"},{"PK_ID":"d","UPDATE_TIME":null},{"PK_ID":"e","UPDATE_TIME":""}])");
    QTest::newRow("rows that are skipped") << QByteArray(
        R"(["not a row",{"PK_ID":"a"},{"NAME":"no key"},42,{"PK_ID":null},[{"PK_ID":"b"}],null,{"PK_ID":""}])");
    QByteArray many = "[";
    for (int i = 0; i < 700; ++i)
        many += QStringLiteral(R"({"PK_ID":"p%1","NAME":"名%1","NJ":%2,"number":"%1","UPDATE_TIME":"2024030108%3000"},)")
                    .arg(i)
                    .arg(2018 + i % 6)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    // This object follows the last comma of the loop and closes the list. It gives the key p3
    // again, some 700 rows after its first.
    many += R"({"PK_ID":"p3","NAME":"later"}])";
    QTest::newRow("many rows, a later one replacing an earlier") << many;
    // Rows made ready beside the writing, skipped ones among them.
    QByteArray mixed = "[";
    for (int i = 0; i < 900; ++i) {
        // Three kinds of entries that cannot be stored, at steps of 61, 67 and 71, so that they
        // fall at ever changing places among the good rows.
        if (i % 61 == 5)
            mixed += R"("not a row",)";
        else if (i % 67 == 3)
            mixed += QStringLiteral(R"({"NAME":"无键%1"},)").arg(i).toUtf8();
        else if (i % 71 == 7)
            mixed += QStringLiteral(R"({"PK_ID":null,"NAME":"空键%1"},)").arg(i).toUtf8();
        else
            mixed += QStringLiteral(R"({"PK_ID":"p%1","NAME":"名%1","number":"%1"},)").arg(i % 800).toUtf8();
    }
    mixed += R"({"PK_ID":"p1","NAME":"later"}])";
    QTest::newRow("many rows, skipped ones among them") << mixed;
}

void TestDirectoryStore::rowsFromTheParsedReplyAreStoredAsTheirMaps()
{
    QFETCH(QByteArray, updates);
    const QByteArray text = "{\"updates\":" + updates + "}";
    QJsonParseError error;
    // The reference path: the document is turned into maps before the load sees it.
    const QVariantList maps = QJsonDocument::fromJson(text, &error).object().toVariantMap().value("updates").toList();
    // A data row with a slip in its JSON would give an empty list on this path, so the text itself
    // is checked before any result is compared.
    QCOMPARE(error.error, QJsonParseError::NoError);
    int loadedFromMaps = -1;
    // Both loads clear first. Thus the second one cannot pass by finding rows that the first left
    // behind.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(maps, true, &loadedFromMaps));
    const QStringList fromMaps = storedRows();

    // The reader gets a copy of the text of its own. It is declared before the kept list and so
    // outlives it.
    QByteArray buffer = text;
    ParsedJson::List kept;
    QVERIFY(ParsedJson::readObject(buffer, {"updates"}, &kept));
    QVERIFY(kept.isValid());
    int loadedFromDocument = -1;
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(kept, true, &loadedFromDocument));
    // Equal tables alone would not show a wrong count, for instance when replaced or skipped rows
    // are counted differently.
    QCOMPARE(loadedFromDocument, loadedFromMaps);
    QCOMPARE(storedRows(), fromMaps);
}

void TestDirectoryStore::keyWithAQuoteReplacesOnlyItsRow()
{
    // Pasted into a statement between quotes, this key would turn a condition on one row into one
    // that holds for every row. The three rows still there after the write show that it is bound
    // as a value.
    const QString quoted = QStringLiteral("x' or '1'='1");
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        {row("a", "1", "甲", "org"), row("b", "2", "乙", "org"), row(quoted, "3", "丙", "org")}));
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row(quoted, "3", "丙二", "org")}));
    QCOMPARE(StoreFixture::count("contacts"), 3);
    Contact c = *ContactDao::getContactByPKId(quoted);
    QCOMPARE(c.mNAME(), std::optional<QString>("丙二"));
    // The same key also goes through updateContact, the write of a single object, which must again
    // replace just its own row.
    c.setMNAME(QStringLiteral("丙三"));
    QVERIFY(ContactDao::updateContact(c));
    QCOMPARE(StoreFixture::count("contacts"), 3);
    QCOMPARE(ContactDao::getContactById("3")->mNAME(), std::optional<QString>("丙三"));
    // A failed write keeps the old row: no key, no insert, nothing removed.
    Contact keyless;
    QVERIFY(!ContactDao::updateContact(keyless));
    QCOMPARE(StoreFixture::count("contacts"), 3);
}

void TestDirectoryStore::strangers()
{
    // The node that strangers hang under is made once for a user. The second call finds it there
    // and answers false, which here means that nothing was inserted.
    QVERIFY(ContactDao::insertStrangerOrg());
    QVERIFY(!ContactDao::insertStrangerOrg());
    // The fields have the names of a user record and not those of the table, and nj is a number;
    // it is read back from its column as the text 2021.
    const QVariantMap user{{"userId", "s9"}, {"userName", "路人"}, {"type", "S"}, {"nj", 2021}};
    QVERIFY(ContactDao::insertStrangerContactFromNet(user));
    QVariantMap renamed = user;
    renamed.insert("userName", "新名字");
    // A known stranger is not written again, so the new name is refused and the first one stays.
    QVERIFY(!ContactDao::insertStrangerContactFromNet(renamed));
    const Contact s = *ContactDao::getContactByPKId("stranger_s9");
    QCOMPARE(s.mNAME(), std::optional<QString>("路人"));
    // The REF_ID is the ID of the node inserted above, strangerdir01. Without that match the last
    // line, which lists the node's people, would find nobody.
    QCOMPARE(s.mREF_ID(), std::optional<QString>("stranger" + kMe));
    QCOMPARE(s.mNJ(), std::optional<QString>("2021"));
    QCOMPARE(s.mIS_ACTIVATED(), std::optional<QString>("1"));
    QVERIFY(!s.otherInfo());
    const Contact node = *ContactDao::getContactById("stranger" + kMe);
    QCOMPARE(node.mNAME(), std::optional<QString>("陌生人"));
    QCOMPARE(node.mREF_ID(), std::optional<QString>("msr"));
    QCOMPARE(ContactDao::getLeftNodeContact("stranger" + kMe).size(), 1);
}

void TestDirectoryStore::nodeQueries()
{
    // The person p1 is in two units under two row keys, and unit1 holds a unit of its own besides
    // its people. The first shows whether a search stays within its node, the second which readers
    // count units.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row("u1", "unit1", "数学院", "root", "O"),
                                                    row("u2", "unit2", "数学系", "unit1", "O"),
                                                    row("t1", "p1", "张老师", "unit1", "T"),
                                                    row("s1", "p2", "李同学", "unit1", "S"),
                                                    row("t1b", "p1", "张老师", "unit2", "T")}));
    // This reader gives the people alone. The search with no text gives the unit below as well,
    // and the child count of 3 agrees with the search.
    QCOMPARE(names(ContactDao::getLeftNodeContact("unit1")), (QStringList{"张老师", "李同学"}));
    QCOMPARE(names(ContactDao::searcherNodeContact("unit1", QString())), (QStringList{"张老师", "数学系", "李同学"}));
    QCOMPARE(ContactDao::queryChildCount("unit1"), 3);
    // The same person and the same text, but another node: the row key tells which of the two rows
    // was found.
    QCOMPARE(ContactDao::searcherNodeContact("unit2", "张").first().mPK_ID(), std::optional<QString>("t1b"));
    QCOMPARE(ContactDao::searcherNodeContact("unit1", "张").first().mPK_ID(), std::optional<QString>("t1"));
}

void TestDirectoryStore::searchTakesTheTextLiterally_data()
{
    // The signs here have a meaning of their own in SQL: the quote ends a text, per cent and
    // underscore are wildcards of LIKE, and the backslash can escape them.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("quote") << "O'" << QStringList{"O'Brien"};
    QTest::newRow("per cent") << "100%" << QStringList{"100%纯"};
    QTest::newRow("underscore") << "a_b" << QStringList{"a_b"};
    QTest::newRow("backslash") << "c\\d" << QStringList{"c\\d"};
    QTest::newRow("plain, any case") << "o" << QStringList{"O'Brien", "Obama"};
}

void TestDirectoryStore::searchTakesTheTextLiterally()
{
    QFETCH(QString, key);
    QFETCH(QStringList, found);
    // Each wildcard has a row that would be found wrongly: "100 分" if the per cent sign stood for
    // any text, and "axb" if the underscore stood for any character.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        {row("1", "1", "O'Brien", "n"), row("2", "2", "100%纯", "n"), row("3", "3", "100 分", "n"),
         row("4", "4", "a_b", "n"), row("5", "5", "axb", "n"), row("6", "6", "c\\d", "n"), row("7", "7", "Obama", "n")}));
    // names() sorts what it returns, so the expected list is sorted in the same way.
    found.sort();
    QCOMPARE(names(ContactDao::searcherNodeContact("n", key)), found);
}

void TestDirectoryStore::nodeSummariesAndOrder()
{
    // Each line holds a node and its members. The exceptions are "only", whose one child is a
    // unit, and that unit, which has no children; both are missing from the result, as only people
    // count.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({
        row("n1", "g1", "群组们", "usergrp", "O"),     row("m1", "x1", "甲", "g1"),
        row("n2", "f", "好友", "friend", "O"),         row("m2", "x2", "乙", "f"),
        row("n3", "u", "单位", "b-unit", "O"),         row("m3", "x3", "丙", "u"), row("m4", "x4", "丁", "u"),
        row("n4", "v", "虚拟", "virtual", "O"),        row("m5", "x5", "戊", "v"),
        row("n5", "only", "只有子单位", "a-unit", "O"), row("n6", "sub", "子单位", "only", "O"),
        row("n7", "s", "陌生人", "msr", "O"),          row("m6", "x6", "己", "s")}));
    const QList<Contact> nodes = ContactDao::queryAllOrgWithCount();
    QStringList order;
    // The count travels in the contact's extra information, so "u=2" means the node u with two
    // people.
    for (const Contact &c : nodes)
        order.append(*c.mID() + "=" + c.otherInfo().value_or("?"));
    // The order goes by what a node stands under: friends, then units, virtual units, groups and
    // strangers. It is neither the order of loading nor that of the IDs.
    QCOMPARE(order, (QStringList{"f=1", "u=2", "v=1", "g1=1", "s=1"}));
    QCOMPARE(nodes.at(1).mPK_ID(), std::optional<QString>("n3"));
}

void TestDirectoryStore::relationSummaries()
{
    // With no contacts stored the answer is an empty list, not a group with nothing in it.
    QVERIFY(ContactDao::queryOrgWithCount("1").isEmpty());
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row("r1", "a", "甲", "Friend"), row("r2", "b", "乙", "Friend"),
                                                    row("r3", "c", "丙", "Teacher"), row("r4", "d", "丁", "Workmate")}));
    const QVariantList answer = ContactDao::queryOrgWithCount("1");
    QCOMPARE(answer.size(), 1);
    const QVariantMap group = answer.first().toMap();
    // The answer is one group in the form of a map, with its title under "name" and its contacts
    // under "list".
    QCOMPARE(group.value("name").toString(), QStringLiteral("校园通讯录"));
    const QList<Contact> list = group.value("list").value<QList<Contact>>();
    QStringList labels;
    for (const Contact &c : list)
        labels.append(*c.mNAME() + "=" + c.otherInfo().value_or(""));
    // The entry for recent contacts comes first and carries no count. The order of the others is
    // left open, which is why the labels are sorted before they are compared.
    QCOMPARE(labels.first(), QStringLiteral("最近联系人="));
    labels.sort();
    QStringList expected{"最近联系人=", "我的好友=2", "我的老师=1"};
    expected.sort();
    QCOMPARE(labels, expected);
    QCOMPARE(ContactDao::queryOrgWithCount("0").first().toMap().value("list").value<QList<Contact>>().size(), 2);
}

void TestDirectoryStore::recentContacts()
{
    // Person a has two rows, under two nodes, and must still appear once. Person b has a row but
    // no session.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({row("a1", "a", "张三", "org"), row("a2", "a", "张三", "org2"),
                                                    row("b1", "b", "李四", "org")}));
    MessageSession s;
    // The session ties to the contact by the other side's id, "a", which matches the ID column and
    // not a row key.
    s.initWithData(QStringLiteral("p2p_a"), QStringLiteral("p2p"), QStringLiteral("a"), QString(), QStringLiteral("t"),
                   QStringLiteral("pic"), QStringLiteral("1"), std::nullopt, std::nullopt);
    QVERIFY(MessageSessionDao::updateMessageSession(s));
    const QList<Contact> recent = ContactDao::queryRecentlyContact(QString());
    QCOMPARE(recent.size(), 1);
    QCOMPARE(recent.first().mID(), std::optional<QString>("a"));
    // The answer stands for the person and not for one of the two rows, so it carries no row key.
    QVERIFY(!recent.first().mPK_ID());
    // The text fits 李四, but without a session that contact is not a recent one.
    QVERIFY(ContactDao::queryRecentlyContact("李").isEmpty());
}

void TestDirectoryStore::callerConditions()
{
    QVariantMap group = row("g1", "grp1", "课题组", "usergrp", "O");
    group.insert("ORG_TYPE", "Group");
    QVariantMap student = row("s1", "st1", "学生甲", "cls", "S");
    student.insert("NJ", "2021");
    student.insert("PROF_NAME", "数学");
    QVariantMap student2 = row("s2", "st2", "学生乙", "cls", "S");
    student2.insert("NJ", "2022");
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        {group, student, student2, row("s3", "st3", "学生丙", "cls", "S"), row("q1", "qt1", "引号", "a'b,c", "S")}));
    QCOMPARE(ContactDao::getContactByWhere("where org_type=? and operate='U'", {"Group"}).size(), 1);
    // The values are bound to the markers in the order in which they stand.
    QCOMPARE(ContactDao::getContactByWhereSQL("where ref_id=? and NJ=?", {"cls", "2022"})->mID(),
             std::optional<QString>("st2"));
    QVERIFY(!ContactDao::getContactByWhereSQL("where ref_id=?", {"none"}));
    // The third student has no grade and adds no entry, so the two grades that occur are all that
    // is returned.
    QStringList grades = ContactDao::queryOrgWithrefidandkey("NJ", "where ref_id=? ", {"cls"});
    grades.sort();
    QCOMPARE(grades, (QStringList{"2021", "2022"}));
    // A column name cannot be bound as a value and has to be part of the statement, so a name that
    // is no column gives an empty answer.
    QVERIFY(ContactDao::queryOrgWithrefidandkey("NJ) from contacts; --", "", {}).isEmpty());
    // likeContains puts a backslash before the wildcards of the text, which works only together
    // with the ESCAPE clause in this condition.
    const QList<Contact> distinct = ContactDao::getDistinctContactByWhere(
        "SELECT *,count(distinct id) from contacts where operate='U' and name like ? ESCAPE '\\' group by id ",
        {DateBaseHelper::likeContains("学生")});
    QCOMPARE(distinct.size(), 3);
    // Values and markers that do not match give nothing rather than a wrong answer.
    QVERIFY(ContactDao::getContactByWhere("where ref_id=?", {}).isEmpty());

    // A list is bound as one value: each of its texts is matched as it stands.
    const auto inList = [](const QStringList &refIds) {
        return ContactDao::getContactByWhere(
            "where ref_id in (select value from json_each(?)) order by ID", {DateBaseHelper::listValue(refIds)});
    };
    // The second text holds a quote and a comma. Two rows come back, so it was taken as one entry.
    QCOMPARE(inList({"usergrp", "a'b,c"}).size(), 2);
    // Naming "cls" twice does not double its three students, and the text between is compared as a
    // plain value that no row has.
    QCOMPARE(inList({"cls", "x') or 1=1 --", "cls"}).size(), 3);
    // The pieces of "a'b,c" match nothing when given separately, so the list is not simply joined
    // with commas.
    QCOMPARE(inList({"a'b", "c"}).size(), 0);
    QVERIFY(inList({}).isEmpty());
    // A clause is the program's own text: no text made at run time can stand for one.
    static_assert(!std::is_constructible_v<SqlClause, QString>);
    static_assert(!std::is_constructible_v<SqlClause, const char *>);
    static_assert(!std::is_constructible_v<SqlClause, char(&)[16]>);
    SqlClause grown = "where ref_id=?";
    grown += " and NJ=?";
    QCOMPARE(ContactDao::getContactByWhere(grown, {"cls", "2021"}).size(), 1);
}

void TestDirectoryStore::namedReaders_data()
{
    using Filter = ContactDao::StudentFilter;
    using Facet = ContactDao::StudentFacet;
    using Read = std::function<QStringList()>;
    // The PK_IDs of the rows a reader answers, in the order it answers them.
    const auto keys = [](const QList<Contact> &rows) {
        // Unlike names(), this keeps the order of the answer, so the expected lists below fix the
        // order of the readers as well.
        QStringList out;
        for (const Contact &c : rows)
            out.append(c.mPK_ID().value_or("(null)"));
        return out;
    };
    const auto one = [](const std::optional<Contact> &c) {
        return c ? QStringList{c->mPK_ID().value_or("(null)")} : QStringList();
    };
    // A data row holds a call and not its result, because this function runs before the table is
    // filled. The lambdas copy what they use, as they are run after this function has returned.
    QTest::addColumn<Read>("read");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("members: deleted rows out, units in")
        << Read([=] { return keys(ContactDao::liveMembersOf("u")); }) << QStringList{"p1", "sub", "p3"};
    QTest::newRow("people: units out") << Read([=] { return keys(ContactDao::livePeopleOf("u")); })
                                       << QStringList{"p1", "p3"};
    QTest::newRow("groups of a kind: Group")
        << Read([=] { return keys(ContactDao::liveGroupsOfKind("Group")); }) << QStringList{"g1"};
    QTest::newRow("groups of a kind: Chat")
        << Read([=] { return keys(ContactDao::liveGroupsOfKind("Chat")); }) << QStringList{"c1"};
    // "Friend" is given as if it were a unit, since friends hang under that REF_ID. The withdrawn
    // friend fb and the withdrawn group g2 are left out.
    QTest::newRow("people of units and the groups, one pass") << Read([=] {
        return keys(ContactDao::livePeopleOfAndGroups({"u", "Friend"}));
    }) << QStringList{"p1", "p3", "fa", "g1", "c1"};
    // Person a also has the row p1 under the unit u; the answer must be the row under Friend.
    QTest::newRow("friend row by person") << Read([=] { return one(ContactDao::friendRow("a")); }) << QStringList{"fa"};
    QTest::newRow("friend row deleted") << Read([=] { return one(ContactDao::friendRow("b")); }) << QStringList{};
    QTest::newRow("friend row of a non-friend")
        << Read([=] { return one(ContactDao::friendRow("c")); }) << QStringList{};
    QTest::newRow("friend row by key") << Read([=] { return one(ContactDao::friendRowByKey("fa")); })
                                       << QStringList{"fa"};
    // The row p1 exists and is live, but it stands under a unit, so its key does not name a
    // friend.
    QTest::newRow("friend row by a person's key")
        << Read([=] { return one(ContactDao::friendRowByKey("p1")); }) << QStringList{};
    // Person e is in the live group g1. Person f has a live row too, but in the withdrawn group
    // g2, and a is in no group, so both give an empty text.
    QTest::newRow("in a live group") << Read([=] {
        return QStringList{ContactDao::isInSomeGroup("e") ? "e" : "", ContactDao::isInSomeGroup("f") ? "f" : "",
            ContactDao::isInSomeGroup("a") ? "a" : ""};
    }) << QStringList{"e", "", ""};
    // The name 甲 is in the two rows p1 and fa, both with ID a, so the person is found once.
    QTest::newRow("search once per id") << Read([=] {
        QStringList ids;
        for (const Contact &c : ContactDao::searchOncePerId("甲"))
            ids.append(c.mID().value_or("(null)"));
        return ids;
    }) << QStringList{"a"};
    // The row has the grade 2021 in the table, but this choice of columns does not read it, so the
    // contact has none. Code that needs the grade must ask for the other columns.
    QTest::newRow("search, listed columns") << Read([=] {
        const QList<Contact> rows = ContactDao::searchOncePerId("丙", ContactDao::SearchColumns::Listed);
        return keys(rows) << rows.value(0).mNAME().value_or("") << rows.value(0).mNJ().value_or("(none)");
    }) << QStringList{"p3", "丙", "(none)"};
    // The fields of the filter are grade, major and class; the empty third one sets no condition.
    QTest::newRow("students filtered") << Read([=] {
        return keys(ContactDao::liveMembersOf("u", Filter{"2021", "数学", {}}));
    }) << QStringList{"p3"};
    // The grade 2019 occurs only in the withdrawn row p2, so its presence shows that this reader
    // does not look at OPERATE.
    QTest::newRow("grades, deleted rows too") << Read([=] {
        QStringList values = ContactDao::facetValuesUnder("u", Facet::Grade);
        values.sort();
        return values;
    }) << QStringList{"2019", "2020", "2021"};
    QTest::newRow("classes of a major and grade") << Read([=] {
        return ContactDao::facetValuesUnder("u", Facet::Class, Filter{"2021", "数学", {}});
    }) << QStringList{"数学1班"};
}

void TestDirectoryStore::namedReaders()
{
    QFETCH(std::function<QStringList()>, read);
    QFETCH(QStringList, expected);
    // Adds columns that row() has no argument for. The row is taken by value, so the changed copy
    // is what goes into the load.
    const auto with = [](QVariantMap row, std::initializer_list<std::pair<const char *, const char *>> values) {
        for (const auto &[key, value] : values)
            row.insert(QString::fromLatin1(key), QString::fromUtf8(value));
        return row;
    };
    // All data rows read this same table. It has a withdrawn row of each kind, a person, a friend
    // and a group, so that a reader which forgets OPERATE gives one key too many.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({
        row("unit", "u", "单位", "root", "O"),
        with(row("p1", "a", "甲", "u", "T"), {{"NJ", "2020"}}),
        with(row("p2", "b", "乙", "u", "S", "D"), {{"NJ", "2019"}}),
        row("sub", "s", "子单位", "u", "O"),
        with(row("p3", "c", "丙", "u", "S"), {{"NJ", "2021"}, {"PROF_NAME", "数学"}, {"CLASS_NAME", "数学1班"}}),
        row("fa", "a", "甲", "Friend"),
        row("fb", "b", "乙", "Friend", "T", "D"),
        with(row("g1", "g1", "群", "usergrp", "O"), {{"ORG_TYPE", "Group"}}),
        with(row("g2", "g2", "散了的群", "usergrp", "O", "D"), {{"ORG_TYPE", "Group"}}),
        with(row("c1", "c1", "讨论组", "usergrp", "O"), {{"ORG_TYPE", "Chat"}}),
        row("e1", "e", "戊", "g1"),
        row("f1", "f", "己", "g2"),
    }));
    // The reader is called only here, after the load.
    QCOMPARE(read(), expected);
}

// No window or font is needed, so the tests run with a plain core application and without a
// display.
QTEST_GUILESS_MAIN(TestDirectoryStore)
#include "tst_directorystore.moc"
