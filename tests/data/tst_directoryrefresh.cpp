// The directory refresh: the version it asks from, what it stores, the notification,
// the three outcomes a command of this user reports, when the delta is applied, and the
// refresh owed after a change whose answer never came, run once the server answers again.

#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DirectorySync.h"
#include "data/store/ContactDao.h"
#include "base/BroadcastNames.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;
using Outcome = DirectorySync::Outcome;
using Apply = DirectorySync::Apply;
Q_DECLARE_METATYPE(DirectorySync::Outcome)
Q_DECLARE_METATYPE(DirectorySync::Apply)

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
        hub->getContactFromService(sessionId, businessId, Apply::InReply, &observer,
                                   [&](Outcome o, const QString &d) { result = {o, d}; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000); }();
        return result.value_or(std::pair{Outcome::Done, QStringLiteral("timed out")});
    }

    // Sends a request of another kind and waits for its outcome, the server down
    // (nothing reaches it) when asked.
    void ask(const Reply &reply, bool down = false)
    {
        server.setReply("queryNews", reply);
        if (down)
            server.close();
        bool called = false;
        hub->serverCall("queryNews", {}, [&](bool, int, const std::optional<QString> &, const QVariant &,
                                             const QVariantMap &) { called = true; });
        QTRY_VERIFY_WITH_TIMEOUT(called, 5000);
        if (down)
            QVERIFY(server.listen(server.port()));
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
        // Only answers of the server set an owed refresh off here: the application's own
        // asking is tested in tst_findingout.
        hub->owedFindings()->setDelays(600000, 600000);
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
        hub->getContactFromService(std::nullopt, std::nullopt, Apply::InReply, screen,
                                   [&](Outcome, const QString &) { called = true; });
        delete screen;
        QTRY_COMPARE_WITH_TIMEOUT(hub->addressBookVersion(), QStringLiteral("4"), 5000);
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QCOMPARE(changes.size(), 1);
    }

    // A refresh that a pushed command sets off applies its delta a turn of the main loop
    // after the reply; one that a command of this user waits for, in the reply's own
    // turn. The probe is queued in the reply's turn, before the reply is handed on.
    void appliedInTheReplyOrTheTurnAfter_data()
    {
        QTest::addColumn<Apply>("apply");
        QTest::addColumn<bool>("storedByTheNextTurn");
        QTest::newRow("next turn") << Apply::NextTurn << false;
        QTest::newRow("in the reply") << Apply::InReply << true;
    }
    void appliedInTheReplyOrTheTurnAfter()
    {
        QFETCH(Apply, apply);
        QFETCH(bool, storedByTheNextTurn);
        server.setReply("refreshAdBook", Reply::success(QVariantMap{{"txl", txl("3", QVariantList{row("n")})}}));
        std::optional<bool> storedThen;
        const auto probe = connect(hub, &DataEngine::replyHookRan, this, [&](const QString &command) {
            if (command == QLatin1String("refreshAdBook"))
                QTimer::singleShot(0, this, [&] { storedThen = ContactDao::getContactById("n_id").has_value(); });
        });
        std::optional<Outcome> told;
        hub->getContactFromService(std::nullopt, std::nullopt, apply, &observer,
                                   [&](Outcome o, const QString &) { told = o; });
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value() && storedThen.has_value(), 5000);
        disconnect(probe);
        QCOMPARE(*storedThen, storedByTheNextTurn);
        QCOMPARE(*told, Outcome::Done);
        QCOMPARE(hub->addressBookVersion(), QStringLiteral("3"));
        QCOMPARE(changes, QList<QVariantMap>({QVariantMap()}));
    }

    // A change went and no answer came: the directory owes a refresh, which the next
    // request the server answers sets off, once, whatever that answer says; a request
    // that has no answer sets off nothing.
    void owedRefreshGoesOnceTheServerAnswers_data()
    {
        QTest::addColumn<Reply>("next");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("answered");
        QTest::newRow("a read answered") << Reply::success(QVariantMap{{"news", "x"}}) << false << true;
        QTest::newRow("a refusal") << Reply::failure(3, "不行") << false << true;
        QTest::newRow("a reply not an envelope") << Reply::notBase64() << false << true;
        QTest::newRow("the server down") << Reply::success() << true << false;
        QTest::newRow("no answer") << Reply::drop() << false << false;
        QTest::newRow("an HTTP error") << Reply::httpError(502) << false << false;
    }
    void owedRefreshGoesOnceTheServerAnswers()
    {
        QFETCH(Reply, next);
        QFETCH(bool, down);
        QFETCH(bool, answered);
        server.setReply("refreshAdBook", Reply::success(QVariantMap{{"txl", txl("7", QVariantList{row("g")})}}));
        hub->refreshDirectoryOnceAnswered();
        QCOMPARE(server.count("refreshAdBook"), 0);
        ask(next, down);
        if (answered) {
            QTRY_VERIFY_WITH_TIMEOUT(ContactDao::getContactById("g_id").has_value(), 5000);
            QCOMPARE(server.count("refreshAdBook"), 1);
            QCOMPARE(changes, QList<QVariantMap>({QVariantMap()}));
        } else {
            QCOMPARE(server.count("refreshAdBook"), 0);
            // Still owed: the next answer sets it off.
            ask(Reply::success());
            QTRY_VERIFY_WITH_TIMEOUT(ContactDao::getContactById("g_id").has_value(), 5000);
            QCOMPARE(server.count("refreshAdBook"), 1);
        }
        // Once.
        ask(Reply::success());
        ask(Reply::success());
        QCOMPARE(server.count("refreshAdBook"), 1);
    }

    // An owed refresh that fails in transport is owed again; one the server refuses
    // is not; a change of sign-in forgets the debt.
    void owedRefreshFailingOrForgotten_data()
    {
        QTest::addColumn<Reply>("refresh"); // the owed refresh's answer
        QTest::addColumn<bool>("signInChanges");
        QTest::addColumn<int>("refreshes"); // after two more answers
        QTest::newRow("lost") << Reply::drop() << false << 2;
        QTest::newRow("refused") << Reply::failure(3, "忙") << false << 1;
        QTest::newRow("another sign-in") << Reply::success() << true << 0;
    }
    void owedRefreshFailingOrForgotten()
    {
        QFETCH(Reply, refresh);
        QFETCH(bool, signInChanges);
        QFETCH(int, refreshes);
        server.setReply("refreshAdBook", refresh);
        hub->refreshDirectoryOnceAnswered();
        if (signInChanges)
            hub->setUserId("u2");
        ask(Reply::success());
        [&] { QTRY_COMPARE_WITH_TIMEOUT(server.count("refreshAdBook"), signInChanges ? 0 : 1, 5000); }();
        server.setReply("refreshAdBook", Reply::success(QVariantMap{{"txl", txl("7", QVariantList{row("g")})}}));
        ask(Reply::success());
        ask(Reply::success());
        QTRY_COMPARE_WITH_TIMEOUT(server.count("refreshAdBook"), refreshes, 5000);
        QCOMPARE(ContactDao::getContactById("g_id").has_value(), refreshes == 2);
        hub->setUserId("u1");
    }

    void outcomeTexts()
    {
        QCOMPARE(DirectorySync::outcomeText("删除好友", Outcome::ServerFailure), "删除好友成功：服务器同步失败！");
        QCOMPARE(DirectorySync::outcomeText("创建群组", Outcome::StoreFault), "创建群组成功:本地更新失败！");
        QCOMPARE(DirectorySync::outcomeText("创建群组", Outcome::Done), QString());
    }
};

QTEST_MAIN(TestDirectoryRefresh)
#include "tst_directoryrefresh.moc"
