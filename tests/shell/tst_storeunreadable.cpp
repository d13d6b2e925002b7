// The user's store cannot be read at start: the disk is full (the store was closed
// cleanly, by an end signal say, and its write-ahead index cannot be made again), or the
// file is damaged. The application comes up with what it can show and says why on screen,
// once, in words a user understands; the check-in's records that could not be stored are
// not acknowledged, and nothing of the store is written: once the disk has room, or the
// file is whole again, everything stored is there and the records come with the next
// check-in. A disk with room for the index and no more opens the store, and every write
// fails: that is said once too, and what came by check-in or push is acknowledged only
// once there is room and it is stored.

#include "AppFixture.h"

#include "data/CheckIn.h"
#include "data/MsgEngine.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/StoreHealth.h"
#include "platform/ChoiceDialog.h"
#include "support/FileSizeLimit.h"
#include "support/LogWatch.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QtTest>

#include <optional>

using Reply = CampusServerDouble::Reply;

namespace {
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool overwrite(const QString &path, const QByteArray &head)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write(head) == head.size();
}

// Opens each of the main tabs in turn, each reading the store; false without the tabs.
bool openEveryTab(OrvaneAppDelegate *app)
{
    TabbarViewController *tabs = AppFixture::mainTabs(app);
    if (!tabs)
        return false;
    for (int tab = 0; tab < 5; ++tab) {
        tabs->touchBtnAtIndex(tab);
        QCoreApplication::processEvents();
    }
    return true;
}

// The message ids that the receipts sent so far acknowledge.
QStringList acknowledged(const CampusServerDouble &server)
{
    QStringList ids;
    for (const CampusServerDouble::Request &receipt : server.requests(QStringLiteral("receipt")))
        ids += receipt.data.value(QStringLiteral("MSGS")).toStringList();
    return ids;
}
}

class TestStoreUnreadable : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;
    const QString user = QStringLiteral("u2021010001");
    const QString friendId = QStringLiteral("u2021010002");
    int round = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(broker.start());
        QVERIFY(server.listen());
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        // What an earlier run stored: a friend's message, and its chat.
        QCOMPARE(DataEngine::getInstance()
                     ->takeInRecord(PushRecords::text(QStringLiteral("kept-1"), friendId, user, QStringLiteral("周五见")))
                     .outcome,
                 RecordIntake::Taken::Stored);
        QVERIFY(MessageSessionDao::queryForId(QStringLiteral("p2p_") + friendId));
    }

    void cleanup()
    {
        DataEngine::getInstance()->unload();
        StoreHealth::reset();
    }

    void startOnAStoreThatCannotBeRead_data()
    {
        QTest::addColumn<bool>("fullDisk"); // else the file's header is damaged
        QTest::addColumn<QString>("words");
        QTest::newRow("the disk is full") << true << QStringLiteral("磁盘空间已满");
        QTest::newRow("the file cannot be read") << false << QStringLiteral("文件无法读取");
    }
    void startOnAStoreThatCannotBeRead()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, words);
        const QString file = DateBaseHelper::databasePath();
        // Closed as an end of the run closes it: all in the file, no log or index beside it.
        DateBaseHelper::openDateBase()->close();
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(file + QStringLiteral("-shm")));
        const QByteArray whole = contentOf(file);
        // What the server kept for the user meanwhile.
        const QString waiting = QStringLiteral("new-%1").arg(++round);
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                   {QStringLiteral("msg"), QVariantList{PushRecords::text(
                                                                               waiting, friendId, user)}}}));
        server.clearRequests();

        std::optional<FileSizeLimit> noRoom;
        if (fullDisk) {
            noRoom.emplace(0);
            QVERIFY(noRoom->holds());
        } else {
            QVERIFY(overwrite(file, QByteArrayLiteral("not a database!")));
        }
        const QByteArray before = contentOf(file);

        LogWatch said(QStringLiteral("said on screen:"));
        LogWatch failedOpens(QStringLiteral("数据库打开失败"));
        auto app = AppFixture::launch(AppFixture::optionsFor(server));
        // The account comes up with what can be shown, and the notice says why it is bare.
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        QTRY_VERIFY(AlertView::visibleAlertWithTag(OrvaneAppDelegate::kStoreUnreadableAlertTag));
        AlertView *notice = AlertView::visibleAlertWithTag(OrvaneAppDelegate::kStoreUnreadableAlertTag);
        QVERIFY2(notice->message().contains(words), qPrintable(notice->message()));
        // The check-in is answered; its record is not stored, so not acknowledged.
        QTRY_VERIFY(server.count(QStringLiteral("checkIn")) >= 1 && CheckIn::underWay() == 0);
        // Every tab reads the store: still the one notice.
        QVERIFY(openEveryTab(app.get()));
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(said.count(), 1);
        // Each of them tried the open again; the log says why it failed once.
        QCOMPARE(failedOpens.count(), 1);
        QVERIFY(!acknowledged(server).contains(waiting));
        notice->pressButtonAtIndex(0);
        app.reset();
        DataEngine::getInstance()->unload();
        // Nothing of the store was written meanwhile.
        QCOMPARE(contentOf(file), before);

        // Room again, or the file mended: all of it is there as it was.
        noRoom.reset();
        if (!fullDisk)
            QVERIFY(overwrite(file, whole.left(16)));
        QCOMPARE(contentOf(file), whole);
        QVERIFY(MessageDao::isExistMessageById(QStringLiteral("kept-1")));
        const std::optional<MessageSession> chat = MessageSessionDao::queryForId(QStringLiteral("p2p_") + friendId);
        QVERIFY(chat);
        QVERIFY(!MessageDao::isExistMessageById(waiting));
        // The record the server kept comes with the next check-in, and only then is acknowledged.
        DataEngine::getInstance()->reload();
        QTRY_VERIFY(MessageDao::isExistMessageById(waiting));
        QTRY_VERIFY_WITH_TIMEOUT(acknowledged(server).contains(waiting), 15000); // the receipt waits for the disk
    }

    void startOnADiskWithNoRoomToWrite()
    {
        const QString file = DateBaseHelper::databasePath();
        const DateBaseHelper::Database ended = DateBaseHelper::openDateBase();
        QVERIFY(ended);
        ended->close();
        // The disk kept room for the index of the write-ahead log and no more: a connection
        // beside the application's holds the index, so the store opens and reads, and no
        // file may grow, so every write fails.
        SqliteDatabase bystander(file);
        QVERIFY(bystander.open());
        const QString waiting = QStringLiteral("new-%1").arg(++round);
        const QString pushed = QStringLiteral("pushed-%1").arg(round);
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                   {QStringLiteral("msg"), QVariantList{PushRecords::text(
                                                                               waiting, friendId, user)}}}));
        server.clearRequests();
        std::optional<FileSizeLimit> noRoom(std::in_place, 0);
        QVERIFY(noRoom->holds());

        LogWatch said(QStringLiteral("said on screen:"));
        auto app = AppFixture::launch(AppFixture::optionsFor(server, broker.port()));
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        // What is stored shows.
        QVERIFY(MessageDao::isExistMessageById(QStringLiteral("kept-1")));
        // The check-in's record cannot be stored, and the notice says why nothing new comes.
        QTRY_VERIFY(server.count(QStringLiteral("checkIn")) >= 1 && CheckIn::underWay() == 0);
        QTRY_VERIFY(AlertView::visibleAlertWithTag(OrvaneAppDelegate::kStoreUnreadableAlertTag));
        AlertView *notice = AlertView::visibleAlertWithTag(OrvaneAppDelegate::kStoreUnreadableAlertTag);
        QVERIFY2(notice->message().contains(QStringLiteral("磁盘空间已满"))
                     && notice->message().contains(QStringLiteral("新消息会留在服务器上")),
                 qPrintable(notice->message()));
        // A pushed record cannot be stored either: its payload acknowledges nothing.
        QTRY_COMPARE_WITH_TIMEOUT(app->mqttState(), 2, 15000);
        QTRY_VERIFY(broker.subscriptionsTo(MsgEngine::geMessageClientID()) > 0);
        QSignalSpy taken(DataEngine::getInstance()->msgEngine(), &MsgEngine::payloadTaken);
        QVERIFY(broker.publish(MsgEngine::geMessageClientID(),
                               server.pushPayload({PushRecords::text(pushed, friendId, user)})));
        QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 1, 15000); // taken on the push thread, maybe before any wait began
        QCOMPARE(taken.first().first().toStringList(), QStringList());
        // Every tab reads the store: still the one notice.
        QVERIFY(openEveryTab(app.get()));
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(said.count(), 1);
        QVERIFY(!MessageDao::isExistMessageById(waiting));
        QVERIFY(!MessageDao::isExistMessageById(pushed));
        QVERIFY(!acknowledged(server).contains(waiting));
        QVERIFY(!acknowledged(server).contains(pushed));
        notice->pressButtonAtIndex(0);

        // Room again: the server hands both records back at the next check-in, and they
        // are stored and then acknowledged.
        noRoom.reset();
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{
                            {QStringLiteral("result"), QStringLiteral("1")},
                            {QStringLiteral("msg"), QVariantList{PushRecords::text(waiting, friendId, user),
                                                                 PushRecords::text(pushed, friendId, user)}}}));
        DataEngine::getInstance()->reload();
        QTRY_VERIFY(MessageDao::isExistMessageById(waiting) && MessageDao::isExistMessageById(pushed));
        QVERIFY(MessageDao::isExistMessageById(QStringLiteral("kept-1")));
        QTRY_VERIFY_WITH_TIMEOUT(acknowledged(server).contains(waiting) && acknowledged(server).contains(pushed),
                                 15000); // the receipt waits for the disk
        QCOMPARE(said.count(), 1);
        app.reset();
    }
};

QTEST_MAIN(TestStoreUnreadable)
#include "tst_storeunreadable.moc"
