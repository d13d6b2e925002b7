// The directory refresh that follows an accepted change of friends or groups: the
// version it asks from, what it stores, the notification, and the three outcomes a
// screen reports.

#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DirectoryRefresh.h"
#include "data/store/ContactDao.h"
#include "base/BroadcastNames.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;
using Outcome = DirectoryRefresh::Outcome;
Q_DECLARE_METATYPE(DirectoryRefresh::Outcome)

namespace {
QVariantMap row(const QString &pk)
{
    return {{"PK_ID", pk}, {"ID", pk + "_id"}, {"NAME", "成员"}, {"TYPE", "T"}, {"OPERATE", "U"}};
}
QVariantMap txl(const QVariant &version, const QVariant &updates)
{
    return {{"version", version}, {"updates", updates}};
}
} // namespace

class TestDirectoryRefresh : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;
    QObject observer;
    QList<QVariantMap> changes;

    // Runs one refresh to its end; the outcome and the description it reported.
    std::pair<Outcome, QString> refresh(const std::optional<QString> &sessionId = std::nullopt,
                                        const std::optional<QString> &businessId = std::nullopt)
    {
        std::optional<std::pair<Outcome, QString>> result;
        DirectoryRefresh::start(
            &observer, [&](Outcome o, const QString &d) { result = {o, d}; }, sessionId, businessId);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000); }();
        return result.value_or(std::pair{Outcome::Done, QStringLiteral("timed out")});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        hub = DataEngine::getInstance();
        hub->setUserId("u1");
        hub->setUserPassword("pw");
        hub->setGlobalVar("LOGIN_USER_REALID", "real1");
        NotificationCenter::defaultCenter().addObserver(&observer, BroadcastNames::kContactChange,
            [this](const Notification &n) { changes.append(n.object.toMap()); });
    }

    void init()
    {
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
        hub->removeGlobalVar(hub->addressBookVersionKey());
        server.clearRequests();
        server.clearReply("refreshAdBook");
        changes.clear();
    }

    void outcomes_data()
    {
        QTest::addColumn<QVariant>("storedVersion");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("sentVersion");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("versionAfter");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("notifications");

        QTest::newRow("no stored version asks from 0")
            << QVariant() << Reply::success(QVariantMap{{"txl", txl("7", QVariantList{row("a"), row("b")})}}) << "0"
            << Outcome::Done << "7" << 2 << 1;
        QTest::newRow("stored version")
            << QVariant("5") << Reply::success(QVariantMap{{"txl", txl("6", QVariantList{row("a")})}}) << "5"
            << Outcome::Done << "6" << 1 << 1;
        QTest::newRow("empty updates store the version, post nothing")
            << QVariant("5") << Reply::success(QVariantMap{{"txl", txl("6", QVariantList{})}}) << "5" << Outcome::Done
            << "6" << 0 << 0;
        QTest::newRow("no txl: nothing stored, still done")
            << QVariant("5") << Reply::success(QVariantMap{}) << "5" << Outcome::Done << "5" << 0 << 0;
        QTest::newRow("refused by the server")
            << QVariant("5") << Reply::failure(3, "拒绝") << "5" << Outcome::ServerFailure << "5" << 0 << 0;
        QTest::newRow("connection dropped")
            << QVariant("5") << Reply::drop() << "5" << Outcome::ServerFailure << "5" << 0 << 0;
        QTest::newRow("rows that cannot be stored")
            << QVariant("5") << Reply::success(QVariantMap{{"txl", txl("6", QVariantMap{{"x", 1}})}}) << "5"
            << Outcome::StoreFault << "5" << 0 << 0;
    }
    void outcomes()
    {
        QFETCH(QVariant, storedVersion);
        QFETCH(Reply, reply);
        QFETCH(QString, sentVersion);
        QFETCH(Outcome, outcome);
        QFETCH(QString, versionAfter);
        QFETCH(int, rowsAfter);
        QFETCH(int, notifications);

        if (storedVersion.isValid())
            hub->setGlobalVar(hub->addressBookVersionKey(), storedVersion);
        server.setReply("refreshAdBook", reply);
        const auto [got, description] = refresh();
        QCOMPARE(got, outcome);
        // (Qt sends a POST once more when the connection drops before the reply.)
        QVERIFY(server.count("refreshAdBook") >= 1);
        QCOMPARE(server.requests("refreshAdBook").first().data, QVariantMap({{"AddressBookVersion", sentVersion}}));
        QCOMPARE(hub->addressBookVersion(), versionAfter);
        QCOMPARE(ContactDao::getContactByWhere({}).size(), rowsAfter);
        QCOMPARE(changes.size(), notifications);
        if (outcome == Outcome::ServerFailure)
            QVERIFY(!description.isEmpty());
    }

    void renameCarriesSessionAndBusinessId()
    {
        server.setReply("refreshAdBook", Reply::success(QVariantMap{{"txl", txl("8", QVariantList{row("g")})}}));
        QCOMPARE(refresh(QStringLiteral("p2g_g1"), QStringLiteral("updateGrpName")).first, Outcome::Done);
        QCOMPARE(changes, QList<QVariantMap>({{{"businessId", "updateGrpName"}, {"sessionID", "p2g_g1"}}}));

        changes.clear();
        server.setReply("refreshAdBook", Reply::success(QVariantMap{{"txl", txl("9", QVariantList{row("h")})}}));
        QCOMPARE(refresh().first, Outcome::Done);
        QCOMPARE(changes, QList<QVariantMap>({QVariantMap()}));
    }

    // A screen that is gone gets no call, but the rows still land.
    void goneContextStillStores()
    {
        server.setReply("refreshAdBook",
            Reply::success(QVariantMap{{"txl", txl("4", QVariantList{row("z")})}}).delayed(100));
        auto *screen = new QObject;
        bool called = false;
        DirectoryRefresh::start(screen, [&](Outcome, const QString &) { called = true; });
        delete screen;
        QTRY_COMPARE_WITH_TIMEOUT(hub->addressBookVersion(), QStringLiteral("4"), 5000);
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QCOMPARE(changes.size(), 1);
    }

    void outcomeTexts()
    {
        QCOMPARE(DirectoryRefresh::outcomeText("删除好友", Outcome::ServerFailure), "删除好友成功：服务器同步失败！");
        QCOMPARE(DirectoryRefresh::outcomeText("创建群组", Outcome::StoreFault), "创建群组成功:本地更新失败！");
        QCOMPARE(DirectoryRefresh::outcomeText("创建群组", Outcome::Done), QString());
    }
};

QTEST_MAIN(TestDirectoryRefresh)
#include "tst_directoryrefresh.moc"
