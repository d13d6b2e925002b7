// An application started while the campus server is down: its check-in goes again by
// itself, and once the server is back the records that waited for the user arrive and
// push connects, with no action of the user (the window stays in front throughout).

#include "AppFixture.h"

#include "data/CheckIn.h"
#include "data/store/MessageDao.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/SYTabBarItem.h"
#include "widgets/controls/TabbarView.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

class TestOfflineStart : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;

private slots:
    void initTestCase()
    {
        QVERIFY(broker.start());
        QVERIFY(server.listen());
        // The delays of the check-ins that follow a transport failure, shortened.
        DataEngine::getInstance()->setCheckinRetryDelays(50, 200);
    }

    void recordsArriveOnceTheServerIsBack()
    {
        const QString user = QStringLiteral("u2021010001");
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        // What the server kept for the user while it was down.
        server.setReply(QStringLiteral("checkIn"),
            Reply::success(QVariantMap{
                {QStringLiteral("result"), QStringLiteral("1")},
                {QStringLiteral("msg"),
                    QVariantList{PushRecords::text(QStringLiteral("d-1"), QStringLiteral("u2021010002"), user,
                                     QStringLiteral("你在吗")),
                        PushRecords::text(QStringLiteral("d-2"), QStringLiteral("u2021010002"), user,
                            QStringLiteral("服务器刚才停了"))}}}));
        server.close();
        const int failures = CheckIn::transportFailures();

        auto app = AppFixture::launch(AppFixture::optionsFor(server, broker.port()));
        QVERIFY(QTest::qWaitForWindowActive(app->window()));
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        TabbarViewController *tabs = AppFixture::mainTabs(app.get());
        QVERIFY(tabs);
        // The main tabs' check-in and one that went again by itself meet the closed port.
        QTRY_VERIFY(CheckIn::transportFailures() >= failures + 2);
        QCOMPARE(app->mqttState(), 0);

        QVERIFY(server.listen(server.port()));
        QTRY_VERIFY_WITH_TIMEOUT(MessageDao::isExistMessageById(QStringLiteral("d-1"))
                                     && MessageDao::isExistMessageById(QStringLiteral("d-2")),
                                 15000);
        SYTabBarItem *messages = tabs->tabbar()->tabbar()->itemAtIndex(TabbarViewController::kBadgeTab);
        QTRY_COMPARE(messages->badgeLabel()->text(), QStringLiteral("2"));
        // The receipt waits for the store to reach the disk, which a busy machine may hold up.
        // (This server answers every check-in with the same records: the one that catches
        // up once push has subscribed acknowledges them again.)
        QTRY_VERIFY_WITH_TIMEOUT(server.count(QStringLiteral("receipt")) >= 1, 15000);
        QCOMPARE(server.requests(QStringLiteral("receipt")).first().data.value(QStringLiteral("MSGS")).toStringList(),
                 (QStringList{QStringLiteral("d-1"), QStringLiteral("d-2")}));

        // Push is connected again: a record pushed now arrives at once.
        QTRY_COMPARE_WITH_TIMEOUT(app->mqttState(), 2, 15000);
        QTRY_VERIFY(broker.subscriptionsTo(MsgEngine::geMessageClientID()) > 0);
        QVERIFY(broker.publish(MsgEngine::geMessageClientID(),
            server.pushPayload({PushRecords::text(QStringLiteral("d-3"), QStringLiteral("u2021010002"), user)})));
        QTRY_COMPARE_WITH_TIMEOUT(messages->badgeLabel()->text(), QStringLiteral("3"), 15000);

        app.reset();
        DataEngine::getInstance()->msgEngine()->shutdown();
    }
};

QTEST_MAIN(TestOfflineStart)
#include "tst_offlinestart.moc"
