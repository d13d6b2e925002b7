// A public account's detail screen and its mass-message history, on a real store
// against the campus-server double: the test rule of the follow button, the marks
// and the texts, the receive switch, clearing messages by age with an injected clock
// (and a store that refuses), following and unfollowing; the history's rows and
// heights, its notices, and what its rows open.

#include "base/Clock.h"
#include "data/DataEngine.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/TabRefresh.h"
#include "messaging/ImageShowerController.h"
#include "base/BroadcastNames.h"
#include "platform/PictureButton.h"
#include "platform/ProgressHUD.h"
#include "platform/Switch.h"
#include "public/HistoryMessageController.h"
#include "public/PublicInforDetailViewController.h"
#include "public/WebViewController.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/HeadlessWebEngine.h"
#include "support/ScreenFixture.h"
#include "support/StoreFaults.h"
#include "support/ShownText.h"
#include "widgets/chat/MessageReceiveCell.h"
#include "widgets/chat/MessageRowHeight.h"
#include "widgets/chat/MultipleNewsCell.h"
#include "widgets/chat/SingleNewsCell.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// QTest keeps column values in a QVariant, so the server double's reply must be a known metatype
// before a data function can declare a Reply column and a test can fetch it.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
const QString kApp = QStringLiteral("PUB_jwtz");
// The stored session, the stored messages and the detail screen share this id. The clearing and
// unfollowing tests find what is left by querying with it.
const QString kSession = QStringLiteral("p2p_PUB_jwtz");

// Builds an account row with the receive flag on and the home flag off. Flags are the strings "0"
// and "1", not booleans. The extra values go in last, on top of these defaults.
PublicAccount account(const QString &subscribed, const QVariantMap &extra = {})
{
    PublicAccount a;
    a.setAppId(kApp);
    a.setAppName(QStringLiteral("教务通知"));
    a.setFuncDesc(QStringLiteral("教务处发布的通知"));
    a.setHeadImg(QStringLiteral("/app/PUB_jwtz.png"));
    a.setSubscribeStatus(subscribed);
    a.setIsReceive(QStringLiteral("1"));
    a.setIsHome(QStringLiteral("0"));
    a.putValues(extra);
    return a;
}

// Asked for at the time of use, not kept in a constant, because init() signs in a fresh user
// before each test and each data row.
QString me()
{
    return DataEngine::getInstance()->userId();
}

// The id doubles as the text. A failing QVERIFY in a helper marks the test as failed but returns
// from the helper alone, so the calling test still runs on.
void storeMessage(const QString &id, const QDateTime &time)
{
    Message m;
    m.setMID(id);
    m.setMesSession_sess_id(kSession);
    m.setSenderId(kApp);
    m.setReceiverId(me());
    m.setMessageType(QStringLiteral("p2p"));
    m.setMediaType(QStringLiteral("text"));
    m.setText(id);
    m.setUpdate_time(time);
    QVERIFY(MessageDao::insertMessage2DB(m));
}

void storeSession()
{
    MessageSession session;
    session.initWithData(kSession, QStringLiteral("p2p"), kApp, QStringLiteral("教务通知"), QStringLiteral("通知"),
                         QString(), QStringLiteral("1"), QDateTime::currentDateTime(), QVariantMap());
    QVERIFY(MessageSessionDao::insertMessageSession2DB(session));
}

// Sorted, so that a test can compare with a plain alphabetical list whatever order the store
// returns. A message without an id would show up as an empty string.
QStringList storedMessageIds()
{
    QStringList ids;
    for (const Message &m : MessageDao::queryMessageBySessionId(kSession))
        ids.append(m.mID().value_or(QString()));
    ids.sort();
    return ids;
}

// A history record in push form.
QVariantMap record(const QString &id, const QString &time, const QVariantMap &content)
{
    // The sender defaults to the account, and a content map that names its own sender keeps it,
    // which is how the picture test makes rows sent by the user. Receiver and message type are
    // overwritten in any case.
    QVariantMap c = content;
    if (!c.contains("senderId"))
        c.insert("senderId", kApp);
    c.insert("receiverId", me());
    c.insert("messageType", "p2p");
    return {{"id", id}, {"update_time", time}, {"content", c}};
}

QVariantMap news(int articles)
{
    QVariantList list;
    for (int i = 0; i < articles; ++i)
        list.append(QVariantMap{{"Title", QStringLiteral("文章%1").arg(i)}, {"PicUrl", "/news/p.png"},
                                {"Url", QStringLiteral("http://news.example/%1").arg(i)}, {"Description", "摘要"}});
    return {{"mediaType", "news"}, {"text", "新闻"}, {"news", QVariantMap{{"Articles", list}}}};
}

QVariantMap textMessage(const QString &text)
{
    return {{"mediaType", "text"}, {"text", text}};
}
} // namespace

// QTest runs init() and cleanup() around each test function and each of its data rows, so a row
// never inherits screens or a clock from the one before. The server double and the temporary
// directory live as long as the whole class.
class TestPublicDetail : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CampusServerDouble m_server;
    std::unique_ptr<ScreenFixture::Stack> m_stack;

    // The account, session id and type are set before the push, so the screen has them by the time
    // it is shown. An empty session id stands for an account the user does not follow.
    PublicInforDetailViewController *openDetail(const PublicAccount &a, const QString &sessionId = kSession)
    {
        auto *detail = new PublicInforDetailViewController;
        detail->setPublicaccount(a);
        detail->setSessionId(sessionId);
        detail->setPublicType(QStringLiteral("教务通知"));
        return m_stack->push(detail);
    }

    // The reply is installed before the push, because opening the screen is what sends the query.
    // Installed later, it could miss that request.
    HistoryMessageController *openHistory(const QVariantList &msgs, const QString &publicId = kApp)
    {
        m_server.setReply("queryAppHisMass", Reply::success(QVariantMap{{"msgs", msgs}}));
        auto *history = new HistoryMessageController;
        history->setPublicId(publicId);
        m_stack->push(history);
        return history;
    }

    // Counts requests of the signed-in user alone. The cast to int lets QCOMPARE set it against
    // int literals, since both sides must have the same type.
    int sent(const QString &command) const { return int(m_server.requestsOf(me(), command).size()); }

private slots:
    // Runs once. If the server double cannot listen, QTest skips all the test functions instead of
    // letting them fail one after another.
    void initTestCase()
    {
        StoreFixture::setUp(m_dir);
        QVERIFY(m_server.listen());
        m_server.configureHub();
    }

    void init()
    {
        ScreenFixture::signIn(StoreFixture::useFreshUser());
        // The id the comma-separated debugUser lists are matched against. The follow-button test
        // replaces it row by row.
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALID"), QStringLiteral("u2"));
        // The refresh flag is reached through static calls and outlives a test. Lowering it here
        // means that clearingByAge sees it raised by its own clearing.
        TabRefresh::setNeeded(false);
        m_stack = std::make_unique<ScreenFixture::Stack>();
    }

    // Also runs after a failed test. The screens go first, while the clock and the replies they
    // may still use are in place.
    void cleanup()
    {
        m_stack.reset();
        Clock::reset();
        // These are the four commands the tests give a reply of their own. A test that sets one
        // for a further command must add it here, or its reply leaks into later tests.
        for (const char *command : {"subscribe", "unsubscribe", "setMsgReceiveFlag", "queryAppHisMass"})
            m_server.clearReply(QLatin1String(command));
    }

    // ---- the detail screen ------------------------------------------------------------

    void followButtonObeysTheTestRule_data()
    {
        QTest::addColumn<QVariantMap>("extra");
        // A QVariant, not a QString, so that a row can leave the real id unset altogether.
        QTest::addColumn<QVariant>("realId");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("mark");
        QTest::newRow("not under test") << QVariantMap{} << QVariant("u9") << true << QString();
        // The list "u1,u2" is split at the comma and one entry equals "u2", so following is
        // allowed although the account is marked as under test.
        QTest::newRow("named among others") << QVariantMap{{"debugMode", "1"}, {"debugUser", "u1,u2"}} << QVariant("u2")
                                            << true << "调试中";
        // Splitting "u1, u2" gives "u1" and " u2". Entries are not trimmed, so the second does not
        // equal "u2" and the button stays disabled.
        QTest::newRow("a blank beside the id") << QVariantMap{{"debugMode", "1"}, {"debugUser", "u1, u2"}}
                                               << QVariant("u2") << false << "调试中";
        QTest::newRow("no test users") << QVariantMap{{"debugMode", "1"}} << QVariant("u2") << false << "调试中";
        QTest::newRow("no real id") << QVariantMap{{"debugMode", "1"}, {"debugUser", "u2"}} << QVariant() << false
                                    << "调试中";
        // The official mark takes the place of the test mark, but it does not lift the test rule:
        // "u2" is not in "u1", so following is still barred.
        QTest::newRow("official and under test") << QVariantMap{{"isOfficial", "1"}, {"debugMode", "1"}, {"debugUser", "u1"}}
                                                 << QVariant("u2") << false << "官方";
    }
    void followButtonObeysTheTestRule()
    {
        QFETCH(QVariantMap, extra);
        QFETCH(QVariant, realId);
        QFETCH(bool, allowed);
        QFETCH(QString, mark);
        // Replaces the id set by init() before the screen is opened. An invalid QVariant here is
        // the "no real id" case.
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALID"), realId);
        PublicInforDetailViewController *detail = openDetail(account("0", extra), QString());
        QCOMPARE(shownText(detail->labelTitle()), QStringLiteral("教务通知"));
        QCOMPARE(detail->markLabel() ? shownText(detail->markLabel()) : QString(), mark);
        QCOMPARE(bool(detail->officialBadge()), mark == "官方");
        // These three belong to a followed account. With status "0" and no session the screen must
        // not build them, so their accessors return null.
        QVERIFY(!detail->groupSwitchBtn() && !detail->clearRow() && !detail->enterRow());
        PictureButton *button = detail->attentionButton();
        QCOMPARE(button->text(), allowed ? QStringLiteral("马上关注") : QStringLiteral("应用调试中，不能关注"));
        QCOMPARE(button->isEnabled(), allowed);
        if (!allowed)
            QCOMPARE(button->backgroundImageName(), QStringLiteral("color_btn_disable.png"));
        // Calls the handler directly, going round the disabled button. The handler must check the
        // rule itself, or a barred account would send a subscribe request here.
        detail->attentionBtn(); // even a press that gets through
        // Lets outstanding traffic finish before the count. Without it, a count of 0 could just
        // mean that the request had not arrived yet.
        ScreenFixture::settle(m_server);
        QCOMPARE(sent("subscribe"), allowed ? 1 : 0);
    }

    void showsVersionTimeAndDescription()
    {
        PublicInforDetailViewController *detail =
            openDetail(account("1", {{"appVersion", "2.1"}, {"appVersionTime", "20240901080000000"}}));
        QCOMPARE(shownText(detail->versionLabel()), QStringLiteral("当前版本：2.1"));
        // The time is shown as the raw digit string from the account, with no date formatting.
        QCOMPARE(shownText(detail->timeLabel()), QStringLiteral("更新时间：20240901080000000"));
        QCOMPARE(shownText(detail->descLabel()), QStringLiteral("教务处发布的通知"));
        QCOMPARE(detail->attentionButton()->text(), QStringLiteral("取消关注"));
        QVERIFY(detail->groupSwitchBtn()->isOn());
        // Absent values show empty.
        PublicInforDetailViewController *bare = openDetail(account("1"));
        QCOMPARE(shownText(bare->versionLabel()), QStringLiteral("当前版本："));
        QCOMPARE(shownText(bare->timeLabel()), QStringLiteral("更新时间："));
        // The history row opens the account's history; the enter row goes back.
        QTest::mouseClick(bare->historyRow(), Qt::LeftButton);
        auto *history = qobject_cast<HistoryMessageController *>(m_stack->top());
        QVERIFY(history);
        QCOMPARE(history->publicId(), kApp);
        // Takes the history off again, so that the enter row is clicked while its own screen is on
        // top and going back lands on the first detail screen.
        m_stack->nav()->popViewControllerAnimated(false);
        QTest::mouseClick(bare->enterRow(), Qt::LeftButton);
        // Polled, because the way back need not be finished when the click returns.
        QTRY_COMPARE(m_stack->top(), detail);
    }

    void receiveSwitch_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("storeRefuses"); // the store refuses the account's new flag
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("shown");     // where the switch stands after the answer
        QTest::addColumn<QString>("after");     // the flag stored
        // Traced: stored "0" shows the switch off, the click sends flag "1", the answer carries a
        // result, so both the switch and the store end at "1".
        QTest::newRow("on") << "0" << Reply::success(QVariantMap{{"result", "true"}}) << false << "设置接收成功" << "1"
                            << "1";
        // The result is "false" and the change still counts as done. What matters is that a result
        // is present, as the row without one shows.
        QTest::newRow("off") << "1" << Reply::success(QVariantMap{{"result", "false"}}) << false << "设置取消接收成功"
                             << "0" << "0";
        // A successful answer that lacks the result counts as a failure: the switch goes back to
        // off and the stored flag stays "0".
        QTest::newRow("on without result") << "0" << Reply::success(QVariantMap{}) << false << "设置接收失败" << "0"
                                           << "0";
        // The server's own text is appended to the notice after a full-width colon, and the switch
        // returns to on.
        QTest::newRow("off refused") << "1" << Reply::failure(2, "不行") << false << "设置取消接收失败：不行" << "1"
                                     << "1";
        // Lost on the way back: not known, and found out by setting it again: until then
        // the switch stays where the user put it.
        QTest::newRow("on lost") << "0" << Reply::drop() << false << "网络超时，请稍后查看结果" << "1" << "0";
        // Taken by the server, refused by the store: the switch stays where the user put
        // it, and the notice says the local copy lags.
        QTest::newRow("off, not stored") << "1" << Reply::success(QVariantMap{{"result", "true"}}) << true
                                         << "设置取消接收成功:本地更新失败！" << "0" << "1";
    }
    void receiveSwitch()
    {
        QFETCH(QString, stored);
        QFETCH(Reply, reply);
        QFETCH(bool, storeRefuses);
        QFETCH(QString, notice);
        QFETCH(QString, shown);
        QFETCH(QString, after);
        PublicAccount a = account("1");
        a.setIsReceive(stored);
        // The row must be in the store first: the final check reads it back, and in the failing
        // cases it must still hold the old flag.
        QVERIFY(PublicAccountDao::updatePublicAccount(a));
        m_server.setReply("setMsgReceiveFlag", reply);
        // Switched on after the account has been written, so that the refusal hits the screen's
        // update and not the test's own preparation.
        if (storeRefuses)
            QVERIFY(StoreFaults::refuseReceiveWrites());
        // Lifts the refusal even when a later check fails and returns early, so that it cannot
        // spill over into other rows.
        const auto allow = qScopeGuard([] { StoreFaults::allowReceiveWrites(); });
        PublicInforDetailViewController *detail = openDetail(a);
        Switch *toggle = detail->groupSwitchBtn();
        QCOMPARE(toggle->isOn(), stored == "1");
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Waits for the notice, the sign that the answer has been handled. The checks below would
        // be too early without it.
        QTRY_COMPARE(ScreenFixture::notices(detail), QStringList{notice});
        const QString flag = stored == "1" ? "0" : "1";
        // The whole map is compared, so an extra or missing parameter fails as well. The flag sent
        // is the opposite of the stored one.
        QCOMPARE(m_server.requestsOf(me(), "setMsgReceiveFlag").last().data,
                 (QVariantMap{{"publicId", kApp}, {"userId", me()}, {"flag", flag}}));
        // Switch and store are checked apart because they may differ: after a lost answer the
        // switch shows on while the store still holds "0".
        QCOMPARE(toggle->isOn(), shown == "1");
        QCOMPARE(PublicAccountDao::queryForId(kApp)->isReceive(), std::optional<QString>(after));
    }

    void clearingByAge_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QDateTime>("cutOffDay");
        QTest::addColumn<QString>("notice");
        // Now: 31 March 2024, noon: a week back is 24 March, a month back 29 February.
        QTest::newRow("a week") << 0 << QDateTime(QDate(2024, 3, 24), QTime(8, 0)) << "清除一周前消息成功！";
        // 31 March is chosen because February has no 31st: a month back has to clamp to the last
        // day, the 29th in the leap year 2024.
        QTest::newRow("a month") << 1 << QDateTime(QDate(2024, 2, 29), QTime(8, 0)) << "清除一月前消息成功！";
    }
    void clearingByAge()
    {
        QFETCH(int, button);
        QFETCH(QDateTime, cutOffDay);
        QFETCH(QString, notice);
        const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
        // The time is captured by value, so the provider stays valid after this function returns.
        // cleanup() puts the real clock back.
        Clock::setNowProvider([now] { return now; });
        QCOMPARE(PublicInforDetailViewController::weekCutOff(now), QStringLiteral("2024-03-24"));
        QCOMPARE(PublicInforDetailViewController::monthCutOff(now), QStringLiteral("2024-02-29"));
        storeSession();
        // The cut-off goes by day, not by hour. At 08:00 on 24 March this message is seven days
        // and four hours old, more than a week, and is still kept because its day is the cut-off
        // day.
        storeMessage("cutoff", cutOffDay);
        // The last minute before the cut-off day, for the week row 23 March 23:59. This is the one
        // message that has to go.
        storeMessage("before", QDateTime(cutOffDay.date().addDays(-1), QTime(23, 59)));
        storeMessage("today", now);
        BroadcastCounter broadcasts(BroadcastNames::kPublicAttention);
        PublicInforDetailViewController *detail = openDetail(account("1"));
        QTest::mouseClick(detail->clearRow(), Qt::LeftButton);
        // value(0) gives null when no sheet is open, so the next check fails cleanly instead of
        // reading past an empty list.
        ActionSheet *sheet = ActionSheet::visibleSheets().value(0);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("将清空所有系统和个人的消息记录"));
        // The order matters, since the tests press buttons by index: 0 is a week, 1 a month, 2
        // everything and 3 cancel.
        QCOMPARE(sheet->buttonTitles(), (QStringList{"清除一周前的消息", "清除一月前的消息", "清空消息记录", "取消"}));
        sheet->pressButtonAtIndex(button);
        QCOMPARE(ScreenFixture::notices(detail), QStringList{notice});
        QCOMPARE(storedMessageIds(), (QStringList{"cutoff", "today"}));
        QVERIFY(TabRefresh::needed());
        // Clearing by age keeps the conversation itself, unlike clearing everything, which removes
        // it.
        QVERIFY(MessageSessionDao::queryForId(kSession));
        // Gives a queued broadcast the chance to arrive, so that the zero below means none was
        // sent and not just none delivered yet.
        QCoreApplication::processEvents();
        QCOMPARE(broadcasts.hits.load(), 0);
    }

    void clearingEverything()
    {
        storeSession();
        storeMessage("a", QDateTime::currentDateTime());
        // One message from now and one 40 days old, so that neither age limit could account for
        // both being gone.
        storeMessage("b", QDateTime::currentDateTime().addDays(-40));
        BroadcastCounter broadcasts(BroadcastNames::kPublicAttention);
        BroadcastCounter deletions(BroadcastNames::kMessageDelete);
        PublicInforDetailViewController *detail = openDetail(account("1"));
        QTest::mouseClick(detail->clearRow(), Qt::LeftButton);
        ActionSheet::visibleSheets().value(0)->pressButtonAtIndex(2);
        QCOMPARE(ScreenFixture::notices(detail), QStringList{"清除所有消息成功！"});
        QVERIFY(storedMessageIds().isEmpty());
        // The conversation goes together with its messages, and observers are told: one attention
        // broadcast and one deletion broadcast.
        QVERIFY(!MessageSessionDao::queryForId(kSession));
        QTRY_COMPARE(broadcasts.hits.load(), 1);
        QTRY_COMPARE(deletions.hits.load(), 1);
        // Cancel does nothing.
        storeMessage("c", QDateTime::currentDateTime().addDays(-40));
        QTest::mouseClick(detail->clearRow(), Qt::LeftButton);
        ActionSheet::visibleSheets().value(0)->pressButtonAtIndex(3);
        // At 40 days old, this message would fall to each of the three clearing buttons, so its
        // survival shows that cancel ran none of them.
        QCOMPARE(storedMessageIds(), QStringList{"c"});
    }

    void aRefusingStoreIsReported_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("a week") << 0;
        QTest::newRow("everything") << 2;
    }
    void aRefusingStoreIsReported()
    {
        QFETCH(int, button);
        storeSession();
        // The message must be old enough for the week button to select it. The trigger fires per
        // deleted row, so with nothing to delete there would be no error to report.
        storeMessage("old", QDateTime::currentDateTime().addDays(-40));
        // The store refuses every deletion of messages.
        QVERIFY(DateBaseHelper::openDateBase()->executeUpdate(QStringLiteral(
            "CREATE TRIGGER refuse_deletes BEFORE DELETE ON message BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        PublicInforDetailViewController *detail = openDetail(account("1"));
        QTest::mouseClick(detail->clearRow(), Qt::LeftButton);
        ActionSheet::visibleSheets().value(0)->pressButtonAtIndex(button);
        QCOMPARE(ScreenFixture::notices(detail), QStringList{"清除消息失败！"});
        // RAISE(ABORT) undoes the refused statement, so the message is still there, matching the
        // notice that nothing was cleared.
        QCOMPARE(storedMessageIds(), QStringList{"old"});
    }

    void unfollowingAHomeApp()
    {
        PublicAccount a = account("1");
        // Starts as a home app, so that the check for "0" further down proves that unfollowing
        // takes it off the home screen too.
        a.setIsHome(QStringLiteral("1"));
        QVERIFY(PublicAccountDao::updatePublicAccount(a));
        storeSession();
        storeMessage("a", QDateTime::currentDateTime());
        m_server.setReply("unsubscribe", Reply::success(QVariantMap{{"result", "true"}}));
        BroadcastCounter broadcasts(BroadcastNames::kPublicAttention);
        PublicInforDetailViewController *detail = openDetail(a);
        QTest::mouseClick(detail->attentionButton(), Qt::LeftButton);
        AlertView *alert = nullptr;
        // The assignment inside the condition is intended: it is polled until the alert exists,
        // and the pointer is kept so that its button can be pressed later.
        QTRY_VERIFY(alert = ScreenFixture::alertWith(QStringLiteral("取消关注成功！")));
        QCOMPARE(m_server.requestsOf(me(), "unsubscribe").last().data, (QVariantMap{{"publicId", kApp}, {"userId", me()}}));
        const PublicAccount after = *PublicAccountDao::queryForId(kApp);
        QCOMPARE(after.subscribeStatus(), std::optional<QString>("0"));
        QCOMPARE(after.isHome(), std::optional<QString>("0"));
        QVERIFY(!MessageSessionDao::queryForId(kSession));
        QVERIFY(storedMessageIds().isEmpty());
        // At least one is asked for, not exactly one, so the test does not depend on how many
        // times unfollowing announces itself.
        QTRY_VERIFY(broadcasts.hits >= 1);
        alert->pressButtonAtIndex(0);
        // Closing the alert is what leaves the detail screen. One controller remains, the one that
        // lay beneath it.
        QTRY_COMPARE(m_stack->nav()->viewControllers().size(), 1);
    }

    void following_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("followed");
        // The result "0" still counts as followed: as with the receive switch, its presence
        // decides and not its value.
        QTest::newRow("with a result") << Reply::success(QVariantMap{{"result", "0"}}) << true;
        QTest::newRow("without one") << Reply::success(QVariantMap{}) << false;
        QTest::newRow("refused") << Reply::failure(2, "不行") << false;
    }
    void following()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, followed);
        PublicAccount a = account("0");
        // Starts with receiving off, so that a successful follow can be seen to switch it on.
        // After a failure both flags must still be "0".
        a.setIsReceive(QStringLiteral("0"));
        QVERIFY(PublicAccountDao::updatePublicAccount(a));
        m_server.setReply("subscribe", reply);
        PublicInforDetailViewController *detail = openDetail(a, QString());
        QTest::mouseClick(detail->attentionButton(), Qt::LeftButton);
        // Two of the rows bring no success alert to wait for, so the test waits for the traffic to
        // end instead.
        ScreenFixture::settle(m_server);
        QCOMPARE(bool(ScreenFixture::alertWith(QStringLiteral("关注成功！"))), followed);
        const PublicAccount after = *PublicAccountDao::queryForId(kApp);
        QCOMPARE(after.subscribeStatus(), std::optional<QString>(followed ? "1" : "0"));
        QCOMPARE(after.isReceive(), std::optional<QString>(followed ? "1" : "0"));
        // The progress display must be gone after failures too, or the screen would stay covered.
        QVERIFY(ProgressHUD::allHUDsForView(detail).isEmpty());
        // Rules out further alerts: a failed follow opens none at all.
        QVERIFY(AlertView::visibleAlerts().size() == (followed ? 1 : 0));
    }

    // ---- the history ------------------------------------------------------------------

    void historyRowsAndHeights()
    {
        // The history is given an account id alone. The title and the session picture checked
        // below come from this stored row.
        QVERIFY(PublicAccountDao::updatePublicAccount(account("1")));
        // The rows cover one article, three articles, news without articles, three texts with
        // chosen gaps, and a media type the screen does not know.
        HistoryMessageController *history = openHistory(
            {record("n1", "20240901080000000", news(1)), record("n3", "20240901090000000", news(3)),
             record("n0", "20240901100000000", QVariantMap{{"mediaType", "news"}, {"text", "无内容"}}),
             record("t1", "20240901110000000", textMessage("第一条")),
             record("t2", "20240901110029000", textMessage("隔29秒")),
             record("t3", "20240901110059000", textMessage("隔30秒")),
             record("odd", "20240901120000000", QVariantMap{{"mediaType", "video"}, {"text", "?"}})});
        QCOMPARE(shownText(history->labelTitle()), QStringLiteral("教务通知"));
        // The query is answered asynchronously, so the row count is polled before any height is
        // asked for. The unknown type is kept as a row as well.
        QTRY_COMPARE(history->msgList().size(), 7);
        QCOMPARE(m_server.requestsOf(me(), "queryAppHisMass").last().data, (QVariantMap{{"publicId", kApp}}));
        QCOMPARE(history->cellForEachHeight(0), 299.0);
        QCOMPARE(history->cellForEachHeight(1), 282.0);
        // News without articles has nothing to draw, so its row collapses to zero height but stays
        // in the list, which keeps row numbers and messages in step.
        QCOMPARE(history->cellForEachHeight(2), 0.0);
        const qreal W = 320;
        // Takes the measured text and a fixed 20 off the row height. What remains is the space
        // above the bubble, which depends on the time gap and not on the text.
        const auto allowance = [&](int row, const QString &text) {
            return history->cellForEachHeight(row) - MessageRowHeight::bubbleTextHeight(text, W) - 20;
        };
        QCOMPARE(allowance(3, "第一条"), 35.0);
        // Row 4 comes 29 seconds after row 3 and gets the small space of 10. Row 5 comes 30
        // seconds after row 4 and gets the full 35, so the limit of 30 seconds is inclusive.
        QCOMPARE(allowance(4, "隔29秒"), 10.0);
        QCOMPARE(allowance(5, "隔30秒"), 35.0);
        // An unknown media type gets the same height as news with a single article.
        QCOMPARE(history->cellForEachHeight(6), 299.0);
        TableView *table = history->messageTableview();
        QCOMPARE(table->numberOfRowsInSection(0), 7);
        QTRY_VERIFY(qobject_cast<SingleNewsCell *>(table->cellForRowAtIndexPath({0, 0})));
        // The lower rows are scrolled to the top before their cells are asked for, and the lookup
        // is polled while the table catches up.
        table->scrollToRowAtIndexPath({0, 1}, TableView::PositionTop, false);
        QTRY_VERIFY(qobject_cast<MultipleNewsCell *>(table->cellForRowAtIndexPath({0, 1})));
        table->scrollToRowAtIndexPath({0, 3}, TableView::PositionTop, false);
        QTRY_VERIFY(qobject_cast<MessageReceiveCell *>(table->cellForRowAtIndexPath({0, 3})));
        // The session is made up for display: its id and type are these literal words, while the
        // opposite id and the picture come from the account.
        QCOMPARE(history->session().sess_id(), std::optional<QString>("sessionId"));
        QCOMPARE(history->session().sessionType(), std::optional<QString>("sessionType"));
        QCOMPARE(history->session().oppositeId(), std::optional<QString>(kApp));
        QCOMPARE(history->session().sessionPic(), std::optional<QString>("/app/PUB_jwtz.png"));
        // Nothing is stored.
        QVERIFY(MessageDao::queryMessageBySessionId(kSession).isEmpty());
    }

    void historyRowsOpenTheirPages()
    {
        HistoryMessageController *history = openHistory(
            {record("u1", "20240901080000000",
                    QVariantMap{{"mediaType", "url"}, {"text", "校历"}, {"url", QVariantMap{{"title", "校历"}, {"url", "/news/xiaoli.html"}}}}),
             record("u2", "20240901090000000",
                    QVariantMap{{"mediaType", "url"}, {"text", "外链"}, {"url", QVariantMap{{"title", "外链"}, {"url", "http://pages.example/a"}}}}),
             record("n3", "20240901100000000", news(3)),
             record("n0", "20240901110000000", QVariantMap{{"mediaType", "news"}, {"news", QVariantMap{{"Articles", QVariantList()}}}})});
        QTRY_COMPARE(history->msgList().size(), 4);
        // A path such as "/news/xiaoli.html" gets the file server's address in front, a full
        // address is left as it is, and news opens its first article, number 0.
        const QStringList expected{m_server.fileEngineUrl() + "/news/xiaoli.html", "http://pages.example/a",
                                   "http://news.example/0"};
        for (int row = 0; row < 3; ++row) {
            history->didSelectRowAtIndexPath(history->messageTableview(), {0, row});
            auto *web = qobject_cast<WebViewController *>(m_stack->top());
            QVERIFY(web);
            QCOMPARE(web->webUrl(), expected.at(row));
            QCOMPARE(web->publicId(), std::optional<QString>(kApp));
            // Popped without animation, so that the history is on top again before the next row is
            // selected.
            m_stack->nav()->popViewControllerAnimated(false);
        }
        // News without articles opens nothing.
        history->didSelectRowAtIndexPath(history->messageTableview(), {0, 3});
        QCOMPARE(m_stack->top(), history);
    }

    void picturesOpenOnlyFilesOfTheUsersFolder()
    {
        // A picture under the user's own folder, the one place from which a record's "file" value
        // is accepted.
        const QString inside = DataEngine::getInstance()->mainPath() + QStringLiteral("/pic_1.png");
        QDir().mkpath(DataEngine::getInstance()->mainPath());
        QFile file(inside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        // This file really exists, so the first row's turning to the server is due to where the
        // file lies and not to its being missing.
        QFile outside(m_dir.filePath(QStringLiteral("elsewhere.png")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("png");
        outside.close();
        HistoryMessageController *history = openHistory(
            {record("p1", "20240901080000000",
                    QVariantMap{{"mediaType", "picture"}, {"senderId", me()}, {"text", "/pic/a.png"}, {"file", outside.fileName()}}),
             record("p2", "20240901090000000",
                    QVariantMap{{"mediaType", "picture"}, {"senderId", me()}, {"text", "/pic/b.png"}, {"file", inside}}),
             record("p3", "20240901100000000", QVariantMap{{"mediaType", "picture"}, {"text", "x"}, {"url", "/pic/c.png"}})});
        QTRY_COMPARE(history->msgList().size(), 3);
        // Row 0 names a file outside the folder, so its text "/pic/a.png" is fetched from the
        // server. Row 1 opens its local file directly. Row 2, sent by the account, takes its "url"
        // value and ignores the text "x".
        const QStringList expected{m_server.fileEngineUrl() + "/pic/a.png", inside, m_server.fileEngineUrl() + "/pic/c.png"};
        for (int row = 0; row < 3; ++row) {
            history->didSelectRowAtIndexPath(history->messageTableview(), {0, row});
            auto *shower = qobject_cast<ImageShowerController *>(m_stack->top());
            QVERIFY(shower);
            QCOMPARE(shower->filePath(), expected.at(row));
            m_stack->nav()->popViewControllerAnimated(false);
        }
        // Pictures are measured each time: 35 + 150 for the first row.
        QCOMPARE(history->cellForEachHeight(0), 185.0);
    }

    void historyNotices_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty") << Reply::success(QVariantMap{{"msgs", QVariantList()}}) << "暂时没有历史消息！";
        // An answer without the list is treated like an empty one: it brings the notice for no
        // history, not the one for a failure.
        QTest::newRow("no msgs") << Reply::success(QVariantMap{}) << "暂时没有历史消息！";
        QTest::newRow("refused") << Reply::failure(2, "不行") << "获取历史消息失败！不行";
    }
    void historyNotices()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        m_server.setReply("queryAppHisMass", reply);
        // Built by hand because openHistory() would replace the reply with a successful list.
        auto *history = new HistoryMessageController;
        history->setPublicId(kApp);
        m_stack->push(history);
        // A list of exactly one entry, so a second notice on top of the expected one fails the
        // test as well.
        QTRY_COMPARE(ScreenFixture::notices(history), QStringList{notice});
        QCOMPARE(history->messageTableview()->numberOfRowsInSection(0), 0);
    }

    // No public id is set. The screen must cope without one: a title for an unknown account, no
    // table and no query.
    void historyWithoutAnAccount()
    {
        auto *history = new HistoryMessageController;
        m_stack->push(history);
        QCOMPARE(shownText(history->labelTitle()), QStringLiteral("未知公众号"));
        QVERIFY(!history->messageTableview());
        // Waits first, so that a query sent by mistake would be counted.
        ScreenFixture::settle(m_server);
        QCOMPARE(sent("queryAppHisMass"), 0);
    }
};

// The moc output is included after this line because the Q_OBJECT class is declared in a source
// file and not in a header. Without it the meta-object code would be missing at link time.
WEB_TEST_MAIN(TestPublicDetail)
#include "tst_publicdetail.moc"
