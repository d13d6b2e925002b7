// The application delegate's lifecycle: check-in on activation, network return and
// remote notification under the signed-in, network and schema conditions; one
// reachability registration however often the application becomes active; the
// device token's text.

#include "AppFixture.h"

#include "base/UserDefaults.h"
#include "platform/AppLifecycle.h"
#include "platform/PushRegistration.h"
#include "platform/Reachability.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

// One delegate serves the whole run, so stored values, network state and push state carry over
// from test to test. Each test therefore sets the user and the network it depends on.
class TestAppDelegate : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    // Declared after the server, so it is destroyed before it even if cleanupTestCase() does not
    // run.
    std::unique_ptr<OrvaneAppDelegate> app;

    // The check-ins sent so far, once every request sent has arrived.
    int checkIns()
    {
        // Markers add up until the requests are cleared, so the wait is for one more than before:
        // with 2 already counted, it ends at 3.
        const int before = server.count(QStringLiteral("marker"));
        DataEngine::getInstance()->serverCall(QStringLiteral("marker"), QVariantMap(), nullptr);
        // On failure QTRY_COMPARE does a plain `return;`, which a function returning int cannot
        // hold. The lambda gives it a void body; the failure is recorded and the count is still
        // returned.
        [&] { QTRY_COMPARE(server.count(QStringLiteral("marker")), before + 1); }();
        return server.count(QStringLiteral("checkIn"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.setReply(QStringLiteral("checkIn"), Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        // Routing stays on the intro pages: only the delegate's own check-ins count.
        app = AppFixture::launch(AppFixture::optionsFor(server));
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("InfomationViewController"));
    }

    void init()
    {
        Reachability::setSimulatedStatus(1);
        // Going online can itself cause a check-in. This call gives it time to arrive, so that the
        // clearing below removes it and the test starts from zero.
        checkIns();
        server.clearRequests();
        DataEngine::getInstance()->msgEngine()->setMqttState(0);
    }

    void cleanupTestCase()
    {
        app.reset();
        Reachability::setSimulatedStatus(std::nullopt);
    }

    void launchState()
    {
        QCOMPARE(PushRegistration::instance().registeredMask(), 7);
        QCOMPARE(PushRegistration::instance().applicationIconBadgeNumber(), 0);
        QVERIFY(!app->needRefresh());
        QCOMPARE(DataEngine::getInstance()->serverEngine()->serverName(), server.host());
        QCOMPARE(DataEngine::getInstance()->appId(), QStringLiteral("mobile_XYU"));
        QCOMPARE(DataEngine::getInstance()->fileEngineUrl(), server.fileEngineUrl());
    }

    void activationChecksIn_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("network");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("checkIns");
        // The first two rows meet all conditions, and each of the last three breaks just one: the
        // network, the stored schema version or the user id.
        QTest::newRow("signed in, online, current") << true << 1 << "1.01" << 1;
        QTest::newRow("mobile network") << true << 2 << "1.01" << 1;
        QTest::newRow("offline") << true << 0 << "1.01" << 0;
        QTest::newRow("old store") << true << 1 << "1.00" << 0;
        QTest::newRow("not signed in") << false << 1 << "1.01" << 0;
    }
    void activationChecksIn()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, network);
        QFETCH(QString, version);
        QFETCH(int, checkIns);
        UserDefaults::standard().clear();
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"), version);
        // Only the stored USER_ID is emptied. The password, the number and the schema version
        // stay, so this one value decides the row.
        if (!signedIn)
            DataEngine::getInstance()->setGlobalVar(QStringLiteral("USER_ID"), QString());
        Reachability::setSimulatedStatus(network);
        QCoreApplication::processEvents(); // the change itself may check in; not counted here
        // `this->` is needed because the fetched column of the same name hides the method.
        this->checkIns();
        server.clearRequests();
        // Set to 3 so that the 0 checked below is the work of the activation and not a leftover.
        PushRegistration::instance().setApplicationIconBadgeNumber(3);
        AppLifecycle::instance().emitDidBecomeActive();
        QCOMPARE(PushRegistration::instance().applicationIconBadgeNumber(), 0);
        QCOMPARE(this->checkIns(), checkIns);
    }

    void networkChangesAfterManyActivations()
    {
        UserDefaults::standard().clear();
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        Reachability::setSimulatedStatus(0); // offline: the activations check in nowhere
        // If each activation added a registration of its own, the return of the network would send
        // more than one check-in.
        for (int i = 0; i < 3; ++i)
            AppLifecycle::instance().emitDidBecomeActive();
        DataEngine::getInstance()->msgEngine()->setMqttState(1);
        Reachability::setSimulatedStatus(1); // back: one registration, one check-in
        // Requests travel on parallel connections: the marker may overtake the check-in.
        QTRY_COMPARE(checkIns(), 1);
        Reachability::setSimulatedStatus(0); // lost: the push state drops to 0
        QTRY_COMPARE(app->mqttState(), 0);
        // The requests are not cleared in between, so the final count of 1 is still the earlier
        // check-in and the second return has added none.
        DataEngine::getInstance()->msgEngine()->setMqttState(2);
        Reachability::setSimulatedStatus(1); // back while connected: nothing
        QCOMPARE(checkIns(), 1);
    }

    void remoteNotification_data()
    {
        QTest::addColumn<int>("network");
        QTest::addColumn<int>("checkIns");
        // The schema version does not hold this check-in back: a store at 1.00 gives 0 on
        // activation but 1 here.
        QTest::newRow("online, old store") << 1 << 1;
        QTest::newRow("offline") << 0 << 0;
    }
    void remoteNotification()
    {
        QFETCH(int, network);
        QFETCH(int, checkIns);
        UserDefaults::standard().clear();
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"), QStringLiteral("1.00"));
        Reachability::setSimulatedStatus(network);
        AppLifecycle::instance().emitRemoteNotification(QVariantMap());
        QCOMPARE(this->checkIns(), checkIns);
    }

    void deviceTokenText()
    {
        // Six bytes give twelve lower-case hex digits, with no spaces or brackets between or
        // around them.
        PushRegistration::instance().injectDeviceToken(QByteArray::fromHex("0a1b2c3d4e5f"));
        QCOMPARE(DataEngine::getInstance()->deviceToken(), QStringLiteral("0a1b2c3d4e5f"));
        // The hub is shared by the whole process, so the token is taken out again.
        DataEngine::getInstance()->setDeviceToken(QString());
    }
};

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
