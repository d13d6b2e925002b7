// The verification inbox against the campus-server double on a real store: which
// requests an answer removes, how the session is rewritten or deleted, what each kind of
// failure shows and keeps, rows whose detail is broken, and the note of the detail
// screen opened from a row.


#include "contacts/FriendDetailViewController.h"
#include "contacts/FriendVerifyCell.h"
#include "contacts/FriendVerifyViewController.h"
#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/TabRefresh.h"
#include "groups/JoinGrpValidateViewController.h"
#include "base/BroadcastNames.h"
#include "platform/PictureButton.h"
#include "platform/ProgressHUD.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// The failures table carries a Reply in each row, and QTest passes column values through QVariant,
// so addColumn and QFETCH need the type known to the meta-type system. The macro has to stand
// outside any namespace or class.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
const QString kMe = QStringLiteral("u_me");

// Gives the detail as one string of compact JSON, because a stored request holds its detail as
// text and not as a nested map. The broken-detail test relies on that when it stores text that
// does not parse.
QString json(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// The picture path is derived from the id, so person("u6", ...) has "/head/u6.png", and a test can
// tell from the session's picture whose request it describes.
QVariantMap person(const QString &id, const QString &name, const QString &type = QStringLiteral("S"))
{
    return {{"userId", id}, {"userName", name}, {"type", type}, {"dept", "计算机学院"}, {"profName", "软件工程"},
            {"className", "软件2201班"}, {"sex", "女"}, {"headImg", "/head/" + id + ".png"}, {"friendRange", "TS"}};
}

// Never reset between tests, so every request of a run has an id of its own ("req1", "req2", ...),
// although init() empties the message store.
int sequence = 0;

// Stores one request as the push intake does: the session counts it.
void storeRequest(const QString &business, const QString &note, const QVariant &detail)
{
    ++sequence;
    // The counter is padded to two digits so that send times also sort as text: request 3 gives
    // "03" and comes before "12". This holds while one run stores fewer than 100 requests.
    const QString time = QStringLiteral("202403011015%1000").arg(sequence, 2, 10, QLatin1Char('0'));
    QVariantMap content{{"messageType", "cmd"}, {"mediaType", "text"}, {"senderId", "system"}, {"receiverId", kMe},
                        {"businessId", business}, {"text", note}, {"sendTime", time}};
    // An invalid QVariant leaves the key out altogether, which is how the "missing" row of the
    // broken-detail test gets a request without any detail.
    if (detail.isValid())
        content.insert("detail", detail);
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but the
    // calling function runs on.
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(
        PushRecords::record(QStringLiteral("req%1").arg(sequence), content, time)));
}

// A directory reply in the shape the refresh expects. Without rows it only moves the version on,
// as after an acceptance that changes nothing in the directory.
QVariantMap refreshed(const QString &version, const QVariantList &rows = {})
{
    return QVariantMap{{"txl", QVariantMap{{"version", version}, {"updates", rows}}}};
}

// The key joins both users, for example "u_me_u5_Friend". ContactDao::isMyFriend() is asked for
// that same string, so the two spellings have to stay alike.
QVariantMap friendRow(const QString &id)
{
    return {{"PK_ID", kMe + "_" + id + "_Friend"}, {"ID", id}, {"NAME", "好友"}, {"REF_ID", "Friend"}, {"TYPE", "S"},
            {"OPERATE", "U"}};
}
} // namespace

// The server runs for the whole class while each test has its own store content and screens. The
// usual order in a test is to store the requests, set the replies, open the inbox, act on a row,
// then compare the list, the stored session and what the server received.
class TestVerifyInbox : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // A QPointer turns null when the screen is deleted, so a test that lets the screen go is not
    // left with a dangling pointer.
    QPointer<FriendVerifyViewController> inbox;

    // The session is read from the store at this moment, so requests have to be stored before the
    // call. It is handed over before the screen is pushed and its view loaded. When no session has
    // the id, the inbox opens without one.
    FriendVerifyViewController *open(const QString &sessionId)
    {
        stack = std::make_unique<ScreenFixture::Stack>();
        inbox = new FriendVerifyViewController;
        const std::optional<MessageSession> session = MessageSessionDao::queryMsgSessionById(sessionId);
        if (session)
            inbox->setSession(*session);
        stack->push(inbox.data());
        inbox->loadViewIfNeeded();
        return inbox;
    }
    // Null when the table gives no cell for the index or one of another class. Indexes follow the
    // order in which the requests were stored, from 0.
    FriendVerifyCell *row(int index)
    {
        return qobject_cast<FriendVerifyCell *>(inbox->friendVerifyTableView()->cellForRowAtIndexPath({0, index}));
    }
    // Clicks the cell's real button, so the path from the button to the inbox is tested as well.
    // The outcome arrives later, and callers wait for it with the QTRY macros.
    void acceptRow(int index)
    {
        FriendVerifyCell *cell = row(index);
        QVERIFY(cell);
        QTest::mouseClick(cell->chooseBtn(), Qt::LeftButton);
    }
    // Returns -1 when there is no session, which keeps a deleted session apart from one whose
    // count is 0.
    static int badge(const QString &sessionId)
    {
        const std::optional<MessageSession> s = MessageSessionDao::queryMsgSessionById(sessionId);
        return s ? s->badgeNumber() : -1;
    }
    // Collects the message of every visible alert. Comparing the whole list with a single entry
    // therefore also proves that no second alert came up.
    static QStringList alertTexts()
    {
        QStringList texts;
        for (AlertView *a : AlertView::visibleAlerts())
            texts.append(a->message());
        return texts;
    }

private slots:
    void initTestCase()
    {
        // The server stays up for all tests. The one that closes it listens again on the same
        // port, so the address set up here remains valid.
        QVERIFY(server.listen());
        server.configureHub();
        ScreenFixture::signIn(kMe);
    }

    void init()
    {
        // A sign-in of its own for each test: what a change of one left to find out is
        // not the next one's.
        DataEngine::getInstance()->setUserId(DataEngine::getInstance()->userId());
        // Sessions and messages are both cleared, since a leftover session would add its count to
        // the badge numbers that the tests compare exactly.
        MessageSessionDao::deleteMessageSessionAll();
        MessageDao::deleteMessageAll();
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
        // The version the refresh is expected to send: threeRequestsFromOnePersonGoTogether finds
        // this "5" in the request, while the default reply below answers with "6".
        DataEngine::getInstance()->setGlobalVar(DataEngine::getInstance()->addressBookVersionKey(), "5");
        server.clearRequests();
        // Replies and handlers stay with the server from one test to the next. The refresh is
        // cleared here too, so its default reply can only be set after the loop.
        for (const char *c : {"addFriend", "acceptJoinGrpRequest", "acceptJoinGrp", "refreshAdBook"})
            server.clearReply(QLatin1String(c));
        server.setReply("refreshAdBook", Reply::success(refreshed("6")));
    }

    // QTest calls this after a failed test as well, so the screens of a test that stopped halfway
    // do not reach the next one.
    void cleanup() { stack.reset(); }

    void rowsShowEachKind()
    {
        storeRequest("friendValidate", "我是高雪", json(person("u5", "高雪", "S")));
        storeRequest("friendValidate", "老师好", json(person("u8", "周老师", "X")));
        // Stored before the inbox opens, so u5 is already a friend when the rows are built: row 0
        // shows the disabled button, while row 1, from u8, can still be accepted.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({friendRow("u5")}, false));
        open("cmd_friendValidate");
        QCOMPARE(shownText(inbox->labelTitle()), QStringLiteral("好友验证"));
        QCOMPARE(shownText(row(0)->nameLabel()), QStringLiteral("高雪(学生)"));
        QCOMPARE(shownText(row(0)->detailLabel()), QStringLiteral("计算机学院/软件工程/软件2201班/女"));
        QCOMPARE(row(0)->chooseBtn()->text(), QStringLiteral("已通过"));
        QVERIFY(!row(0)->chooseBtn()->isEnabled());
        // A type other than "T" is a student among friend requests.
        QCOMPARE(shownText(row(1)->nameLabel()), QStringLiteral("周老师(学生)"));
        QCOMPARE(row(1)->chooseBtn()->text(), QStringLiteral("通过"));

        stack.reset();
        storeRequest("applyToJoinGrp", "想加入", json(person("u9", "韩冰", "X")));
        // The group name contains tags on purpose. They have to appear as plain characters in the
        // label and not be taken as formatting.
        storeRequest("sendJoinGrpRequest", "周杰邀请您加入群组星园围棋社",
                     json({{"groupId", "g1"}, {"groupName", "<i>星园围棋社</i>"}, {"userId", "u20"}}));
        open("cmd_applyToJoinGrp");
        QCOMPARE(shownText(inbox->labelTitle()), QStringLiteral("入群申请"));
        QCOMPARE(shownText(row(0)->nameLabel()), QStringLiteral("韩冰(教职工)")); // not "S": staff among applications
        stack.reset();
        open("cmd_sendJoinGrpRequest");
        QCOMPARE(shownText(inbox->labelTitle()), QStringLiteral("入群邀请"));
        QCOMPARE(shownText(row(0)->nameLabel()), QStringLiteral("<i>星园围棋社</i>"));
        QCOMPARE(shownText(row(0)->detailLabel()), QStringLiteral("周杰邀请您加入群组星园围棋社"));
    }

    // Rows 0, 2 and 3 come from u5 and row 1 from u6. Accepting row 2 has to remove the rows
    // before and after it that share its sender, so the count goes from 4 to 1.
    void threeRequestsFromOnePersonGoTogether()
    {
        storeRequest("friendValidate", "第一次", json(person("u5", "高雪")));
        storeRequest("friendValidate", "别的人", json(person("u6", "宋佳")));
        storeRequest("friendValidate", "第二次", json(person("u5", "高雪")));
        storeRequest("friendValidate", "第三次", json(person("u5", "高雪")));
        QCOMPARE(badge("cmd_friendValidate"), 4);
        // The result is "true" here and "1" in other tests; the inbox takes both as acceptance.
        server.setReply("addFriend", Reply::success(QVariantMap{{"result", "true"}}));
        // This refresh brings the new friend's row, which is why isMyFriend() holds at the end:
        // the friendship enters the store through the directory and not through the answer to
        // addFriend.
        server.setReply("refreshAdBook", Reply::success(refreshed("6", {friendRow("u5")})));
        open("cmd_friendValidate");
        QCOMPARE(inbox->msgList().size(), 4);

        acceptRow(2);
        QTRY_COMPARE(alertTexts(), QStringList{"添加好友成功！！"});
        QCOMPARE(server.requests("addFriend").first().data, QVariantMap({{"friend_id", "u5"}}));
        QCOMPARE(server.requests("refreshAdBook").first().data, QVariantMap({{"AddressBookVersion", "5"}}));
        // Checked without waiting, because the requests are already gone by the time the success
        // alert shows.
        QCOMPARE(inbox->msgList().size(), 1);
        QCOMPARE(badge("cmd_friendValidate"), 1);
        // The session now tells of the oldest request left.
        const MessageSession session = *MessageSessionDao::queryMsgSessionById("cmd_friendValidate");
        QCOMPARE(session.title(), std::optional<QString>("好友验证：宋佳"));
        QCOMPARE(session.text(), std::optional<QString>("别的人"));
        QCOMPARE(session.sessionPic(), std::optional<QString>("/head/u6.png"));
        QVERIFY(ContactDao::isMyFriend(kMe + "_u5_Friend"));

        // Its button closes the inbox.
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QVERIFY(TabRefresh::needed());
        // Waits, since the screen need not have left the stack when the button's handler returns.
        QTRY_VERIFY(stack->top() != inbox.data());
        // The flag is global and outlives the screen, so it is put back for the tests that follow.
        TabRefresh::setNeeded(false);
    }

    // Rows 0 and 2 invite into g1 through different people, a and c. The group decides what goes
    // together, not the inviter, so accepting row 2 leaves only the invitation into g2.
    void invitationsIntoOneGroupGoTogether()
    {
        storeRequest("sendJoinGrpRequest", "甲邀请您", json({{"groupId", "g1"}, {"groupName", "围棋社"}, {"userId", "a"}}));
        // The remaining invitation has a picture of its own. If the session were rewritten as it
        // is for friend requests, this path would turn up in sessionPic and the last comparison
        // would fail.
        storeRequest("sendJoinGrpRequest", "乙邀请您", json({{"groupId", "g2"}, {"groupName", "文学社"}, {"userId", "b"},
                                                             {"headImg", "/head/g2.png"}}));
        storeRequest("sendJoinGrpRequest", "丙邀请您", json({{"groupId", "g1"}, {"groupName", "围棋社"}, {"userId", "c"}}));
        const MessageSession before = *MessageSessionDao::queryMsgSessionById("cmd_sendJoinGrpRequest");
        server.setReply("acceptJoinGrpRequest", Reply::success(QVariantMap{{"result", "1"}}));
        open("cmd_sendJoinGrpRequest");
        acceptRow(2);
        QTRY_COMPARE(alertTexts(), QStringList{"同意邀请入群成功！！"});
        // The inviter sent is the one of the tapped row, c, although the invitation from a is
        // removed along with it.
        QCOMPARE(server.requests("acceptJoinGrpRequest").first().data,
                 QVariantMap({{"groupId", "g1"}, {"inviteUserId", "c"}}));
        QCOMPARE(inbox->msgList().size(), 1);
        const MessageSession after = *MessageSessionDao::queryMsgSessionById("cmd_sendJoinGrpRequest");
        QCOMPARE(after.badgeNumber(), 1);
        QCOMPARE(after.text(), std::optional<QString>("乙邀请您"));
        // Only the text changes for invitations.
        QCOMPARE(after.title(), before.title());
        QCOMPARE(after.sessionPic(), before.sessionPic());
    }

    // Refusing is purely local. Row 1 is the second application of u9, so rows 0 and 1 both go,
    // the count falls from 3 to 1, and the session is rewritten for u10.
    void refusingSendsNothing()
    {
        storeRequest("applyToJoinGrp", "让我进群", json(person("u9", "韩冰")));
        storeRequest("applyToJoinGrp", "再申请一次", json(person("u9", "韩冰")));
        storeRequest("applyToJoinGrp", "我也想", json(person("u10", "唐鹏")));
        open("cmd_applyToJoinGrp");
        inbox->friendVerifyTableView()->tapRowAtIndexPath({0, 1});
        auto *detail = qobject_cast<FriendDetailViewController *>(stack->top());
        QVERIFY(detail);
        QCOMPARE(detail->mainButton()->text(), QStringLiteral("批准入群"));
        QVERIFY(detail->refuseButton()->isVisible());
        QTest::mouseClick(detail->refuseButton(), Qt::LeftButton);
        QCOMPARE(stack->top(), inbox.data());
        // Lets anything already on its way reach the server first; without this, a count of 0
        // might only mean that the test looked too early.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("acceptJoinGrp"), 0);
        QCOMPARE(server.count("refreshAdBook"), 0);
        QCOMPARE(inbox->msgList().size(), 1);
        const MessageSession session = *MessageSessionDao::queryMsgSessionById("cmd_applyToJoinGrp");
        QCOMPARE(session.badgeNumber(), 1);
        QCOMPARE(session.title(), std::optional<QString>("入群申请：唐鹏"));
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    // Each row expects either an alert or a notice, never both. The request stays in just two
    // cases, when the server is down and when the connection drops; with any real answer it goes,
    // even a refusal.
    void failures_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("command");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Reply>("refresh");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("down"); // the server is down: nothing reaches it

        const Reply refreshOk = Reply::success(refreshed("6"));
        QTest::newRow("addFriend refused")
            << "friendValidate" << "addFriend" << Reply::failure(2, "没有该好友请求") << refreshOk
            << "添加好友失败！！没有该好友请求"
            << QString() << true << false;
        // A successful reply without a result counts as a failure. There is no reason to append,
        // so the alert ends after its fixed words.
        QTest::newRow("addFriend without result")
            << "friendValidate" << "addFriend" << Reply::success(QVariantMap{{"x", "1"}}) << refreshOk
            << "添加好友失败！！" << QString() << true << false;
        // Nothing reached the server: the request stays for another try.
        QTest::newRow("server down") << "friendValidate" << "addFriend" << Reply::success(QVariantMap{{"result", "1"}})
                                     << refreshOk << QString() << "连接失败" << false << true;
        // It went and no answer came: the friend may have been added, or not; the request
        // stays, and no failure is told.
        QTest::newRow("connection dropped") << "friendValidate" << "addFriend" << Reply::drop() << refreshOk
                                            << QString() << "网络超时，请稍后查看结果" << false << false;
        // The server has already accepted, so the request goes although the directory could not be
        // fetched, and a notice takes the place of the success alert.
        QTest::newRow("refresh failed after acceptance")
            << "friendValidate" << "addFriend" << Reply::success(QVariantMap{{"result", "true"}})
            << Reply::failure(1, "busy") << QString() << "添加好友成功：服务器同步失败！" << true << false;
        // The reply arrives, but "updates" is a string where a list of rows belongs, so the
        // refresh fails at storing and not at fetching. The notice differs from that of a failed
        // fetch.
        QTest::newRow("refresh not stored after acceptance")
            << "applyToJoinGrp" << "acceptJoinGrp" << Reply::success(QVariantMap{{"result", "1"}})
            << Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "6"}, {"updates", "broken"}}}}) << QString()
            << "批准入群成功:本地更新失败！" << true << false;
        // This reason replaces the whole alert text, while the next row, with the same code 2 and
        // another reason, has its reason appended to the usual failure words.
        QTest::newRow("dissolved group")
            << "sendJoinGrpRequest" << "acceptJoinGrpRequest" << Reply::failure(2, "群组不存在！") << refreshOk
            << "该群组已被解散" << QString() << true << false;
        QTest::newRow("invitation refused")
            << "sendJoinGrpRequest" << "acceptJoinGrpRequest" << Reply::failure(2, "没有该入群邀请") << refreshOk
            << "同意邀请入群失败！！没有该入群邀请" << QString() << true << false;
        QTest::newRow("application refused")
            << "applyToJoinGrp" << "acceptJoinGrp" << Reply::failure(3, "您不是该群组的管理员") << refreshOk
            << "批准入群失败！！您不是该群组的管理员" << QString() << true << false;
    }
    void failures()
    {
        QFETCH(QString, business);
        QFETCH(QString, command);
        QFETCH(Reply, reply);
        QFETCH(Reply, refresh);
        QFETCH(QString, alert);
        QFETCH(QString, notice);
        QFETCH(bool, removed);
        QFETCH(bool, down);

        // One detail serves all three kinds of request: the user fields for friend requests and
        // applications, the group fields for invitations.
        QVariantMap detail = person("u5", "高雪");
        detail.insert("groupId", "g1");
        detail.insert("groupName", "围棋社");
        storeRequest(business, "请求", json(detail));
        // Differs from the first request in both user and group, so whichever of them the kind
        // matches by, only one request may go and the count falls from 2 to 1.
        QVariantMap other = person("u6", "宋佳");
        other.insert("groupId", "g2");
        storeRequest(business, "别的请求", json(other));
        server.setReply(command, reply);
        server.setReply("refreshAdBook", refresh);
        open("cmd_" + business);
        // Closed only after the inbox is open, so that it is the acceptance which meets the closed
        // port.
        if (down)
            server.close();
        acceptRow(0);
        if (!alert.isEmpty())
            QTRY_COMPARE(alertTexts(), QStringList{alert});
        if (!notice.isEmpty())
            QTRY_VERIFY(ScreenFixture::notices(inbox).contains(notice));
        if (alert.isEmpty())
            QVERIFY(AlertView::visibleAlerts().isEmpty());
        // The overlay has to end after every kind of failure; one that stayed would block the
        // inbox for good.
        QTRY_VERIFY(ProgressHUD::allHUDsForView(inbox).isEmpty());
        // Reopened on the port the application was set up with, and ahead of the count checks,
        // since a failing QCOMPARE leaves the function and the next row needs the server.
        if (down)
            QVERIFY(server.listen(server.port()));
        QCOMPARE(inbox->msgList().size(), removed ? 1 : 2);
        QCOMPARE(badge("cmd_" + business), removed ? 1 : 2);
    }

    // 通过 whose answer never came: the inbox says so, nothing holds it, and the request
    // stays. The server made the friend as it went on; the application finds that out by
    // itself (or at once, when 通过 is tapped again: the check under way under the
    // overlay), and the open inbox lets the request go with the success alert. The
    // command went once.
    void acceptFoundOutAfterItsAnswerWasLost_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("found by itself") << false;
        QTest::newRow("通过 again") << true;
    }
    void acceptFoundOutAfterItsAnswerWasLost()
    {
        // The middle value below decides who finds out: 50 lets the application's own check come
        // soon, while 600000 puts it so far off that only the second tap can have done it.
        QFETCH(bool, again);
        // Found by itself: the application asks soon.
        const ScreenFixture::LostAnswers lost(300, again ? 600000 : 50, 400);
        storeRequest("friendValidate", "请求", json(person("u5", "高雪")));
        // Held by shared pointer because both handlers capture it and stay with the server after
        // this function returns; a reference to a local would dangle.
        auto made = std::make_shared<bool>(false);
        server.clearReply("refreshAdBook");
        server.setHandler("addFriend", [made](const CampusServerDouble::Request &) {
            *made = true;
            return Reply::success(QVariantMap{{"result", "1"}});
        });
        // Answers according to what addFriend did: before it has run the directory comes without
        // the friend, afterwards with the row of u5.
        server.setHandler("refreshAdBook", [made](const CampusServerDouble::Request &) {
            return Reply::success(refreshed("6", *made ? QVariantList{friendRow("u5")} : QVariantList{}));
        });
        open("cmd_friendValidate");
        // Paused before the tap, so the command goes out but gets no answer until resume() below.
        server.pause();
        acceptRow(0);
        QTRY_VERIFY(ScreenFixture::notices(inbox).contains(QStringLiteral("网络超时，请稍后查看结果")));
        QVERIFY(ProgressHUD::allHUDsForView(inbox).isEmpty());
        QCOMPARE(inbox->msgList().size(), 1);
        QVERIFY(!ContactDao::friendRow("u5"));
        server.resume();
        if (again) {
            acceptRow(0);
            // Compared at once, without waiting: the tap itself has to put up the overlay, and
            // exactly one.
            QCOMPARE(ProgressHUD::allHUDsForView(inbox).size(), 1);
        }
        QTRY_COMPARE(alertTexts(), QStringList{QStringLiteral("添加好友成功！！")});
        QTRY_VERIFY(ProgressHUD::allHUDsForView(inbox).isEmpty());
        QCOMPARE(inbox->msgList().size(), 0);
        QVERIFY(ContactDao::friendRow("u5"));
        // One addFriend proves that the second tap asked about the outcome and did not send the
        // command again. One refresh was enough to find it out.
        QCOMPARE(server.count("addFriend"), 1);
        QCOMPARE(server.count("refreshAdBook"), 1);
    }

    // 通过 and 同意 hold the row until the directory shows what they did: the overlay
    // stays through the refresh after the answer.
    void acceptHoldsTheInboxThroughTheRefresh_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("command");
        QTest::newRow("好友验证 通过") << "friendValidate" << "addFriend";
        QTest::newRow("入群申请 同意") << "applyToJoinGrp" << "acceptJoinGrp";
    }
    void acceptHoldsTheInboxThroughTheRefresh()
    {
        QFETCH(QString, business);
        QFETCH(QString, command);
        QVariantMap detail = person("u5", "高雪");
        detail.insert("groupId", "g1");
        storeRequest(business, "请求", json(detail));
        server.setReply(command, Reply::success(QVariantMap{{"result", "1"}}));
        server.setReply("refreshAdBook", Reply::success(refreshed("6")));
        // Holding this reply stops the run between the answer to the command and the end of the
        // refresh, the only stretch in which the overlay can be checked reliably.
        server.holdReplies("refreshAdBook");
        open("cmd_" + business);
        acceptRow(0);
        // One held reply means that the command was answered and the refresh has reached the
        // server, so an overlay seen now belongs to the refresh.
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(server.count(command), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(inbox).size(), 1);
        server.releaseHeldReplies();
        QTRY_VERIFY(ProgressHUD::allHUDsForView(inbox).isEmpty());
        // Only the number of alerts is compared, because the two kinds word their success
        // differently.
        QTRY_COMPARE(alertTexts().size(), 1);
    }

    void theLastRequestDeletesTheSession()
    {
        storeRequest("friendValidate", "唯一的请求", json(person("u5", "高雪")));
        open("cmd_friendValidate");
        // Both recorders start after the inbox is open, so they count only the broadcasts that the
        // removal causes.
        BroadcastRecorder attention(BroadcastNames::kPublicAttention);
        BroadcastRecorder deleted(BroadcastNames::kMessageDelete);
        // The row is handled directly, without a detail screen. The checks below do not wait, so
        // the store, the broadcasts and the table all have to be up to date when the call returns.
        inbox->onOperateButtonClick(inbox->msgList().first(), false);
        QVERIFY(!MessageSessionDao::queryMsgSessionById("cmd_friendValidate"));
        QCOMPARE(attention.objects.size(), 1);
        QCOMPARE(deleted.objects.size(), 1);
        QCOMPARE(inbox->friendVerifyTableView()->numberOfRowsInSection(0), 0);
        QCOMPARE(stack->top(), inbox.data()); // open, empty, until the user leaves
    }

    // Two requests share the same broken detail. With no usable id they must not count as coming
    // from one person, so removing the first leaves the second and the good one: 3 becomes 2.
    void brokenDetailRemovesOnlyItself_data()
    {
        QTest::addColumn<QVariant>("detail");
        QTest::newRow("missing") << QVariant();
        QTest::newRow("not JSON") << QVariant("{broken");
        QTest::newRow("an array") << QVariant("[1,2]");
        // Valid JSON, but with an empty user id. Two empty ids are equal as strings and still must
        // not be matched with each other.
        QTest::newRow("empty id") << QVariant(json(person("", "无名")));
    }
    void brokenDetailRemovesOnlyItself()
    {
        QFETCH(QVariant, detail);
        storeRequest("friendValidate", "坏的一条", detail);
        storeRequest("friendValidate", "坏的两条", detail);
        storeRequest("friendValidate", "好的", json(person("u5", "高雪")));
        open("cmd_friendValidate");
        inbox->onOperateButtonClick(inbox->msgList().first(), false);
        QCOMPARE(inbox->msgList().size(), 2);
        QCOMPARE(inbox->msgList().first().text(), std::optional<QString>("坏的两条"));
        QCOMPARE(badge("cmd_friendValidate"), 2);
    }

    // The two notes differ, so a detail screen that took its text from the session or from the
    // other row would show the wrong one.
    void detailScreenShowsTheRowsOwnNote()
    {
        storeRequest("friendValidate", "第一条附言", json(person("u5", "高雪")));
        storeRequest("friendValidate", "第二条附言", json(person("u6", "宋佳")));
        open("cmd_friendValidate");
        inbox->friendVerifyTableView()->tapRowAtIndexPath({0, 0});
        auto *detail = qobject_cast<FriendDetailViewController *>(stack->top());
        QVERIFY(detail);
        QCOMPARE(detail->validationText()->text(), QStringLiteral("第一条附言"));
        QCOMPARE(detail->friendtype(), QStringLiteral("2"));
        QCOMPARE(detail->mainButton()->text(), QStringLiteral("通过好友"));
        // Accepting there comes back to the inbox, which sends the request.
        server.setReply("addFriend", Reply::success(QVariantMap{{"result", "true"}}));
        QTest::mouseClick(detail->mainButton(), Qt::LeftButton);
        // The detail screen closes at once, before any answer, and the inbox then carries out the
        // acceptance; hence the waiting checks only after this line.
        QCOMPARE(stack->top(), inbox.data());
        QTRY_COMPARE(server.count("addFriend"), 1);
        QCOMPARE(server.requests("addFriend").first().data, QVariantMap({{"friend_id", "u5"}}));
        QTRY_COMPARE(inbox->msgList().size(), 1);
    }

    void invitationOpensItsDetailScreen()
    {
        storeRequest("sendJoinGrpRequest", "甲邀请您", json({{"groupId", "g1"}, {"groupName", "围棋社"}, {"userId", "a"}}));
        open("cmd_sendJoinGrpRequest");
        inbox->friendVerifyTableView()->tapRowAtIndexPath({0, 0});
        auto *invitation = qobject_cast<JoinGrpValidateViewController *>(stack->top());
        QVERIFY(invitation);
        // The invitation's screen receives the parsed detail of the row, so the group name can be
        // read from it by key.
        QCOMPARE(invitation->groupInfoDic().value("groupName").toString(), QStringLiteral("围棋社"));
        QTest::mouseClick(invitation->refuseButton(), Qt::LeftButton);
        QCOMPARE(stack->top(), inbox.data());
        // The refusal removes the row before the click returns. Only the check that nothing was
        // sent needs to let the server settle.
        QCOMPARE(inbox->msgList().size(), 0);
        ScreenFixture::settle(server);
        QCOMPARE(server.count("acceptJoinGrpRequest"), 0);
    }

    void backSetsTheRefreshFlag()
    {
        storeRequest("friendValidate", "x", json(person("u5", "高雪")));
        open("cmd_friendValidate");
        // Cleared first, so that a true value afterwards can only come from btnBack().
        TabRefresh::setNeeded(false);
        inbox->btnBack();
        QVERIFY(TabRefresh::needed());
        TabRefresh::setNeeded(false);
    }
};

// Provides main() with the application object that widgets need. The .moc include after it is
// required because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestVerifyInbox)
#include "tst_verifyinbox.moc"
