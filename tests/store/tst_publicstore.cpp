#include "StoreFixture.h"

#include "data/ServerEngine.h"
#include "data/store/DataDictDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/PublicAccountDao.h"

#include <QTest>

namespace {
QVariantMap account(const QString &id, const QString &name, const QString &subscribed = "1",
                    const QString &home = "0", const QString &appType = QString())
{
    QVariantMap a{{"appId", id}, {"appName", name}, {"subscribeStatus", subscribed}, {"isHome", home}};
    if (!appType.isEmpty())
        a.insert("appType", appType);
    return a;
}

QStringList ids(const QList<PublicAccount> &list)
{
    QStringList out;
    for (const PublicAccount &a : list)
        out.append(a.appId().value_or("(null)"));
    return out;
}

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
    void wordListReplacesAndDeciphers();

private:
    QTemporaryDir m_dir;
};

void TestPublicStore::wholeListReplacesTheTable()
{
    QVariantMap first = account("PUB_1", "新闻");
    first.insert("indexUrl", "http://x/1");
    first.insert("UPDATE_TIME", "20240101000000000");
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({first, account("PUB_2", "图书馆")}));
    PublicAccount mine = *PublicAccountDao::queryForId("PUB_2");
    mine.setIsHomeApp(true);
    QVERIFY(PublicAccountDao::updatePublicAccount(mine));

    const PublicAccount stored = *PublicAccountDao::queryForId("PUB_1");
    QCOMPARE(stored.getValue("indexUrl").toString(), QStringLiteral("http://x/1"));
    QVERIFY(stored.update_time());
    QVERIFY(!stored.getValue("UPDATE_TIME").isValid());
    // The next full list no longer holds PUB_2: it goes, with the user's home setting.
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({account("PUB_1", "新闻"), account("PUB_1", "重复")}));
    QCOMPARE(StoreFixture::count("publicaccount"), 1);
    QCOMPARE(PublicAccountDao::queryForId("PUB_1")->appName(), std::optional<QString>("新闻"));
    QVERIFY(!PublicAccountDao::queryForId("PUB_2"));
    // A broken list leaves the table whole.
    QVERIFY(!PublicAccountDao::updateDBWithSQLiteStatement({account("PUB_3", "x"), 42}));
    QCOMPARE(ids(PublicAccountDao::getPublicAccountWhere({})), QStringList{"PUB_1"});
}

void TestPublicStore::singleAccountWrites()
{
    QVariantMap withExtras = account("PUB_'1", "新闻");
    withExtras.insert("indexUrl", "u");
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({withExtras, account("PUB_2", "其他")}));
    QVERIFY(PublicAccountDao::insertPublicAccount(account("PUB_'1", "新闻二", "0")));
    QCOMPARE(StoreFixture::count("publicaccount"), 2);
    const PublicAccount a = *PublicAccountDao::queryForId("PUB_'1");
    QCOMPARE(a.appName(), std::optional<QString>("新闻二"));
    QVERIFY(!a.otherInfo());
    QVERIFY(a.update_time());
    QVERIFY(!a.isSubscribeStatus());
    QCOMPARE(ids(PublicAccountDao::getSubscribePublicAccount(true)), QStringList{"PUB_2"});
    QCOMPARE(ids(PublicAccountDao::getSubscribePublicAccount(false)), QStringList{"PUB_'1"});
    PublicAccount none;
    QVERIFY(!none.isHomeApp() && !none.isReceiveMessage());
    none.setPublicIsReceive(true);
    QCOMPARE(none.isReceive(), std::optional<QString>("1"));
}

void TestPublicStore::homeAppsCarryTheAcademicReportOnce_data()
{
    QTest::addColumn<QVariantList>("accounts");
    QTest::addColumn<QStringList>("home");
    const QString report = PublicAccountDao::academicReportAppId;
    QTest::newRow("stored, not subscribed") << QVariantList{account("PUB_A", "校车", "1", "1"),
                                                            account(report, "学术报告", "0", "0")}
                                            << QStringList{"PUB_A", report};
    QTest::newRow("on the home page under another name")
        << QVariantList{account("PUB_A", "校车", "1", "1"), account(report, "学术讲座", "1", "1")}
        << QStringList{"PUB_A", report};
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
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({account("P1", "一", "1", "0", "A"),
                                                          account("P2", "二", "1", "0", "A"),
                                                          account("P3", "三", "1", "0", "C")}));
    DataDict a;
    a.initWithData({{"dictdataId", "d1"}, {"dictdataName", "A"}});
    DataDict b;
    b.initWithData({{"dictdataId", "d2"}, {"dictdataName", "B"}});
    const QList<DataDict> groups = PublicAccountDao::getPublicAccountWhere({}, {}, {a, b});
    QCOMPARE(groups.size(), 2);
    QCOMPARE(ids(groups.at(0).otherArray()), (QStringList{"P1", "P2"}));
    QVERIFY(groups.at(1).otherArray().isEmpty());
    QCOMPARE(ids(PublicAccountDao::getPublicAccountWhere("where appType=?", {"C"})), QStringList{"P3"});
}

void TestPublicStore::searchListsSubscribedFirstAndTakesTextLiterally()
{
    QVariantMap described = account("P3", "丙", "0");
    described.insert("funcDesc", "查询100%成绩");
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
        {account("P1", "甲'乙", "0"), account("P2", "乙", "1"), described, account("P4", "丁", "1")}));
    QCOMPARE(ids(PublicAccountDao::searcherNodePublicAccount(QString())), (QStringList{"P2", "P4", "P1", "P3"}));
    QCOMPARE(ids(PublicAccountDao::searcherNodePublicAccount("'")), QStringList{"P1"});
    QCOMPARE(ids(PublicAccountDao::searcherNodePublicAccount("0%")), QStringList{"P3"});
    QCOMPARE(ids(PublicAccountDao::searcherNodePublicAccount("乙")), (QStringList{"P2", "P1"}));
}

void TestPublicStore::dictionaryWholeAndByType()
{
    QVERIFY(DataDictDao::updateDBWithSQLiteStatement(
        {entry("6a", "6", "教务"), entry("8a", "8", "篮球"), entry("8a", "8", "重复"), entry("7a", "7", "在线")}));
    QCOMPARE(StoreFixture::count("datadict"), 3);
    QCOMPARE(DataDictDao::queryDataDict("where dictdataId=?", {"8a"}).first().dictdataName(),
             std::optional<QString>("篮球"));
    // A category refresh stores its type-"6" entries only and leaves the labels alone.
    QVERIFY(DataDictDao::updateDataDictWithType({entry("6b", "6", "生活"), entry("8b", "8", "足球")}, "6"));
    QCOMPARE(DataDictDao::queryDataDict("where dicttypeId =?", {"6"}).size(), 1);
    QCOMPARE(DataDictDao::queryDataDict("where dicttypeId =?", {"6"}).first().dictdataId(),
             std::optional<QString>("6b"));
    QCOMPARE(DataDictDao::queryDataDict("where dicttypeId ='8'").size(), 1);
    QCOMPARE(DataDictDao::queryDataDict("where dictdataValue like ? ESCAPE '\\'",
                                        {DateBaseHelper::likeContains("篮")}).size(),
             1);
    QVERIFY(DataDictDao::updateDataDictWithType({}, "6"));
    QCOMPARE(DataDictDao::queryDataDict("where dicttypeId ='6'").size(), 0);
    QCOMPARE(StoreFixture::count("datadict"), 2);
    QVERIFY(DataDictDao::queryDataDict("where no_such_column = 1").isEmpty());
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
    QCOMPARE(d.update_time(), std::optional(QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7, 80), Qt::LocalTime)));
    QCOMPARE(*d.getOtherInfoContentMap(), (QVariantMap{{"UPDATE_TIME", "20240304050607080"}, {"color", "red"}}));
}

void TestPublicStore::wordListReplacesAndDeciphers()
{
    const QString kid = DataEngine::getInstance()->userId() + "_keyBookVersion";
    QCOMPARE(KeyWordDao::queryKeyBooksById(kid), QString());
    QVERIFY(!KeyWordDao::queryKeyWordList(kid));

    const QString key = DataEngine::getInstance()->envelopeKey();
    QVERIFY(KeyWordDao::updateKeyBooks(kid, *ServerEngine::encryptDES("[\"旧词\"]", key)));
    const QString sealed = *ServerEngine::encryptDES("[\"敏感\",\"词语\"]", key);
    QVERIFY(KeyWordDao::updateKeyBooks(kid, sealed));
    QCOMPARE(StoreFixture::count("keybooks"), 1);
    QCOMPARE(KeyWordDao::queryKeyBooksById(kid), sealed);
    QCOMPARE(KeyWordDao::queryKeyWordList(kid), std::optional<QVariantList>(QVariantList{"敏感", "词语"}));

    QVERIFY(KeyWordDao::updateKeyWordList(kid, {"甲", "乙"}));
    QCOMPARE(*ServerEngine::decryptDES(KeyWordDao::queryKeyBooksById(kid), key), QStringLiteral("[\"甲\",\"乙\"]"));
    QVERIFY(KeyWordDao::updateKeyBooks(kid, QStringLiteral("not a cipher text")));
    QVERIFY(!KeyWordDao::queryKeyWordList(kid));
}

QTEST_GUILESS_MAIN(TestPublicStore)
#include "tst_publicstore.moc"
