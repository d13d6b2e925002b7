// The "扫一扫" screen against the campus-server double, fed through the camera's
// picture source with QR pictures made at run time: one "scan" per code, what is
// sent for Chinese text, the same code on a screen opened again while its scan is out,
// padded grey rows and two codes in a frame, the events of
// the reply and their follow-ups, failures that restart the reader, leaving before
// any code, the missing camera, and the scan line's path.


#include "base/NotificationCenter.h"
#include "contacts/ZbarReaderViewController.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"
#include "platform/CameraFrameSource.h"
#include "platform/ImageView.h"
#include "platform/ViewTags.h"
#include "platform/ZBarReaderView.h"
#include "support/QrPictures.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/ProgressHUDCalls.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Lets a Reply travel inside a QVariant, which is how QTest::addColumn and QFETCH carry the server
// answers of failureShowsNoticeAndRestarts from its data function to the test.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// Fast enough that a test sees many frames; the reader still reads one at a time.
constexpr int kFrameMs = 15;

// An empty event leaves the key out altogether, so the "no event" row of replyEvents sends an
// answer with detail alone rather than one with an empty event.
QVariantMap scanAnswer(const QString &event, const QString &detail)
{
    QVariantMap data{{"detail", detail}};
    if (!event.isEmpty())
        data.insert("event", event);
    return data;
}

// The same row shape serves twice in replyEvents: written straight to the store as the old app,
// and sent in the queryApps reply as the new one. Id and name are the parts that vary.
QVariantMap app(const QString &id, const QString &name)
{
    return {{"appId", id}, {"appName", name}, {"type", "1"}, {"subscribeStatus", "1"}};
}

// Id, name and value are all the same text, so an entry is told apart by its id and its type; the
// type decides which entries a queryApps reply replaces.
QVariantMap dictEntry(const QString &id, const QString &type)
{
    return {{"dictdataId", id}, {"dictdataName", id}, {"dictdataValue", id}, {"dicttypeId", type}};
}

// A directory change as refreshAdBook delivers it: OPERATE "U" makes the person present
// afterwards, so "u9" turns an empty directory into one contact.
QVariantMap person(const QString &id)
{
    return {{"PK_ID", "Friend_" + id}, {"ID", id}, {"NAME", "新朋友"}, {"REF_ID", "Friend"}, {"TYPE", "S"},
            {"OPERATE", "U"}};
}
} // namespace

// The server double lives as long as the whole run, while pictures, stack and screen belong to one
// test. Whatever a test sets on the server or on the static CameraFrameSource settings therefore
// has to be undone in init or cleanup, or it reaches the next test.
class TestScanScreen : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    // Held as a member because the directory deletes its pictures when destroyed, and the camera
    // source is pointed at it for as long as the screen is open.
    std::unique_ptr<QTemporaryDir> pictures;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // Turns null by itself when the screen is deleted, which is what the tests wait for with
    // QTRY_VERIFY(!screen). Check it before use after anything that may close the screen.
    QPointer<ZbarReaderViewController> screen;

    // Shows the pictures to the camera and opens the screen on the main stack.
    void open(const QList<QImage> &shown)
    {
        pictures = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < shown.size(); ++i)
            QVERIFY(shown[i].save(pictures->filePath(QStringLiteral("%1.png").arg(i))));
        // The path is configured before the screen is created below. With the camera switched off
        // in initTestCase, a screen created without pictures has no source and shows the
        // missing-camera alert instead.
        CameraFrameSource::setConfiguredPictures(pictures->path());
        stack = std::make_unique<ScreenFixture::Stack>();
        screen = stack->push(new ZbarReaderViewController);
        QTRY_VERIFY(screen->isVisible());
    }

    // Gives the first visible alert with this title, or nullptr when there is none, so it can be
    // polled in QTRY_VERIFY while a reply is still on its way. Verify the result before calling
    // anything on it.
    AlertView *alertTitled(const QString &title)
    {
        for (AlertView *a : AlertView::visibleAlerts())
            if (a->title() == title)
                return a;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        CameraFrameSource::setPictureInterval(kFrameMs);
        // With the camera off, the configured pictures are what feeds the reader, whatever machine
        // the tests run on; an empty picture path then means no source at all.
        CameraFrameSource::setCameraAvailable(false);
    }

    void init()
    {
        ScreenFixture::signIn();
        server.clearRequests();
        // A reply given with setReply outlasts its test because the server is shared. Without this
        // a "scan" answer from one data row would still be served in the next.
        for (const char *command : {"scan", "queryApps", "refreshAdBook"})
            server.clearReply(QLatin1String(command));
    }

    // The stack goes first, taking the screen and its reader with it, so that no open screen is
    // left when the picture path is withdrawn.
    void cleanup()
    {
        stack.reset();
        CameraFrameSource::setConfiguredPictures(QString());
    }

    void oneScanPerCode()
    {
        server.setReply("scan", Reply::success(scanAnswer("success", "扫描成功")));
        const QString ticket = QStringLiteral("XYU-USER:u2021010002");
        open({QrPictures::code(ticket)});
        ZBarReaderView *reader = screen->readerView();
        QVERIFY(reader->isRunning());
        QSignalSpy reads(reader, &ZBarReaderView::readerViewDidReadSymbols);
        QTRY_COMPARE(server.count("scan"), 1);
        // The whole map is compared, so an extra or missing parameter fails as well as a wrong
        // ticket.
        QCOMPARE(server.requests("scan").first().data,
                 QVariantMap({{"ticket", ticket}, {"senderId", "u2021010001"}}));
        // One successful reading stops both the reader and the scan line's timer; otherwise the
        // code still in view would be read again every 15 ms or so.
        QVERIFY(!reader->isRunning());
        QVERIFY(!screen->timer()->isActive());
        // The same frame reported ten times more, as readings already queued would be.
        QCOMPARE(reads.size(), 1);
        // The symbols are taken from the recorded signal and emitted again by hand on the stopped
        // reader. This reaches the screen's handler without another frame, so the handler itself
        // has to refuse the repeats.
        const auto symbols = reads.first().at(0).value<QList<ZBarSymbol>>();
        for (int i = 0; i < 10; ++i)
            emit reader->readerViewDidReadSymbols(symbols, reader->currentFrame());
        // A decode still under way and any request still on the wire must finish before the count
        // is taken, or a late second scan would go unnoticed.
        QTRY_VERIFY(!reader->isDecoding());
        ScreenFixture::settle(server);
        QCOMPARE(server.count("scan"), 1);
        // The line rests at its topmost position, y 10, the same upper turning point that
        // scanLineSweeps checks.
        QCOMPARE(screen->line()->geometry(), QRect(30, 10, 220, 2));
    }

    // The same code scanned on a scan screen opened again while the first scan is out:
    // nothing goes twice; the screen shows the scan under way and, once it has settled,
    // its outcome.
    void sameCodeWhileOutWaitsForIt()
    {
        server.setReply("scan", Reply::success(scanAnswer("success", "已添加好友")));
        // Holding the reply keeps the first scan out for as long as the test needs, with no
        // dependence on timing; heldCount reaching 1 shows that the request has arrived.
        server.holdReplies("scan");
        const QList<QImage> code{QrPictures::code(QStringLiteral("XYU-USER:u2021010002"))};
        open(code);
        QTRY_COMPARE(server.heldCount(), 1);
        // Closes the first screen while its scan is unanswered. The second screen can then know of
        // that scan only from something that outlives a single screen.
        stack.reset();
        open(code);
        QTRY_VERIFY(ViewTags::viewWithTag(screen, ProgressHUDCalls::kHUDTag));
        ScreenFixture::settle(server);
        QCOMPARE(server.count("scan"), 1);

        server.releaseHeldReplies();
        QTRY_VERIFY(alertTitled(QStringLiteral("提示")));
        // The text comes from the reply to the first screen's request, since the count stays at 1:
        // the second screen shows an outcome it never asked the server for.
        QCOMPARE(alertTitled(QStringLiteral("提示"))->message(), QStringLiteral("已添加好友"));
        QVERIFY(!ViewTags::viewWithTag(screen, ProgressHUDCalls::kHUDTag));
        QCOMPARE(server.count("scan"), 1);
    }

    // Uses a bare ZBarReaderView without the screen, so the reader's own rule is tested: a reading
    // that ends after stop is counted in framesDecoded but not reported through
    // readerViewDidReadSymbols.
    void readingOfAStoppedReaderIsDropped()
    {
        pictures = std::make_unique<QTemporaryDir>();
        QVERIFY(QrPictures::code("XYU-TICKET").save(pictures->filePath("code.png")));
        CameraFrameSource::setConfiguredPictures(pictures->path());
        ZBarReaderView reader;
        QSignalSpy reads(&reader, &ZBarReaderView::readerViewDidReadSymbols);
        // Stopped while its first frame is being read.
        auto stopping = connect(reader.source(), &CameraFrameSource::frameAvailable, &reader, [&reader] {
            // Stopping depends on isDecoding so that it falls in the middle of a reading; a stop
            // between frames would leave nothing to drop.
            if (reader.isDecoding())
                reader.stop();
        });
        reader.start();
        QTRY_VERIFY(!reader.isRunning());
        QTRY_VERIFY(!reader.isDecoding());
        QCOMPARE(reader.framesDecoded(), 1);
        QCOMPARE(reads.size(), 0);
        // Without this the lambda would stop the reader again during its first frame after the
        // restart, and the wait for a reading below would run out.
        disconnect(stopping);
        reader.start();
        QTRY_VERIFY(!reads.isEmpty());
        reader.stop();
        QCOMPARE(reads.first().at(0).value<QList<ZBarSymbol>>().first().data, QStringLiteral("XYU-TICKET"));
    }

    void ticketAsRead_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QString>("ticket");
        const QString chinese = QStringLiteral("星园大学·扫一扫：加入群组");
        QTest::newRow("ascii") << QrPictures::code("XYU-GROUP:usergrp_1001") << "XYU-GROUP:usergrp_1001";
        QTest::newRow("chinese") << QrPictures::code(chinese) << chinese;
        // 301 pixels across: Qt pads each grey row to 304 bytes.
        const QImage padded = QrPictures::grey(QrPictures::code("XYU-APP:PUB_canteen", 4), 301);
        QTest::newRow("grey rows with padding") << padded << "XYU-APP:PUB_canteen";
    }
    void ticketAsRead()
    {
        QFETCH(QImage, picture);
        QFETCH(QString, ticket);
        // Guards the premise of this row. A width divisible by four, such as 300, would give rows
        // without padding, and the test would pass without touching the case it is meant for.
        if (QTest::currentDataTag() == QByteArray("grey rows with padding")) {
            QCOMPARE(picture.format(), QImage::Format_Grayscale8);
            QVERIFY(picture.bytesPerLine() > picture.width());
        }
        server.setReply("scan", Reply::success(scanAnswer("success", "好")));
        open({picture});
        QTRY_COMPARE(server.count("scan"), 1);
        QCOMPARE(server.requests("scan").first().data.value("ticket").toString(), ticket);
    }

    // Both codes arrive in a single signal and lead to a single request. The expected ticket is
    // the last symbol of the list as reported, not "XYU-USER:second", because the order in which
    // the decoder lists them is not assumed.
    void twoCodesSendTheLastSymbol()
    {
        server.setReply("scan", Reply::success(scanAnswer("success", "好")));
        open({QrPictures::sideBySide({QrPictures::code("XYU-USER:first"), QrPictures::code("XYU-USER:second")})});
        QSignalSpy reads(screen->readerView(), &ZBarReaderView::readerViewDidReadSymbols);
        QTRY_COMPARE(server.count("scan"), 1);
        QCOMPARE(reads.size(), 1);
        const auto symbols = reads.first().at(0).value<QList<ZBarSymbol>>();
        QCOMPARE(symbols.size(), 2);
        QCOMPARE(server.requests("scan").first().data.value("ticket").toString(), symbols.last().data);
    }

    // The second column names the request that must follow once the answer has been handled; an
    // empty one means that neither queryApps nor refreshAdBook may be sent.
    void replyEvents_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("followUp");
        QTest::newRow("app subscribed") << "subscribeApp" << "queryApps";
        QTest::newRow("group joined") << "joinGroup" << "refreshAdBook";
        QTest::newRow("friend made") << "becomeFriend" << "refreshAdBook";
        QTest::newRow("success") << "success" << "";
        QTest::newRow("failed") << "failed" << "";
        QTest::newRow("no event") << "" << "";
    }
    void replyEvents()
    {
        QFETCH(QString, event);
        QFETCH(QString, followUp);
        // Sets the state that the follow-ups must change: one old app, dictionary entries of types
        // 6 and 7, an empty directory and address book version 4. The checks at the end compare
        // against exactly these values.
        QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({app("PUB_old", "旧应用")}));
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({dictEntry("601", "6"), dictEntry("701", "7")}));
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
        DataEngine::getInstance()->setGlobalVar(DataEngine::getInstance()->addressBookVersionKey(), "4");
        QObject observer;
        int broadcasts = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, BroadcastNames::kPublicAttention,
                                                        [&broadcasts](const Notification &) { ++broadcasts; });
        // The follow-ups answer late, so the alert is seen before them.
        server.setReply("queryApps",
                        Reply::success(QVariantMap{{"apps", QVariantList{app("PUB_new", "新应用")}},
                                                   {"dict", QVariantList{dictEntry("609", "6")}}})
                            .delayed(400));
        server.setReply("refreshAdBook",
                        Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "5"},
                                                                       {"updates", QVariantList{person("u9")}}}}})
                            .delayed(400));
        // The tags are there on purpose: the alert's message has to give them back unchanged.
        const QString detail = QStringLiteral("<b>已处理</b>");
        server.setReply("scan", Reply::success(scanAnswer(event, detail)));
        open({QrPictures::code("XYU-TICKET")});

        QTRY_VERIFY(alertTitled("提示"));
        AlertView *alert = alertTitled("提示");
        QCOMPARE(alert->message(), detail);
        QCOMPARE(alert->buttonTitles(), QStringList{"确定"});
        // Seen while the follow-up replies are still held back by their 400 ms delay: the old app
        // is still stored and the directory still empty, so the alert does not wait for them.
        QVERIFY(PublicAccountDao::queryForId("PUB_old").has_value());
        QCOMPARE(ContactDao::getContactByWhere({}).size(), 0);
        alert->pressButtonAtIndex(0);
        // Confirming the alert closes the screen, leaving the one root controller on the stack.
        // Deletion may come later through the event loop, hence the wait.
        QTRY_VERIFY(!screen);
        QCOMPARE(stack->nav()->viewControllers().size(), 1);

        ScreenFixture::settle(server);
        // The settling above comes before this check, so an unwanted follow-up has had time to
        // reach the server and would be counted.
        if (followUp.isEmpty()) {
            QCOMPARE(server.count("queryApps") + server.count("refreshAdBook"), 0);
            return;
        }
        QTRY_COMPARE(server.count(followUp), 1);
        if (followUp == QLatin1String("queryApps")) {
            QCOMPARE(server.requests("queryApps").first().data, QVariantMap({{"1", "1"}}));
            QTRY_VERIFY(PublicAccountDao::queryForId("PUB_new").has_value());
            QVERIFY(!PublicAccountDao::queryForId("PUB_old").has_value());
            QTRY_COMPARE(broadcasts, 1);
            // Entry 601 gives way to 609, both of type 6, while 701 of type 7 stays because the
            // reply holds nothing of its type. The ids are sorted since the query's order is not
            // part of the check.
            QStringList types;
            for (const DataDict &d : DataDictDao::queryDataDict({}))
                types.append(d.dictdataId().value_or(QString()));
            types.sort();
            QCOMPARE(types, QStringList({"609", "701"}));
        } else {
            // The request carries the stored version, 4, and the reply's version, 5, replaces it
            // once the changes are taken in.
            QCOMPARE(server.requests("refreshAdBook").first().data, QVariantMap({{"AddressBookVersion", "4"}}));
            QTRY_COMPARE(ContactDao::getContactByWhere({}).size(), 1);
            QCOMPARE(DataEngine::getInstance()->addressBookVersion(), QStringLiteral("5"));
        }
    }

    // The notice is a fixed text for a transport failure, for an answer without data and for a
    // lost one; for a refusal it is the server's own message.
    void failureShowsNoticeAndRestarts_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::newRow("transport failure") << Reply::httpError(500) << "连接失败";
        QTest::newRow("refused") << Reply::failure(3, "二维码已失效") << "二维码已失效";
        QTest::newRow("no data") << Reply::success(QVariant()) << "扫描失败";
        // Read, and no answer came: whether the code did anything is not known.
        QTest::newRow("lost") << Reply::drop() << "网络超时，请稍后查看结果";
    }
    void failureShowsNoticeAndRestarts()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        // The queued reply answers the first scan and is then used up; the standing one below
        // answers the second. That is how a single code in view first fails and then succeeds.
        server.queueReply("scan", reply);
        server.setReply("scan", Reply::success(scanAnswer("success", "好")));
        open({QrPictures::code("XYU-TICKET")});
        QTRY_VERIFY(ScreenFixture::notices(screen).contains(notice));
        // While the notice is up, reader and timer stand still, so the failing code is not sent
        // again at once.
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QVERIFY(!screen->readerView()->isRunning());
        QVERIFY(!screen->timer()->isActive());
        // The reader and the line come back, and the code still in view is read again.
        QSignalSpy reads(screen->readerView(), &ZBarReaderView::readerViewDidReadSymbols);
        QTRY_COMPARE(AlertView::visibleAlerts().size(), 1);
        // The spy was attached after the first reading, so it holds just the one made after the
        // restart, while the server has counted both scans.
        QCOMPARE(reads.size(), 1);
        QCOMPARE(server.count("scan"), 2);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("好"));
    }

    void goingBackLeavesNothingRunning()
    {
        QImage blank(200, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        open({blank});
        ZBarReaderView *reader = screen->readerView();
        QPointer<CameraFrameSource> source = reader->source();
        QVERIFY(reader->isRunning());
        QVERIFY(screen->timer()->isActive());
        // Two decoded frames show that a picture without a code does not stop the reader, so there
        // really is something running when the back button is pressed.
        QTRY_VERIFY(reader->framesDecoded() >= 2);
        auto *back = screen->titlebar()->findChild<QPushButton *>("btnBack");
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
        // Checked straight after the click, without waiting: source, reader and timer must stop as
        // the screen leaves the stack, not when it is deleted. The plain reader pointer is not
        // used after the wait below, which may delete it.
        QVERIFY(!source->isActive());
        QVERIFY(!reader->isRunning());
        QVERIFY(!screen->timer()->isActive());
        QTRY_VERIFY(!screen);
        QVERIFY(!source);
    }

    void replyAfterTheScreenIsGone()
    {
        // The server has made the user a member: the directory follows it, though no
        // alert is left to say so.
        server.setReply("scan", Reply::success(scanAnswer("joinGroup", "已加入")).delayed(300));
        open({QrPictures::code("XYU-TICKET")});
        QTRY_COMPARE(server.count("scan"), 1);
        // The popped controller is deleted here at once, while the reply is still 300 ms away, so
        // what follows the reply must not depend on the screen.
        delete stack->nav()->popViewControllerAnimated(false);
        QVERIFY(!screen);
        QTRY_COMPARE(server.count("refreshAdBook"), 1);
        ScreenFixture::settle(server);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    void withoutCameraTheDeviceIsSaidToLackIt()
    {
        // The open helper is not used because it always configures a picture folder; here both the
        // pictures and the camera have to be absent.
        CameraFrameSource::setConfiguredPictures(QString());
        stack = std::make_unique<ScreenFixture::Stack>();
        screen = stack->push(new ZbarReaderViewController);
        QTRY_VERIFY(alertTitled("温馨提示"));
        QCOMPARE(alertTitled("温馨提示")->message(), QStringLiteral("您的设备不支持该功能"));
        QCOMPARE(alertTitled("温馨提示")->buttonTitles(), QStringList{"确定"});
        QVERIFY(!screen->readerView()->hasSource());
    }

    void scanLineSweeps()
    {
        QImage blank(50, 50, QImage::Format_RGB32);
        blank.fill(Qt::white);
        open({blank});
        // With the timer stopped, the line moves solely through the calls below, one step each,
        // and the positions are exact.
        screen->timer()->stop();
        QList<int> tops;
        for (int i = 0; i < 261; ++i) {
            screen->animation1();
            tops.append(screen->line()->y());
            QCOMPARE(screen->line()->x(), 30);
            QCOMPARE(screen->line()->size(), QSize(220, 2));
        }
        QList<int> expected;
        // Down from 12 to 270 in steps of 2 is 130 positions, back up from 268 to 10 another 130,
        // and the final 12 shows the line turning downwards again: 261 in all, the number of calls
        // above.
        for (int top = 12; top <= 270; top += 2)
            expected.append(top);
        for (int top = 268; top >= 10; top -= 2)
            expected.append(top);
        expected.append(12);
        QCOMPARE(tops, expected);
        QCOMPARE(screen->timer()->interval(), 20);
    }
};

QTEST_MAIN(TestScanScreen)
#include "tst_scanscreen.moc"
