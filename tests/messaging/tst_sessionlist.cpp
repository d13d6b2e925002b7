// The messages tab on a real store, driven offscreen: the badge, title and picture of a
// row, the swipe that deletes a session and keeps its messages, where a tap leads, and
// a broadcast from another thread handled on the main thread.

#include "messaging/ChatFixture.h"

#include "base/NotificationCenter.h"
#include "contacts/FriendVerifyViewController.h"
#include "data/FileAddress.h"
#include "messaging/MessageListViewController.h"
#include "messaging/MessageSessionCell.h"
#include "base/BroadcastNames.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "support/PushRecords.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QThread>

using namespace ChatFixture;

namespace {
// The picture and title stay optional so that a test can tell a missing value from an empty one.
// Nothing is stored here; the caller passes the result to insertMessageSession2DB.
MessageSession session(const QString &id, const QString &type, const std::optional<QString> &title,
                       const std::optional<QString> &picture, int badge, const QDateTime &time)
{
    MessageSession s;
    // The third argument is whatever follows the first underscore of the id: "p2p_u2" gives "u2"
    // and "cmd_applyToJoinGrp" gives "applyToJoinGrp". An id without an underscore would give an
    // empty string. The fixed last sentence is the text that badge() expects in the row.
    s.initWithData(id, type, id.section(QLatin1Char('_'), 1), title, QStringLiteral("最后一句"), picture,
                   QStringLiteral("1"), time, std::nullopt);
    s.setBadgeNumber(badge);
    return s;
}

// Both deletions are needed: removing a session leaves its messages in the store, and leftovers
// would upset the message counts in swipeDeleteKeepsTheMessages().
void clearStore()
{
    MessageSessionDao::deleteMessageSessionAll();
    MessageDao::deleteMessageAll();
}

// A swipe to the left across the row, as a finger makes it.
void swipeLeft(TableView *table, int row)
{
    // The table gives the row in content coordinates, but mouse events need widget coordinates, so
    // the scroll offset is taken off. A row at 600 with the table scrolled by 400 is touched at
    // 200.
    const QRectF rect = table->rectForRowAtIndexPath({0, row}).translated(0, -table->contentOffset().y());
    const int y = int(rect.center().y());
    QWidget *viewport = table;
    // The finger goes 140 points left and only 2 down, so the drag is clearly horizontal and not a
    // scroll. It moves in two steps, and the release is at the last point moved to.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(260, y));
    QTest::mouseMove(viewport, QPoint(200, y));
    QTest::mouseMove(viewport, QPoint(120, y + 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(120, y + 2));
}
} // namespace

// The server and the sign-in last for the whole run, while the store is emptied before each test
// and the view stack is dropped after it. Members are built in the order declared and destroyed in
// reverse, so the data folder exists before the server and the stack and outlives both.
class TestSessionList : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<Stack> stack;
    // A QPointer turns null when the controller is destroyed, so no stale address is left over for
    // the next test.
    QPointer<MessageListViewController> list;

    // Builds a new stack with the list on top and loads its view at once, so that the table can be
    // read as soon as this returns. Tests that expect rows straight away store their sessions
    // first.
    MessageListViewController *open()
    {
        stack = std::make_unique<Stack>();
        list = new MessageListViewController;
        stack->push(list.data());
        list->loadViewIfNeeded();
        return list;
    }
    // The cast gives null when the row has no cell or the cell is of another class. Callers that
    // use the result unchecked rely on the row being there.
    MessageSessionCell *cell(int row)
    {
        return qobject_cast<MessageSessionCell *>(list->tableView()->cellForRowAtIndexPath({0, row}));
    }

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase() keeps Qt Test from running the test functions, so none
        // of them starts without a server.
        QVERIFY(server.listen());
        server.configureHub();
        signIn();
    }
    // Qt Test calls this before every data row too, so each count in badge_data() starts from an
    // empty store and its session is row 0.
    void init() { clearStore(); }
    void cleanup() { stack.reset(); }

    void emptyListHasNoRows()
    {
        open();
        QCOMPARE(shownText(list->labelTitle()), QStringLiteral("信息"));
        QCOMPARE(list->tableView()->numberOfRowsInSection(0), 0);
    }

    void lastRowScrollsAboveTheTabBar()
    {
        // The ids run from p2p_u2 to p2p_u11, and each session is a minute older than the one
        // before it.
        for (int i = 0; i < 10; ++i)
            QVERIFY(MessageSessionDao::insertMessageSession2DB(session(QStringLiteral("p2p_u%1").arg(i + 2), "p2p",
                                                                       QStringLiteral("会话%1").arg(i), std::nullopt,
                                                                       0, base().addSecs(-60 * i))));
        open();
        TableView *table = list->tableView();
        QCOMPARE(table->numberOfRowsInSection(0), 10);
        // The row is measured straight after this call, so the scroll offset must already be final
        // when it returns.
        table->scrollToRowAtIndexPath({0, 9}, TableView::PositionBottom, false);
        const QRectF row = table->rectForRowAtIndexPath({0, 9}).translated(0, -table->contentOffset().y());
        // The main tabs' bar covers the bottom 49 points of the tab.
        const int tabBarTop = int(DeviceMetrics::screenSize().height()) - 49;
        QVERIFY2(table->mapTo(list, row.bottomLeft().toPoint()).y() <= tabBarTop,
                 qPrintable(QStringLiteral("the last row ends at %1")
                                .arg(table->mapTo(list, row.bottomLeft().toPoint()).y())));
    }

    // The limits of the badge: zero and negative counts show none, and 99 is the last number shown
    // bare. From 100 on a plus sign follows the full count, so 1234 becomes "1234+" and is not
    // capped.
    void badge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown"); // empty: no badge
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("-1") << -1 << QString();
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "100+";
        QTest::newRow("1234") << 1234 << "1234+";
    }
    void badge()
    {
        QFETCH(int, count);
        QFETCH(QString, shown);
        QVERIFY(MessageSessionDao::insertMessageSession2DB(
            session("p2p_u2", "p2p", QStringLiteral("马骏"), QStringLiteral("/head/u2.png"), count, base())));
        open();
        MessageSessionCell *row = cell(0);
        QVERIFY(row);
        // In Qt a widget counts as visible only when its ancestors are shown as well, so this also
        // needs the stack to be on show. The number and its background must appear and vanish
        // together.
        QCOMPARE(row->badgerNumber()->isVisible(), !shown.isEmpty());
        QCOMPARE(row->badgeImage()->isVisible(), !shown.isEmpty());
        // With no badge the label is hidden, and what text it still holds does not matter.
        if (!shown.isEmpty())
            QCOMPARE(shownText(row->badgerNumber()), shown);
        QCOMPARE(shownText(row->detailLabel()), QStringLiteral("最后一句"));
        // The expected text is the time of base() in the fixture, so a change to that time has to
        // be made here as well.
        QCOMPARE(shownText(row->timeLabel()), QStringLiteral("09月02日 08:00"));
    }

    // The three sessions are a minute apart, which fixes their order: the newest is row 0. A "cmd"
    // session with an empty title gets the fixed system title, while a "p2p" session without a
    // title stays blank.
    void titles()
    {
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session("cmd_system", "cmd", QString(), std::nullopt, 0, base())));
        QVERIFY(MessageSessionDao::insertMessageSession2DB(
            session("p2p_u3", "p2p", std::nullopt, std::nullopt, 0, base().addSecs(-60))));
        // The tags must show as typed. A label left on Qt's automatic text format would take this
        // title for rich text and swallow them.
        QVERIFY(MessageSessionDao::insertMessageSession2DB(
            session("p2p_u4", "p2p", QStringLiteral("<b>何静</b>"), std::nullopt, 0, base().addSecs(-120))));
        open();
        QCOMPARE(shownText(cell(0)->titleLabel()), QStringLiteral("掌上星园系统消息"));
        QCOMPARE(shownText(cell(1)->titleLabel()), QString());
        QCOMPARE(shownText(cell(2)->titleLabel()), QStringLiteral("<b>何静</b>"));
    }

    // A path that starts with a slash gets the file server's address in front, and a full http
    // address is used as it stands. The "cmd" row has a picture of its own to prove that it is
    // ignored.
    void pictures_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("address"); // "system" for the fixed picture
        // Data functions run after initTestCase(), so the address read here is the one in force
        // once the hub is configured.
        const QString engine = DataEngine::getInstance()->fileEngineUrl();
        QTest::newRow("relative") << "p2p" << "/head/u2.png" << engine + "/head/u2.png";
        QTest::newRow("http") << "p2g" << "http://pics.example/g.png" << "http://pics.example/g.png";
        QTest::newRow("request") << "friendValidate" << "/head/u5.png" << engine + "/head/u5.png";
        QTest::newRow("cmd") << "cmd" << "/head/ignored.png" << "system";
    }
    void pictures()
    {
        QFETCH(QString, type);
        QFETCH(QString, picture);
        QFETCH(QString, address);
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session(type + "_x", type, QStringLiteral("t"), picture, 0, base())));
        open();
        ImageView *head = cell(0)->headImage();
        if (address == QLatin1String("system")) {
            QCOMPARE(head->image(), ImageNamed::image(QStringLiteral("system_message_icon")));
            // An empty address shows that the stored picture was not used for this row, even
            // though the session has one.
            QCOMPARE(head->property("pictureAddress").toString(), QString());
        } else {
            // The address is checked twice: as the row recorded it on the image view, and as the
            // static function works it out from the stored value.
            QCOMPARE(head->property("pictureAddress").toString(), address);
            QCOMPARE(MessageSessionCell::pictureAddress(picture), address);
        }
    }

    // A session without a picture shows the placeholder and asks the file server for nothing.
    void sessionWithoutPictureFetchesNothing()
    {
        // One session has an empty picture string and the other has none at all; both must end up
        // with the placeholder.
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session("p2p_u7", "p2p", QStringLiteral("t"), QString(), 0, base())));
        QVERIFY(MessageSessionDao::insertMessageSession2DB(
            session("p2g_g7", "p2g", QStringLiteral("g"), std::nullopt, 0, base().addSecs(-60))));
        ImageLoader &loader = ImageLoader::sharedManager();
        // The loader is shared by the whole process and other tests may have used it, so the count
        // is compared with its value before the list opens, not with zero.
        const int downloads = loader.downloadCount();
        open();
        for (int row = 0; row < 2; ++row)
            QCOMPARE(cell(row)->headImage()->image(), ImageNamed::image(QStringLiteral("empty_photo")));
        QCOMPARE(loader.downloadCount(), downloads);
    }

    void swipeDeleteKeepsTheMessages()
    {
        // The session is not inserted by hand: taking in two messages from the same peer makes one
        // session for both.
        QVERIFY(take(record("m1", kPeer, kUser, {{"text", "第一句"}}, base())));
        QVERIFY(take(record("m2", kPeer, kUser, {{"text", "第二句"}}, base().addSecs(60))));
        open();
        QCOMPARE(list->sessions().size(), 1);
        const QString id = "p2p_" + kPeer;

        swipeLeft(list->tableView(), 0);
        QAbstractButton *remove = list->tableView()->deleteConfirmationButton();
        QVERIFY(remove);
        QCOMPARE(remove->text(), QStringLiteral("删除"));
        // The recorder starts after the swipe and just before the click, so the single broadcast
        // it must hold comes from the deletion.
        BroadcastRecorder deleted(BroadcastNames::kMessageDelete);
        QTest::mouseClick(remove, Qt::LeftButton);
        // The list and the table are read without waiting: the row must be gone by the time the
        // click returns.
        QCOMPARE(list->sessions().size(), 0);
        QCOMPARE(list->tableView()->numberOfRowsInSection(0), 0);
        QVERIFY(!MessageSessionDao::queryMsgSessionById(id));
        QCOMPARE(MessageDao::queryMsgCountBySession(id), 2);
        QCOMPARE(deleted.objects.size(), 1);

        // A new message makes the session again, with the older messages behind it.
        QVERIFY(take(record("m3", kPeer, kUser, {{"text", "第三句"}}, base().addSecs(120))));
        // The list catches up with the new message through the event loop, hence the wait. The
        // count of 3 below is the two kept messages plus this one.
        QTRY_COMPARE(list->sessions().size(), 1);
        QCOMPARE(shownText(cell(0)->detailLabel()), QStringLiteral("第三句"));
        QCOMPARE(MessageDao::queryMsgCountBySession(id), 3);
    }

    // While the delete button is out, a tap on the table must neither delete the session nor open
    // it.
    void aTapElsewherePutsTheDeleteButtonAway()
    {
        QVERIFY(take(record("m1", kPeer, kUser, {}, base())));
        open();
        swipeLeft(list->tableView(), 0);
        QVERIFY(list->tableView()->deleteConfirmationButton());
        QTest::mouseClick(list->tableView(), Qt::LeftButton, {}, QPoint(40, 30));
        QTRY_VERIFY(!list->tableView()->deleteConfirmationButton());
        QCOMPARE(list->sessions().size(), 1);
        QCOMPARE(stack->top(), list.data()); // the tap only put the button away
    }

    // Each session starts with one unread message, so the last column tells whether opening it
    // cleared the count.
    void tapOpensInboxOrChat_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("unreadAfter");
        QTest::newRow("application") << "cmd_applyToJoinGrp" << "applyToJoinGrp" << "FriendVerifyViewController"
                                     << 1;
        QTest::newRow("friend request") << "cmd_friendValidate" << "friendValidate" << "FriendVerifyViewController"
                                        << 1;
        QTest::newRow("account") << "p2p_" + kAccount << "p2p" << "MessageViewController" << 0;
    }
    void tapOpensInboxOrChat()
    {
        QFETCH(QString, id);
        QFETCH(QString, type);
        QFETCH(QString, screen);
        QFETCH(int, unreadAfter);
        // Only the "account" row needs the stored account, but storing it for the other rows does
        // no harm to what they check.
        storeAccount(kAccount, QStringLiteral("教务通知"));
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session(id, type, QStringLiteral("t"), std::nullopt, 1, base())));
        open();
        list->tableView()->tapRowAtIndexPath({0, 0});
        // QCOMPARE leaves the function on a mismatch, so the unchecked cast in the else branch
        // below is reached only when the screen has the expected class.
        QCOMPARE(QString::fromLatin1(stack->top()->metaObject()->className()), screen);
        if (auto *inbox = qobject_cast<FriendVerifyViewController *>(stack->top()))
            QCOMPARE(inbox->session().sess_id(), std::optional<QString>(id));
        else
            QCOMPARE(qobject_cast<MessageViewController *>(stack->top())->session()->sess_id(), std::optional<QString>(id));
        // An inbox's count stays; a chat on show is read.
        QCOMPARE(MessageSessionDao::queryMsgSessionById(id)->badgeNumber(), unreadAfter);
    }

    void broadcastFromAWorkerIsHandledOnTheMainThread()
    {
        open();
        QList<QThread *> threads;
        // A direct connection runs the lambda in whatever thread emits the signal. A queued one
        // would move it to the list's thread and hide a refresh made on the worker.
        connect(list, &MessageListViewController::refreshed, list, [&threads] { threads.append(QThread::currentThread()); },
                Qt::DirectConnection);
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session("p2p_u7", "p2p", QStringLiteral("宋佳"), std::nullopt, 1, base())));
        std::unique_ptr<QThread> worker(QThread::create([] {
            for (int i = 0; i < 5; ++i)
                NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
        }));
        worker->start();
        // The main thread is blocked here and handles no events, so a post that waited for it
        // would run into the five-second limit. The refresh can come only once the next line runs
        // the event loop.
        QVERIFY(worker->wait(5000));
        QTRY_COMPARE(list->sessions().size(), 1);
        // Without this check the loop below would pass on an empty list and prove nothing.
        QVERIFY(!threads.isEmpty());
        for (QThread *t : std::as_const(threads))
            QCOMPARE(t, QThread::currentThread());
    }
};

QTEST_MAIN(TestSessionList)
#include "tst_sessionlist.moc"
