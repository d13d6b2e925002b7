/*
 * Exercises the stores for public accounts, dictionary entries and word lists by writing lists
 * shaped like server data and reading them back through the query methods. A full list replaces
 * the whole table, while the single-account and by-type writes touch only their own rows. Small
 * helpers build the input maps and reduce results to ids, so most checks compare both content and
 * order. Each test and each data row starts with init, and the exact row counts depend on that.
 */
#include "StoreFixture.h"

#include "data/ServerEngine.h"
#include "data/store/DataDictDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/PublicAccountDao.h"

#include <QTest>

#include <functional>

namespace {
// By default the account is subscribed, not on the home page and without a category. The flags are
// the texts "1" and "0", not booleans.
QVariantMap account(const QString &id, const QString &name, const QString &subscribed = "1",
                    const QString &home = "0", const QString &appType = QString())
{
    QVariantMap a{{"appId", id}, {"appName", name}, {"subscribeStatus", subscribed}, {"isHome", home}};
    // Without a category the key is left out altogether instead of being sent as an empty text.
    if (!appType.isEmpty())
        a.insert("appType", appType);
    return a;
}

// Keeps the order of the list, which several tests check. An account without an id shows up as
// "(null)" instead of passing for an empty id.
QStringList ids(const QList<PublicAccount> &list)
{
    QStringList out;
    for (const PublicAccount &a : list)
        out.append(a.appId().value_or("(null)"));
    return out;
}

// The value is the name with a suffix, 篮球 giving 篮球值, so a lookup by name and a lookup by value
// cannot be mistaken for each other.
QVariantMap entry(const QString &id, const QString &type, const QString &name)
{
    return {{"dictdataId", id}, {"dicttypeId", type}, {"dictdataName", name}, {"dictdataValue", name + "值"}};
}
}

class TestPublicStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { StoreFixture::setUp(m_dir); }
    void init() { StoreFixture::useFreshUser(); }

    void wholeListReplacesTheTable();
    void singleAccountWrites();
    void homeAppsCarryTheAcademicReportOnce_data();
    void homeAppsCarryTheAcademicReportOnce();
    void groupingByCategory();
    void searchListsSubscribedFirstAndTakesTextLiterally();
    void dictionaryWholeAndByType();
    void dictionaryKeepsUpdateTimeInBothPlaces();
    void dictionaryReadersByKind_data();
    void dictionaryReadersByKind();
    void namedAccountReaders();
    void wordListReplacesAndDeciphers();

private:
    QTemporaryDir m_dir;
};

void TestPublicStore::wholeListReplacesTheTable()
{
    QVariantMap first = account("PUB_1", "新闻");
    // The table has no column for indexUrl, so it has to come back through the extra fields.
    // UPDATE_TIME does have a column.
    first.insert("indexUrl", "http://x/1");
    first.insert("UPDATE_TIME", "20240101000000000");
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({first, account("PUB_2", "图书馆")}));
    // Stores a change made by the user, to show below that a full list does not preserve it.
    PublicAccount mine = *PublicAccountDao::queryForId("PUB_2");
    mine.setIsHomeApp(true);
    QVERIFY(PublicAccountDao::updatePublicAccount(mine));

    const PublicAccount stored = *PublicAccountDao::queryForId("PUB_1");
    QCOMPARE(stored.getValue("indexUrl").toString(), QStringLiteral("http://x/1"));
    QVERIFY(stored.update_time());
    // For accounts the time is moved into its column and not repeated in the extra fields.
    // Dictionary entries differ: they keep it in both places.
    QVERIFY(!stored.getValue("UPDATE_TIME").isValid());
    // The next full list no longer holds PUB_2: it goes, with the user's home setting.
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({account("PUB_1", "新闻"), account("PUB_1", "重复")}));
    // An id that occurs twice in one list is stored once, and the first entry wins: the name is
    // 新闻, not 重复.
    QCOMPARE(StoreFixture::count("publicaccount"), 1);
    QCOMPARE(PublicAccountDao::queryForId("PUB_1")->appName(), std::optional<QString>("新闻"));
    QVERIFY(!PublicAccountDao::queryForId("PUB_2"));
    // A broken list leaves the table whole.
    QVERIFY(!PublicAccountDao::updateDBWithSQLiteStatement({account("PUB_3", "x"), 42}));
    // 42 is not an account map. PUB_3 comes before it in the list but is not stored, and the old
    // row survives, so the replacement happens completely or not at all.
    QCOMPARE(ids(PublicAccountDao::getPublicAccountWhere({})), QStringList{"PUB_1"});
}

void TestPublicStore::singleAccountWrites()
{
    // The quote in the id would end an SQL text early if the id were pasted into the statement.
    QVariantMap withExtras = account("PUB_'1", "新闻");
    withExtras.insert("indexUrl", "u");
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({withExtras, account("PUB_2", "其他")}));
    QVERIFY(PublicAccountDao::insertPublicAccount(account("PUB_'1", "新闻二", "0")));
    // Inserting an id that already exists replaces its row, so the count stays at 2.
    QCOMPARE(StoreFixture::count("publicaccount"), 2);
    const PublicAccount a = *PublicAccountDao::queryForId("PUB_'1");
    QCOMPARE(a.appName(), std::optional<QString>("新闻二"));
    // The new map has no indexUrl, and the old one is gone: the row is replaced, not merged. It
    // brings no UPDATE_TIME either, yet the stored row has a time.
    QVERIFY(!a.otherInfo());
    QVERIFY(a.update_time());
    QVERIFY(!a.isSubscribeStatus());
    QCOMPARE(ids(PublicAccountDao::getSubscribePublicAccount(true)), QStringList{"PUB_2"});
    QCOMPARE(ids(PublicAccountDao::getSubscribePublicAccount(false)), QStringList{"PUB_'1"});
    PublicAccount none;
    // On a fresh record the flags have no value, and that reads as false.
    QVERIFY(!none.isHomeApp() && !none.isReceiveMessage());
    none.setPublicIsReceive(true);
    QCOMPARE(none.isReceive(), std::optional<QString>("1"));
}

void TestPublicStore::homeAppsCarryTheAcademicReportOnce_data()
{
    QTest::addColumn<QVariantList>("accounts");
    QTest::addColumn<QStringList>("home");
    const QString report = PublicAccountDao::academicReportAppId;
    // The report account is listed although it is neither subscribed nor marked for the home page.
    QTest::newRow("stored, not subscribed") << QVariantList{account("PUB_A", "校车", "1", "1"),
                                                            account(report, "学术报告", "0", "0")}
                                            << QStringList{"PUB_A", report};
    // Here the report qualifies by its own flags as well, and must still appear only once. It is
    // recognised by its id, since the name differs from the row above.
    QTest::newRow("on the home page under another name")
        << QVariantList{account("PUB_A", "校车", "1", "1"), account(report, "学术讲座", "1", "1")}
        << QStringList{"PUB_A", report};
    // When the report is not stored, no entry is invented for it. PUB_B is subscribed but not on
    // the home page, so it stays out.
    QTest::newRow("not stored") << QVariantList{account("PUB_A", "校车", "1", "1"), account("PUB_B", "食堂", "1", "0")}
                                << QStringList{"PUB_A"};
}

void TestPublicStore::homeAppsCarryTheAcademicReportOnce()
{
    QFETCH(QVariantList, accounts);
    QFETCH(QStringList, home);
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(accounts));
    QCOMPARE(ids(PublicAccountDao::getHomePublicAccount()), home);
}

void TestPublicStore::groupingByCategory()
{
    // P3 belongs to category C, which neither of the groups below names.
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({account("P1", "一", "1", "0", "A"),
                                                          account("P2", "二", "1", "0", "A"),
                                                          account("P3", "三", "1", "0", "C")}));
    DataDict a;
    a.initWithData({{"dictdataId", "d1"}, {"dictdataName", "A"}});
    DataDict b;
    b.initWithData({{"dictdataId", "d2"}, {"dictdataName", "B"}});
    // An account joins the group whose dictdataName equals its appType. The groups keep the order
    // they were passed in, B is returned although it is empty, and P3 is in neither.
    const QList<DataDict> groups = PublicAccountDao::getPublicAccountWhere({}, {}, {a, b});
    QCOMPARE(groups.size(), 2);
    QCOMPARE(ids(groups.at(0).otherArray()), (QStringList{"P1", "P2"}));
    QVERIFY(groups.at(1).otherArray().isEmpty());
    QCOMPARE(ids(PublicAccountDao::getPublicAccountWhere("where appType=?", {"C"})), QStringList{"P3"});
}

void TestPublicStore::searchListsSubscribedFirstAndTakesTextLiterally()
{
    // The name has nothing in common with the searches below, so this account can only be found
    // through its description.
    QVariantMap described = account("P3", "丙", "0");
    described.insert("funcDesc", "查询100%成绩");
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
        {account("P1", "甲'乙", "0"), account("P2", "乙", "1"), described, account("P4", "丁", "1")}));
    // An empty search lists every account. P2 and P4 are subscribed and come first; within each
    // half the stored order remains.
    QCOMPARE(ids(PublicAccountDao::searcherNodePublicAccount(QString())), (QStringList{"P2", "P4", "P1", "P3"}));
    QCOMPARE(ids(PublicAccountDao::searcherNodePublicAccount("'")), QStringList{"P1"});
    // The match is on 100% in funcDesc, so the search covers the description as well as the name.
    QCOMPARE(ids(PublicAccountDao::searcherNodePublicAccount("0%")), QStringList{"P3"});
    // P1 was stored first, but P2 is subscribed and so leads.
    QCOMPARE(ids(PublicAccountDao::searcherNodePublicAccount("乙")), (QStringList{"P2", "P1"}));
}

void TestPublicStore::dictionaryWholeAndByType()
{
    QVERIFY(DataDictDao::updateDBWithSQLiteStatement(
        {entry("6a", "6", "教务"), entry("8a", "8", "篮球"), entry("8a", "8", "重复"), entry("7a", "7", "在线")}));
    // Four entries with three different ids: the second 8a is dropped and the first keeps its
    // name.
    QCOMPARE(StoreFixture::count("datadict"), 3);
    QCOMPARE(DataDictDao::queryDataDict("where dictdataId=?", {"8a"}).first().dictdataName(),
             std::optional<QString>("篮球"));
    // A category refresh stores its type-"6" entries only and leaves the labels alone.
    QVERIFY(DataDictDao::updateDataDictWithType({entry("6b", "6", "生活"), entry("8b", "8", "足球")}, "6"));
    // The refresh replaced 6a with 6b. The 8b passed along with it was ignored, so type 8 still
    // has one entry.
    QCOMPARE(DataDictDao::queryDataDict("where dicttypeId =?", {"6"}).size(), 1);
    QCOMPARE(DataDictDao::queryDataDict("where dicttypeId =?", {"6"}).first().dictdataId(),
             std::optional<QString>("6b"));
    QCOMPARE(DataDictDao::queryDataDict("where dicttypeId ='8'").size(), 1);
    // likeContains escapes with a backslash, which LIKE honours only when the ESCAPE clause names
    // it. The doubled backslash in the source is a single one in the SQL.
    QCOMPARE(DataDictDao::queryDataDict("where dictdataValue like ? ESCAPE '\\'",
                                        {DateBaseHelper::likeContains("篮")}).size(),
             1);
    // An empty refresh still clears its own type. 8a and 7a belong to other types and remain,
    // hence the count of 2.
    QVERIFY(DataDictDao::updateDataDictWithType({}, "6"));
    QCOMPARE(DataDictDao::queryDataDict("where dicttypeId ='6'").size(), 0);
    QCOMPARE(StoreFixture::count("datadict"), 2);
    // A statement that SQLite rejects gives an empty list, the same as a query without matches.
    QVERIFY(DataDictDao::queryDataDict("where no_such_column = 1").isEmpty());
    // For the full list, empty means that there are no entries left, so the table is emptied.
    QVERIFY(DataDictDao::updateDBWithSQLiteStatement({}));
    QCOMPARE(StoreFixture::count("datadict"), 0);
}

void TestPublicStore::dictionaryKeepsUpdateTimeInBothPlaces()
{
    QVariantMap e = entry("1", "7", "忙碌");
    e.insert("UPDATE_TIME", "20240304050607080");
    e.insert("color", "red");
    QVERIFY(DataDictDao::updateDBWithSQLiteStatement({e}));
    const DataDict d = DataDictDao::queryDataDict({}).first();
    // The last three digits, 080, are 80 milliseconds. The column holds the parsed time, while the
    // extra fields keep the original text next to color, which has no column.
    QCOMPARE(d.update_time(), std::optional(QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7, 80), Qt::LocalTime)));
    QCOMPARE(*d.getOtherInfoContentMap(), (QVariantMap{{"UPDATE_TIME", "20240304050607080"}, {"color", "red"}}));
}

void TestPublicStore::wordListReplacesAndDeciphers()
{
    const QString kid = DataEngine::getInstance()->userId() + "_keyBookVersion";
    // An unknown id gives an empty text from the raw reader but none from the list reader, so an
    // absent word list differs from an empty one.
    QCOMPARE(KeyWordDao::queryKeyBooksById(kid), QString());
    QVERIFY(!KeyWordDao::queryKeyWordList(kid));

    const QString key = DataEngine::getInstance()->envelopeKey();
    // updateKeyBooks stores the text it is given, so the caller enciphers it first. This entry is
    // replaced by the next write under the same id.
    QVERIFY(KeyWordDao::updateKeyBooks(kid, *ServerEngine::encryptDES("[\"旧词\"]", key)));
    const QString sealed = *ServerEngine::encryptDES("[\"敏感\",\"词语\"]", key);
    QVERIFY(KeyWordDao::updateKeyBooks(kid, sealed));
    QCOMPARE(StoreFixture::count("keybooks"), 1);
    QCOMPARE(KeyWordDao::queryKeyBooksById(kid), sealed);
    // The list reader deciphers the stored text with the envelope key and then parses it as a JSON
    // array.
    QCOMPARE(KeyWordDao::queryKeyWordList(kid), std::optional<QVariantList>(QVariantList{"敏感", "词语"}));

    // This writer takes the plain words and does both steps itself; deciphering the stored text by
    // hand gives the compact JSON array.
    QVERIFY(KeyWordDao::updateKeyWordList(kid, {"甲", "乙"}));
    QCOMPARE(*ServerEngine::decryptDES(KeyWordDao::queryKeyBooksById(kid), key), QStringLiteral("[\"甲\",\"乙\"]"));
    // Storing does not check the text. Only reading it as a list fails, and that gives none.
    QVERIFY(KeyWordDao::updateKeyBooks(kid, QStringLiteral("not a cipher text")));
    QVERIFY(!KeyWordDao::queryKeyWordList(kid));
}

void TestPublicStore::dictionaryReadersByKind_data()
{
    using Key = DataDictDao::LabelKey;
    using Read = std::function<QList<DataDict>()>;
    // Each row carries a call instead of a value. It runs only inside the test, because the
    // dictionary is not yet filled while the rows are being built.
    QTest::addColumn<Read>("read");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("app categories") << Read([] { return DataDictDao::appCategories(); }) << QStringList{"6a", "6b"};
    QTest::newRow("work states") << Read([] { return DataDictDao::workStates(); }) << QStringList{"7a"};
    // Both the ASCII and the full-width comma separate names. Empty parts and the unknown 无此 are
    // skipped, and 在线 is left out because it is a work state of type 7, not a label.
    QTest::newRow("labels by name, both commas")
        << Read([] { return DataDictDao::labelsOf("篮球，读书,,无此,在线", Key::Name); }) << QStringList{"8a", "8b"};
    // 篮球 is a name and not a value, so only 读书值 matches.
    QTest::newRow("labels by value") << Read([] { return DataDictDao::labelsOf("读书值,篮球", Key::Value); })
                                     << QStringList{"8b"};
    QTest::newRow("a label holding a quote")
        << Read([] { return DataDictDao::labelsOf("O'K", Key::Name); }) << QStringList{"8c"};
    // Separators alone name no label and select nothing, unlike the empty search text further
    // down, which selects every label.
    QTest::newRow("no label text") << Read([] { return DataDictDao::labelsOf(",，", Key::Name); }) << QStringList{};
    QTest::newRow("labels containing, literally")
        << Read([] { return DataDictDao::labelsContaining("'K"); }) << QStringList{"8c"};
    QTest::newRow("labels containing nothing: every label")
        << Read([] { return DataDictDao::labelsContaining(QString()); }) << QStringList{"8a", "8b", "8c"};
}

void TestPublicStore::dictionaryReadersByKind()
{
    QFETCH(std::function<QList<DataDict>()>, read);
    QFETCH(QStringList, expected);
    // The three types are stored interleaved, so each reader has to pick out its own.
    QVERIFY(DataDictDao::updateDBWithSQLiteStatement({entry("6a", "6", "教务"), entry("8a", "8", "篮球"),
        entry("7a", "7", "在线"), entry("8b", "8", "读书"), entry("6b", "6", "生活"), entry("8c", "8", "O'K")}));
    QStringList ids;
    for (const DataDict &d : read())
        ids.append(d.dictdataId().value_or("(null)"));
    QCOMPARE(ids, expected);
}

void TestPublicStore::namedAccountReaders()
{
    // The web and the recommended account are both unsubscribed, which shows that their readers do
    // not ask for a subscription.
    QVariantMap web = account("w", "网页应用", "0");
    web.insert("type", "3");
    QVariantMap recommended = account("r", "推荐", "0");
    recommended.insert("isRecommend", "1");
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
        {account("h1", "首页一", "1", "1"), web, account("h0", "未关注", "0", "1"), recommended,
            account("h2", "首页二", "1", "1"), account("s", "关注", "1", "0")}));
    // Both flags are required: h0 is on the home page but not subscribed, and s is subscribed but
    // not on the home page.
    QCOMPARE(ids(PublicAccountDao::subscribedHomeAccounts()), (QStringList{"h1", "h2"}));
    QCOMPARE(ids(PublicAccountDao::recommendedAccounts()), QStringList{"r"});
    QCOMPARE(ids(PublicAccountDao::webApplications()), QStringList{"w"});
}

QTEST_GUILESS_MAIN(TestPublicStore)
#include "tst_publicstore.moc"
