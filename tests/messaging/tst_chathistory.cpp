// History of a chat: the pull-down header's states and texts, the time stamp sent
// with "queryHisMessage", and what each kind of reply does to the store, the list
// and the header, against the campus-server double.

#include "ChatFixture.h"

#include "base/Clock.h"
#include "messaging/MessageListModel.h"
#include "platform/PullRefreshHeaderView.h"
#include "support/TestDataFolder.h"

#include <QLocale>

using namespace ChatFixture;
using Reply = CampusServerDouble::Reply;
using Request = CampusServerDouble::Request;
// replies_data() uses Reply as a test column, and columns travel through QVariant, which needs the
// type declared. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// Passing nullopt leaves "isSucceed" out, which is how a received message looks; own messages
// carry "wait", "false" or "true".
Message row(const std::optional<QString> &isSucceed, const QDateTime &time)
{
    Message m;
    m.setMID(QStringLiteral("r"));
    m.setUpdate_time(time);
    if (isSucceed)
        m.putValue(*isSucceed, QStringLiteral("isSucceed"));
    return m;
}

// A record of the conversation with the peer, as the server's history holds it.
QVariant historyRecord(const QString &id, const QString &me, int minute)
{
    // Each record lies within the hour before base(): minute 1 is 59 minutes earlier, minute 3 is
    // 57, so a higher number means a newer message.
    return record(id, kPeer, me, {{"text", QStringLiteral("旧消息%1").arg(minute)}}, base().addSecs(-3600 + minute * 60));
}
} // namespace

// Each test gets its own user, one stored message "new1" from the peer and a fresh Stack. Tests
// set the server's reply, pull the list and then look at the header, the rows, the store and the
// requests received.
class TestChatHistory : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<Stack> stack;
    int userCounter = 0;
    QString me;

    // Dereferences the stored session without a check, which relies on init() having taken a
    // message from the peer first.
    MessageViewController *openPeer()
    {
        return openChat(*stack, [](MessageViewController *c) { c->setSession(*MessageSessionDao::queryMsgSessionById("p2p_" + kPeer)); });
    }

    // Lets the list go pulled down past the header's threshold, as the user does.
    void pull(MessageViewController *chat)
    {
        TableView *table = chat->messageTableview();
        // The offset must be set before the drag ends, since the end of the drag is what triggers
        // the load. 70 points are enough; headerStatesAndTexts() shows that 40 are not.
        table->setContentOffset(QPointF(0, -70));
        emit table->didEndDragging(true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
    }

    // Signing in comes first because the person and the message go into that user's store.
    // Clearing the reply keeps one test's history answer from reaching the next.
    void init()
    {
        me = QStringLiteral("u%1").arg(2021010300 + ++userCounter);
        signIn(me);
        server.clearRequests();
        server.clearReply(QStringLiteral("queryHisMessage"));
        storePerson(kPeer, QStringLiteral("马骏"));
        QVERIFY(take(record("new1", kPeer, me, {{"text", "最新"}}, base())));
        stack = std::make_unique<Stack>();
    }

    void cleanup() { stack.reset(); }

    // The stamp is the time, to the millisecond, of the first row that is neither waiting nor
    // failed. In the last case the rows at 0 s and 1 s are skipped, and the accepted one at 2.5 s
    // gives 08:00:02.500, hence "20240902080002500". With no such row the stamp is empty.
    void timestamp_data()
    {
        QTest::addColumn<QList<Message>>("rows");
        QTest::addColumn<QString>("expected");
        const QDateTime t0 = base();
        QTest::newRow("no rows") << QList<Message>() << "";
        QTest::newRow("own rows waiting or failed") << QList<Message>{row("wait", t0), row("false", t0.addSecs(1))} << "";
        QTest::newRow("received first") << QList<Message>{row(std::nullopt, t0), row("true", t0.addSecs(1))}
                                        << "20240902080000000";
        QTest::newRow("failed before accepted")
            << QList<Message>{row("false", t0), row("wait", t0.addSecs(1)), row("true", t0.addMSecs(2500)),
                              row(std::nullopt, t0.addSecs(3))}
            << "20240902080002500";
    }

    void timestamp()
    {
        QFETCH(QList<Message>, rows);
        QFETCH(QString, expected);
        QCOMPARE(MessageViewController::historyTimestamp(rows), expected);
    }

    void headerStatesAndTexts()
    {
        const QDateTime now(QDate(2024, 9, 3), QTime(9, 30), Qt::LocalTime);
        // The clock is fixed only while the chat opens, because that is when the "last updated"
        // text checked below is made.
        Clock::setNowProvider([now] { return now; });
        MessageViewController *chat = openPeer();
        Clock::reset();
        PullRefreshHeaderView *header = chat->refreshHeaderView();
        TableView *table = chat->messageTableview();
        QCOMPARE(header->statusText(), QStringLiteral("下拉获取历史消息"));
        QCOMPARE(header->lastUpdatedText(), "最近更新: " + QLocale().toString(now, QLocale::ShortFormat));
        // The header sits just above the list's content and follows it down.
        table->setContentOffset(QPointF(0, 0));
        // QRect::bottom() is one less than the real lower edge, so 1 is added back.
        QCOMPARE(header->geometry().bottom() + 1, 0);
        // The delay keeps the reply away long enough for the Loading state to be seen below.
        server.setReply(QStringLiteral("queryHisMessage"), Reply::success(QVariantMap{{"msg", QVariantList()}}).delayed(100));
        // A pull of less than the threshold asks for nothing.
        table->setContentOffset(QPointF(0, -40));
        QCOMPARE(header->geometry().bottom() + 1, 40);
        emit table->didEndDragging(true);
        QCOMPARE(header->state(), PullRefreshHeaderView::Normal);
        pull(chat);
        QCOMPARE(header->state(), PullRefreshHeaderView::Loading);
        QCOMPARE(header->statusText(), QStringLiteral("加载中..."));
        // While loading, the list keeps an inset of 60 points at the top; it must return to 0 once
        // the reply is in.
        QCOMPARE(table->contentInsetTop(), 60.0);
        QTRY_COMPARE(server.count("queryHisMessage"), 1);
        QTRY_COMPARE(header->state(), PullRefreshHeaderView::Normal);
        QCOMPARE(header->statusText(), QStringLiteral("下拉获取历史消息"));
        QCOMPARE(table->contentInsetTop(), 0.0);
        QCOMPARE(PullRefreshHeaderView::textFor(PullRefreshHeaderView::Pulling), QStringLiteral("松开后刷新"));
    }

    // Six entries come back, but only h1 and h2 may become new rows: the repeat, the record
    // already stored, the one from another conversation and the plain string add nothing.
    void olderMessagesBecomeRowsOnly()
    {
        MessageViewController *chat = openPeer();
        const MessageSession before = *MessageSessionDao::queryMsgSessionById("p2p_" + kPeer);
        QCOMPARE(before.badgeNumber(), 0); // read as the chat came on show
        const QVariantList records{historyRecord("h1", me, 1), historyRecord("h2", me, 2),
                                   historyRecord("h2", me, 2), // the same record twice
                                   historyRecord("new1", me, 3), // one already stored
                                   record("x1", "u2021010009", me, {}, base().addSecs(-100)), // another conversation
                                   QVariant(QStringLiteral("not a record"))};
        server.setReply(QStringLiteral("queryHisMessage"), Reply::success(QVariantMap{{"msg", records}}));
        pull(chat);
        QTRY_COMPARE(chat->msgList().size(), 3);
        // A copy: the list requests() answers is gone at the end of the statement.
        const Request request = server.requests("queryHisMessage").first();
        // The only row at the time of the pull is "new1" at base(), so its time is the stamp sent.
        QCOMPARE(request.data, (QVariantMap{{"receiverId", kPeer}, {"senderId", me}, {"timestamp", "20240902080000000"}}));
        QStringList ids;
        for (const Message &m : chat->msgList())
            ids.append(m.mID().value_or(QString()));
        QCOMPARE(ids, (QStringList{"h1", "h2", "new1"}));
        // The history's version of "new1" carries a different text, so this proves that the stored
        // message isn't overwritten.
        QCOMPARE(MessageDao::queryMsgByID("new1")->text(), std::optional<QString>(QStringLiteral("最新")));
        QVERIFY(!MessageDao::queryMsgByID("x1"));
        // The session still shows the newest message, its count as before.
        const MessageSession after = *MessageSessionDao::queryMsgSessionById("p2p_" + kPeer);
        QCOMPARE(after.badgeNumber(), before.badgeNumber());
        QCOMPARE(after.text(), before.text());
        QCOMPARE(after.update_time(), before.update_time());
        // Rows from history must not be acknowledged to the server as newly received messages
        // would be.
        QCOMPARE(server.count("receipt"), 0);
        QCOMPARE(chat->refreshHeaderView()->state(), PullRefreshHeaderView::Normal);
    }

    // An empty list tells the user that there is no more, while a reply without "msg" stays
    // silent. A refusal by the server and a transport error give the same notice.
    void replies_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice"); // "" none
        QTest::newRow("empty list") << Reply::success(QVariantMap{{"msg", QVariantList()}}) << "已经没有更多历史消息了！";
        QTest::newRow("no msg") << Reply::success(QVariantMap{{"result", "1"}}) << "";
        QTest::newRow("failure") << Reply::failure(2, QStringLiteral("错误")) << "获取历史消息错误！";
        QTest::newRow("transport failure") << Reply::httpError(500) << "获取历史消息错误！";
    }

    void replies()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        MessageViewController *chat = openPeer();
        server.setReply(QStringLiteral("queryHisMessage"), reply);
        pull(chat);
        // The header is Loading as soon as pull() returns, so waiting for Normal really waits for
        // the reply.
        QTRY_COMPARE(chat->refreshHeaderView()->state(), PullRefreshHeaderView::Normal);
        QCOMPARE(chat->msgList().size(), 1);
        if (notice.isEmpty())
            QVERIFY(!chat->noticeOverlay());
        else
            QCOMPARE(chat->noticeOverlay()->text(), notice);
    }

    void storeAheadOfTheListIsReadFirst()
    {
        MessageViewController *chat = openPeer();
        // Stored without a broadcast: the list does not know of it yet.
        QVERIFY(take(record("new2", kPeer, me, {}, base().addSecs(60))));
        pull(chat);
        // Checked without waiting: the pull itself brings in the stored row, so the list goes from
        // one to two before any network traffic.
        QCOMPARE(chat->msgList().size(), 2);
        QCOMPARE(chat->refreshHeaderView()->state(), PullRefreshHeaderView::Normal);
        // Gives a request that was wrongly queued the chance to go out before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(server.count("queryHisMessage"), 0);
    }

    void secondPullWhileLoadingAsksAgain()
    {
        MessageViewController *chat = openPeer();
        // The first reply is held back for 200 ms, so the direct reload call below comes while
        // that load is still open.
        server.setReply(QStringLiteral("queryHisMessage"), Reply::success(QVariantMap{{"msg", QVariantList()}}).delayed(200));
        pull(chat);
        chat->reloadTableViewDataSource(); // the header says no load runs, so another pull starts one
        QTRY_COMPARE(server.count("queryHisMessage"), 2);
        // No reply has added a row between the two requests, so both must carry the same stamp.
        QCOMPARE(server.requests("queryHisMessage").at(0).data, server.requests("queryHisMessage").at(1).data);
    }
};

QTEST_MAIN(TestChatHistory)
#include "tst_chathistory.moc"
