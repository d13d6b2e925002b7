// The user's store cannot be read at start: the disk is full (the store was closed
// cleanly, by an end signal say, and its write-ahead index cannot be made again), or the
// file is damaged. The application comes up with what it can show and says why on screen,
// once, in words a user understands; the check-in's records that could not be stored are
// not acknowledged, and nothing of the store is written: once the disk has room, or the
// file is whole again, everything stored is there and the records come with the next
// check-in. A disk with room for the index and no more opens the store, and every write
// fails: that is said once too, and what came by check-in or push is acknowledged only
// once there is room and it is stored. Messages held back so come by themselves once the
// disk has room again, each once, and the chat's row shows the newest of them. A write
// refused for another cause than room (a limit of the file's size, a fault after an
// earlier refusal for room) is not said to be a full disk.
//
// The user's store lies on a small disk of the test's own, which it fills and empties.

#include "AppFixture.h"

#include "data/CheckIn.h"
#include "data/MsgEngine.h"
#include "data/roads/PublicRoads.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/StoreHealth.h"
#include "platform/ChoiceDialog.h"
#include "support/FileSizeLimit.h"
#include "support/LogWatch.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/SmallDisk.h"
#include "support/SyncWatchVfs.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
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

// Empties the store's write-ahead log into the file and cuts it to nothing, so that a
// write needs room on the disk again (a log keeps what room it took for the next writes).
bool emptyLog()
{
    const QString log = DateBaseHelper::databasePath() + QStringLiteral("-wal");
    return QTest::qWaitFor([&] {
        DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return QFileInfo(log).size() == 0;
    });
}

// A friend's text message sent at `time` ("yyyyMMddHHmmssSSS").
QVariantMap textSentAt(const QString &id, const QString &from, const QString &to, const QString &text,
                       const QString &time)
{
    QVariantMap record = PushRecords::text(id, from, to, text);
    QVariantMap content = record.value(QStringLiteral("content")).toMap();
    content.insert(QStringLiteral("sendTime"), time);
    record.insert(QStringLiteral("content"), content);
    record.insert(QStringLiteral("update_time"), time);
    return record;
}

// The names of the apps, in order.
QStringList appNames(const QList<PublicAccount> &accounts)
{
    QStringList names;
    for (const PublicAccount &account : accounts)
        names.append(account.appName().value_or(QString()));
    return names;
}

// The names of the apps a list of sections holds, in order.
QStringList appNames(const QList<DataDict> &sections)
{
    QStringList names;
    for (const DataDict &section : sections)
        names += appNames(section.otherArray());
    return names;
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
    std::optional<SmallDisk> disk; // holds the user's store

    void needFullDisk()
    {
        if (!disk->holds())
            QSKIP("no disk of the test's own can be mounted here (no mount namespace)");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(broker.start());
        QVERIFY(server.listen());
        QVERIFY(SyncWatchVfs::install()); // before the first file opens
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        disk.emplace(QFileInfo(DateBaseHelper::databasePath()).absolutePath());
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
        if (disk)
            disk->makeRoom();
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

        if (fullDisk) {
            needFullDisk();
            QVERIFY(disk->fill());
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
        if (fullDisk)
            QVERIFY(disk->makeRoom());
        else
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
        needFullDisk();
        const QString file = DateBaseHelper::databasePath();
        const DateBaseHelper::Database ended = DateBaseHelper::openDateBase();
        QVERIFY(ended);
        ended->close();
        // The disk kept room for the index of the write-ahead log and no more: a connection
        // beside the application's holds the index, so the store opens and reads, and no
        // file may grow, so every write fails.
        SqliteDatabase bystander(file);
        QVERIFY(bystander.open());
        QCOMPARE(QFileInfo(file + QStringLiteral("-wal")).size(), 0);
        const QString waiting = QStringLiteral("new-%1").arg(++round);
        const QString pushed = QStringLiteral("pushed-%1").arg(round);
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                   {QStringLiteral("msg"), QVariantList{PushRecords::text(
                                                                               waiting, friendId, user)}}}));
        server.clearRequests();
        QVERIFY(disk->fill());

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
        QVERIFY(disk->makeRoom());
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

    // Three messages come while the disk is full: none can be stored, so none is
    // acknowledged, and they wait on the server. Once the disk has room again they come by
    // themselves, with nothing touched (the notice left as it is): each stored, announced
    // and acknowledged once, and the chat's row shows the newest of them, though the
    // server hands them back in another order than they were sent.
    void heldMessagesComeOnceTheDiskHasRoom()
    {
        needFullDisk();
        const QVariantMap nothing{{QStringLiteral("result"), QStringLiteral("1")}, {QStringLiteral("msg"), QVariantList()}};
        server.setReply(QStringLiteral("checkIn"), Reply::success(nothing));
        server.clearRequests();
        auto app = AppFixture::launch(AppFixture::optionsFor(server, broker.port()));
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        QTRY_COMPARE_WITH_TIMEOUT(app->mqttState(), 2, 15000);
        QTRY_VERIFY(broker.subscriptionsTo(MsgEngine::geMessageClientID()) > 0);
        QTRY_VERIFY(server.count(QStringLiteral("checkIn")) >= 1 && CheckIn::underWay() == 0);

        ++round;
        const QStringList ids{QStringLiteral("forty2-%1").arg(round), QStringLiteral("forty3-%1").arg(round),
                              QStringLiteral("forty4-%1").arg(round)};
        const QVariantList held{textSentAt(ids[0], friendId, user, QStringLiteral("forty2"), "20240302012700000"),
                                textSentAt(ids[1], friendId, user, QStringLiteral("forty3"), "20240302012900000"),
                                textSentAt(ids[2], friendId, user, QStringLiteral("forty4"), "20240302013100000")};
        QVERIFY(emptyLog());
        QVERIFY(disk->fill());
        QSignalSpy taken(DataEngine::getInstance()->msgEngine(), &MsgEngine::payloadTaken);
        QVERIFY(broker.publish(MsgEngine::geMessageClientID(), server.pushPayload(held)));
        QTRY_VERIFY_WITH_TIMEOUT(!taken.isEmpty(), 15000); // told on the push thread, maybe before a wait
        QCOMPARE(taken.first().first().toStringList(), QStringList());
        for (const QString &id : ids)
            QVERIFY(!MessageDao::isExistMessageById(id));
        QTRY_VERIFY(AlertView::visibleAlertWithTag(OrvaneAppDelegate::kStoreUnreadableAlertTag));

        // The server hands them back at the next check-in, the newest first.
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                   {QStringLiteral("msg"), QVariantList{held[2], held[0], held[1]}}}));
        const int checkIns = server.count(QStringLiteral("checkIn"));
        BroadcastRecorder told(DataEngine::getInstance()->msgBroadcastName());
        QVERIFY(disk->makeRoom());
        QTRY_VERIFY_WITH_TIMEOUT(MessageDao::isExistMessageById(ids[0]) && MessageDao::isExistMessageById(ids[1])
                                     && MessageDao::isExistMessageById(ids[2]),
                                 60000);
        QVERIFY(server.count(QStringLiteral("checkIn")) > checkIns);
        QTRY_VERIFY_WITH_TIMEOUT(acknowledged(server).contains(ids[0]) && acknowledged(server).contains(ids[1])
                                     && acknowledged(server).contains(ids[2]),
                                 15000);
        for (const QString &id : ids)
            QCOMPARE(told.values(QStringLiteral("messageId")).count(id), 1);
        const std::optional<MessageSession> row = MessageSessionDao::queryForId(QStringLiteral("p2p_") + friendId);
        QVERIFY(row);
        QCOMPARE(row->text(), std::optional<QString>(QStringLiteral("forty4")));
        QCOMPARE(row->update_time(), DateBaseHelper::wireDateOf(QStringLiteral("20240302013100000")));
        app.reset();
    }

    // The apps asked for at a start on a full disk cannot be kept: the apps tab shows
    // none and the home page only its add icon. Once the disk has room they are asked for
    // again by themselves, with nothing touched and no new start, and both show them.
    void appsComeOnceTheDiskHasRoom()
    {
        needFullDisk();
        DateBaseHelper::openDateBase()->close();
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                   {QStringLiteral("msg"), QVariantList()}}));
        const QVariantMap card{{"appId", "PUB_card"}, {"appName", "校园卡"},    {"type", "1"},
                               {"subscribeStatus", "1"}, {"isHome", "1"},    {"userSort", "1"},
                               {"headImg", "/app/card.png"}, {"isReceive", "1"}};
        server.setReply(QStringLiteral("queryApps"),
                        Reply::success(QVariantMap{{QStringLiteral("apps"), QVariantList{card}}}));
        server.clearRequests();
        QVERIFY(disk->fill());

        auto app = AppFixture::launch(AppFixture::optionsFor(server));
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        TabbarViewController *tabs = AppFixture::mainTabs(app.get());
        QVERIFY(tabs && tabs->home() && tabs->third());
        tabs->third()->loadViewIfNeeded();
        QVERIFY(tabs->third()->vc1());
        // The start asked for the apps once and could keep none of them.
        QTRY_VERIFY(PublicRoads::appsUnstored());
        QCOMPARE(server.count(QStringLiteral("queryApps")), 1);
        QCOMPARE(appNames(tabs->third()->vc1()->appType()), QStringList());
        QCOMPARE(appNames(tabs->home()->homeAPP()), QStringList());
        const int asked = server.count(QStringLiteral("queryApps"));

        QVERIFY(disk->makeRoom());
        QTRY_COMPARE_WITH_TIMEOUT(appNames(tabs->third()->vc1()->appType()), QStringList{QStringLiteral("校园卡")},
                                  30000);
        QTRY_COMPARE(appNames(tabs->home()->homeAPP()), QStringList{QStringLiteral("校园卡")});
        QCOMPARE(server.count(QStringLiteral("queryApps")), asked + 1);
        QVERIFY(!PublicRoads::appsUnstored());
        app.reset();
        server.clearReply(QStringLiteral("queryApps"));
    }

    // Only a want of room is said to be a full disk: a write refused by a limit of the
    // file's size (the disk has room, and room would not mend it) is not, nor a fault of
    // the file that follows an earlier refusal on the same connection, whose number the
    // store still keeps (of the limit; of the user's share of the disk used up, which
    // itself is said to be no room, and is).
    void onlyAWantOfRoomIsAFullDisk_data()
    {
        QTest::addColumn<int>("refusal"); // the error number of the first refused write
        QTest::addColumn<bool>("damaged"); // and then a fault of the file
        QTest::newRow("a limit of the file's size") << int(EFBIG) << false;
        QTest::newRow("a damaged file, after a limit of the file's size") << int(EFBIG) << true;
        QTest::newRow("a damaged file, after the user's share of the disk was used up") << int(EDQUOT) << true;
    }
    void onlyAWantOfRoomIsAFullDisk()
    {
        QFETCH(int, refusal);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("faults.sqlite"));
        SqliteDatabase db(file);
        QVERIFY(db.open());
        QVERIFY(db.executeUpdate(QStringLiteral("CREATE TABLE t (x text)")));
        QVERIFY(db.executeUpdate(QStringLiteral("INSERT INTO t VALUES ('kept')")));
        if (refusal == EFBIG) {
            FileSizeLimit limit(0);
            QVERIFY(limit.holds());
            QVERIFY(!db.executeUpdate(QStringLiteral("INSERT INTO t VALUES ('more')")));
        } else {
            // No disk of a test can be given a quota: the file layer answers as one would.
            SyncWatchVfs::refuseWrites(refusal);
            const bool refused = !db.executeUpdate(QStringLiteral("INSERT INTO t VALUES ('more')"));
            SyncWatchVfs::refuseWrites(0);
            QVERIFY(refused);
            QVERIFY(StoreHealth::firstTrouble());
            QCOMPARE(StoreHealth::firstTrouble()->fault, StoreHealth::Fault::NoRoomToWrite);
            StoreHealth::reset();
        }
        if (damaged) {
            // The table's page is then damaged on the disk, and the next write reads it
            // there: what is said now is of that fault alone.
            StoreHealth::reset();
            QVERIFY(db.executeUpdate(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
            QFile page(file);
            QVERIFY(page.open(QIODevice::ReadWrite));
            QVERIFY(page.seek(4096)); // the table's first page, after the schema's
            QCOMPARE(page.write(QByteArray(64, '\xff')), 64);
            page.close();
            QVERIFY(db.executeUpdate(QStringLiteral("PRAGMA shrink_memory"))); // nothing kept in memory
            QVERIFY(!db.executeUpdate(QStringLiteral("INSERT INTO t VALUES ('after')")));
            QVERIFY2(db.lastErrorMessage().contains(QStringLiteral("malformed")), qPrintable(db.lastErrorMessage()));
        }
        const std::optional<StoreHealth::Trouble> said = StoreHealth::firstTrouble();
        QVERIFY2(!said, qPrintable(said ? said->reason : QString()));
        QVERIFY(!StoreHealth::heldForRoom());
    }
};

SMALL_DISK_TEST_MAIN(TestStoreUnreadable)
#include "tst_storeunreadable.moc"
