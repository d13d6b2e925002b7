// The chat screen: opening a session of each kind on a real store, where the info
// button leads, strangers looked up against the campus-server double, broadcasts
// posted from another thread, and leaving the chat.

#include "ChatFixture.h"

#include "base/NotificationCenter.h"
#include "contacts/ContactDetailController.h"
#include "data/TabRefresh.h"
#include "groups/GroupDetailController.h"
#include "groups/GroupInfoViewController.h"
#include "messaging/MessageListModel.h"
#include "base/BroadcastNames.h"
#include "platform/ImageView.h"
#include "platform/ProgressHUD.h"
#include "public/PublicInforDetailViewController.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/controls/PublicBottmMenuView.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>

using namespace ChatFixture;
using Reply = CampusServerDouble::Reply;
// QTest::addColumn<Reply> and QFETCH carry values through Qt's meta-type system, so the double's
// reply type has to be known there before strangerLookupFails_data can use it as a column.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// Posts from a thread of its own, as the push intake does.
void postFromWorker(const QString &name, const QVariant &object = QVariant())
{
    // Name and object are captured by value, so the worker works on its own copies and shares no
    // variable with the test thread.
    QThread *worker = QThread::create([name, object] { NotificationCenter::defaultCenter().post(name, object); });
    worker->start();
    // wait() blocks this thread without turning its event loop. On return the post has been made,
    // but whatever it queued for the test thread is still pending; callers let it run with a QTRY
    // macro, qWait or processEvents. An observer that waited for the test thread during the post
    // would deadlock here.
    worker->wait();
    // A QThread must have finished before it is destroyed, so this has to follow wait().
    delete worker;
}

// Counts rows instead of asking whether one exists, so a session stored twice under one id shows
// as 2 and fails the tests that expect 1.
int sessionRows(const QString &sessionId)
{
    return int(MessageSessionDao::getMessageSession("where sess_id=?", {sessionId}).size());
}

// A session that is not stored comes back as a default-made one, so a missing row fails the
// caller's comparison instead of dereferencing an empty optional. Tests that care about existence
// ask sessionRows.
MessageSession storedSession(const QString &sessionId)
{
    return MessageSessionDao::queryMsgSessionById(sessionId).value_or(MessageSession());
}
} // namespace

// Drives real chat screens over a real store, with one server double answering for the whole run.
// Before each test or data row, init signs in a new user, fills that user's store and builds a new
// navigation stack; cleanup destroys the stack and the screens on it. A test typically stores a
// message with take, opens the chat through openChat, then compares the widgets, the stored
// session and the requests the double logged. Effects of replies and of broadcasts from the worker
// arrive through the event loop, so they are waited for with QTRY macros before the store is read.
class TestChatScreen : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // Shared by all the tests: init clears its request log but not its replies, so a reply set in
    // one test stays in force until another setReply for the same request.
    CampusServerDouble server;
    // Made in init and destroyed in cleanup; the chats a test opens through it are used by raw
    // pointer and must not be touched after they have been left.
    std::unique_ptr<Stack> stack;
    // Raised before use, so the first init signs in u2021010101 and the next u2021010102. Data
    // rows count too, since init runs for each of them.
    int userCounter = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        // Menu requests are refused throughout. The "account" row of opening expects a menu view
        // all the same, so the view must not depend on the menus arriving.
        server.setReply(QStringLiteral("queryMenus"), Reply::failure(2, QStringLiteral("none")));
    }

    void init()
    {
        // Every test starts with a user of its own, so with an empty store.
        signIn(QStringLiteral("u%1").arg(2021010100 + ++userCounter));
        // Tests read requests(...).first() as their own request, which holds only if the log
        // starts without those of the test before.
        server.clearRequests();
        // The stored entries belong to the signed-in user, so they have to be written after
        // signIn; written earlier, they would land in the store of the user before.
        storePerson(kPeer, QStringLiteral("马骏"));
        storeGroup(QStringLiteral("usergrp_1001"), QStringLiteral("星园摄影协会"));
        storeAccount(kAccount, QStringLiteral("教务通知"));
        // The extra "1" is what sets this account apart from kAccount: opening expects neither
        // input bar nor menu for it, and a taller list.
        storeAccount(kQuietAccount, QStringLiteral("校园指南"), QStringLiteral("1"));
        // The flag is static and outlives a test, so it is lowered here; otherwise a test checking
        // needed() could pass on a flag raised by an earlier one.
        TabRefresh::setNeeded(false);
        stack = std::make_unique<Stack>();
    }

    // QtTest calls this after a failed check as well, so the screens of one user are gone before
    // init signs in the next.
    void cleanup() { stack.reset(); }

    // "how" picks the entry point: "info" hands over a dictionary and lets the chat make the
    // session, while "session" and "id" need a session already stored, which the test body creates
    // first.
    void opening_data()
    {
        QTest::addColumn<QString>("how"); // "info", "session" or "id"
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("infoButton");
        QTest::addColumn<int>("listHeight");
        // 568 - 50 - 44 - 20 = 454 with the input bar and 504 without it. The list starts at y =
        // 64 in both cases, so it ends at 518, leaving 50 for the bar, or at 568.
        const int withBar = 568 - 50 - 44 - 20;
        const int full = 568 - 44 - 20;
        // The unit prefix "xyu_cs_" stays out of the session id, which is "p2p_" plus the plain
        // person id.
        QTest::newRow("person") << "info" << sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer) << "p2p_" + kPeer
                                << "马骏" << true << false << true << withBar;
        QTest::newRow("group") << "info" << sessInfo("p2g", "1", "usergrp_1001", "usergrp_1001")
                               << "p2g_usergrp_1001" << "星园摄影协会" << true << false << true << withBar;
        QTest::newRow("account") << "info" << sessInfo("p2p", "3", kAccount, kAccount) << "p2p_" + kAccount
                                 << "教务通知" << true << true << true << withBar;
        // This row and the next reach the same account through different entry points and must
        // give the same screen, so the chat-disabled rule cannot rest on the dictionary.
        QTest::newRow("chat-disabled account, dictionary")
            << "info" << sessInfo("p2p", "3", kQuietAccount, kQuietAccount) << "p2p_" + kQuietAccount << "校园指南"
            << false << false << true << full;
        QTest::newRow("chat-disabled account, session object")
            << "session" << QVariantMap() << "p2p_" + kQuietAccount << "校园指南" << false << false << true << full;
        QTest::newRow("system session") << "id" << QVariantMap() << "cmd_system" << "系统消息" << false << false
                                        << false << full;
    }

    void opening()
    {
        QFETCH(QString, how);
        QFETCH(QVariantMap, info);
        QFETCH(QString, sessionId);
        QFETCH(QString, title);
        QFETCH(bool, bar);
        QFETCH(bool, menu);
        QFETCH(bool, infoButton);
        QFETCH(int, listHeight);
        if (how != QLatin1String("info")) {
            // A session the intake made: a pushed message of that session.
            const QString sender = sessionId == QLatin1String("cmd_system") ? QStringLiteral("system") : kQuietAccount;
            // The content used for the account. The system sender replaces the whole map below, so
            // no news key is left in its command.
            QVariantMap extra{{"mediaType", "news"}, {"news", QVariantMap{{"Articles", QVariantList()}}}};
            if (sender == QLatin1String("system"))
                extra = {{"messageType", "cmd"}, {"businessId", "notifyAppRefresh"}};
            // Taken before the chat opens, because the "session" and "id" entries look for a row
            // that is already stored.
            QVERIFY(take(record("m1", sender, DataEngine::getInstance()->userId(), extra, base())));
        }
        MessageViewController *chat = openChat(*stack, [&](MessageViewController *c) {
            if (how == QLatin1String("info"))
                c->setSessInfo(info);
            else if (how == QLatin1String("session"))
                c->setSession(storedSession(sessionId));
            else
                c->setSessionId(sessionId);
        });
        QCOMPARE(chat->sessionId(), sessionId);
        QVERIFY(chat->session());
        QCOMPARE(chat->labelTitle()->text(), title);
        // isVisibleTo asks whether the bar would show if the chat did, so the answer does not
        // depend on the window being on screen.
        QCOMPARE(chat->inputBar()->isVisibleTo(chat), bar);
        // Compared as a pointer, not by visibility: a chat without a menu is expected to have no
        // menu object, so code using menuPublic() must allow for null.
        QCOMPARE(chat->menuPublic() != nullptr, menu);
        QCOMPARE(chat->rightInfoBtn()->isVisibleTo(chat), infoButton);
        QCOMPARE(chat->rightInfoIcon()->isVisibleTo(chat), infoButton);
        QCOMPARE(chat->messageTableview()->geometry(), QRect(0, 64, 320, listHeight));
        // One row either way: the dictionary entry has to create the session, and the other two
        // must not add a second beside the one the message made.
        QCOMPARE(sessionRows(sessionId), 1);
    }

    void personOpenedTwiceHasOneSession()
    {
        const QVariantMap info = sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer);
        openChat(*stack, [&](MessageViewController *c) { c->setSessInfo(info); });
        // A copy of the row taken after the first opening, so the second opening cannot change
        // what it is compared with.
        const MessageSession first = storedSession("p2p_" + kPeer);
        QCOMPARE(first.badgeNumber(), 0); // not counted in the tab badge
        QCOMPARE(first.oppositeId(), std::optional<QString>(kPeer));
        QCOMPARE(first.title(), std::optional<QString>(QStringLiteral("马骏")));
        // The counterpart is mutedGroupSessionStaysMuted, where a group stored with "0" gives its
        // session "0".
        QCOMPARE(first.isremind(), std::optional<QString>(QStringLiteral("1")));
        MessageViewController *again = openChat(*stack, [&](MessageViewController *c) { c->setSessInfo(info); });
        QCOMPARE(sessionRows("p2p_" + kPeer), 1);
        QCOMPARE(again->session()->sess_id(), first.sess_id());
        QCOMPARE(storedSession("p2p_" + kPeer).badgeNumber(), 0);
    }

    void mutedGroupSessionStaysMuted()
    {
        // The "0" given to the group must reach the new session's isremind when the chat opens, in
        // place of the "1" the person's session gets.
        storeGroup(QStringLiteral("usergrp_2001"), QStringLiteral("课程设计讨论组"), QStringLiteral("0"));
        openChat(*stack, [](MessageViewController *c) {
            c->setSessInfo(sessInfo("p2g", "1", "usergrp_2001", "usergrp_2001"));
        });
        QCOMPARE(storedSession(QStringLiteral("p2g_usergrp_2001")).isremind(), std::optional<QString>(QStringLiteral("0")));
    }

    void withoutSessionTheViewStaysBare()
    {
        // Unlike setSessInfo, setSessionId does not create a session. For an unknown id the chat
        // has no session and no table view, so both pointers may be null after loading.
        MessageViewController *chat = openChat(*stack, [](MessageViewController *c) { c->setSessionId(QStringLiteral("p2p_nobody")); });
        QVERIFY(!chat->session());
        QVERIFY(!chat->messageTableview());
        QCOMPARE(sessionRows(QStringLiteral("p2p_nobody")), 0);
    }

    // What "id" and "kind" are compared with depends on the screen: group id and group type,
    // session id and title for an account, contact id and contact type for a person. The user-made
    // group leaves "kind" empty because its branch does not read it.
    void infoButtonRoutes_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("kind");
        QTest::newRow("user-made group") << sessInfo("p2g", "1", "usergrp_1001", "usergrp_1001")
                                         << "GroupDetailController" << "usergrp_1001" << "";
        // Apart from the id, this dictionary has the shape of the one above, yet it leads to a
        // different group screen.
        QTest::newRow("unit group") << sessInfo("p2g", "1", "xyu_cs", "xyu_cs") << "GroupInfoViewController"
                                    << "xyu_cs" << "TYPE_GROUP_PUTONG";
        QTest::newRow("account") << sessInfo("p2p", "3", kAccount, kAccount) << "PublicInforDetailViewController"
                                 << "p2p_" + kAccount << "教务通知";
        QTest::newRow("person") << sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer) << "ContactDetailController"
                                << kPeer << "1";
        // u1 is not stored by init. The detail screen must still open with that id, and the chat
        // shows a notice as well.
        QTest::newRow("person not in the directory")
            << sessInfo("p2p", "2", "xyu_cs_u1", "u1") << "ContactDetailController" << "u1" << "1";
    }

    void infoButtonRoutes()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, screen);
        QFETCH(QString, id);
        QFETCH(QString, kind);
        // init stores no directory row for xyu_cs, which the unit group row opens as a group, so
        // it is written here before the chat opens.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            QVariantList{QVariantMap{{"PK_ID", "xyu_cs"}, {"ID", "xyu_cs"}, {"NAME", "计算机学院"}, {"REF_ID", "xyu"},
                                     {"TYPE", "O"}, {"OPERATE", "U"}}},
            false));
        MessageViewController *chat = openChat(*stack, [&](MessageViewController *c) { c->setSessInfo(info); });
        QTest::mousePress(chat->rightInfoBtn(), Qt::LeftButton); // acts on touch-down
        ViewController *top = stack->top();
        // The exact class is checked first. Without this, a screen matching none of the casts
        // below would skip every branch and the test would pass.
        QCOMPARE(QString::fromLatin1(top->metaObject()->className()), screen);
        if (auto *detail = qobject_cast<GroupDetailController *>(top)) {
            QCOMPARE(detail->groupid(), id);
        } else if (auto *group = qobject_cast<GroupInfoViewController *>(top)) {
            QCOMPARE(group->groupid(), id);
            QCOMPARE(group->grouptype(), kind);
        } else if (auto *account = qobject_cast<PublicInforDetailViewController *>(top)) {
            QVERIFY(account->publicaccount());
            QCOMPARE(account->publicaccount()->appId(), std::optional<QString>(kAccount));
            QCOMPARE(account->sessionId(), id);
            QCOMPARE(account->publicType(), kind);
        } else if (auto *contact = qobject_cast<ContactDetailController *>(top)) {
            QCOMPARE(contact->contactId(), id);
            QCOMPARE(contact->typeContact(), kind);
            // The profile it asks for reaches the server within this test.
            QTRY_VERIFY([&] {
                // Looks through the whole log for the id. Waiting for the request also keeps it
                // from arriving in the next test, where strangerLookedUp reads the first
                // queryUserInfo entry as its own.
                for (const auto &r : server.requests(QStringLiteral("queryUserInfo")))
                    if (r.data.value(QStringLiteral("query_user_id")).toString() == id)
                        return true;
                return false;
            }());
            if (id == QLatin1String("u1"))
                QCOMPARE(chat->noticeOverlay()->text(), QStringLiteral("未获取到更多详细信息！"));
        }
    }

    // ---- strangers ----

    void strangerLookedUp()
    {
        const QString me = DataEngine::getInstance()->userId();
        // The sender is in no directory row, so taking the message is what marks the new session
        // as a stranger's with "1".
        QVERIFY(take(record("s1", "u20199901", me, {}, base())));
        QCOMPARE(storedSession("p2p_u20199901").getValue("stranger").toString(), QStringLiteral("1"));
        const QVariantMap user{{"userId", "u20199901"}, {"userName", "欧阳修远"}, {"headImg", "/head/u20199901.png"},
                               {"type", "T"}, {"dept", "文学院"}};
        // Set before the chat opens, since opening it is what starts the look-up.
        server.setReply(QStringLiteral("queryUserInfo"), Reply::success(QVariantMap{{"user", user}}));
        // Listening starts before the chat opens, so the count of one at the end covers the
        // opening as well as the reply.
        BroadcastRecorder changes(BroadcastNames::kContactChange);
        MessageViewController *chat = openChat(*stack, [](MessageViewController *c) { c->setSession(storedSession("p2p_u20199901")); });
        TabRefresh::setNeeded(false); // set as the chat came on show; the look-up sets it again
        QVERIFY(!chat->rightInfoBtn()->isVisibleTo(chat));
        QVERIFY(chat->rightInfoIcon()->isVisibleTo(chat)); // the icon stays
        // The button coming back is taken as the end of the look-up. The checks below read the
        // store, title, flag and broadcast without waiting, so those must be done by the time the
        // button shows.
        QTRY_VERIFY(chat->rightInfoBtn()->isVisibleTo(chat));
        // The map stands in parentheses because the preprocessor would otherwise split the macro's
        // arguments at its commas.
        QCOMPARE(server.requests("queryUserInfo").first().data, (QVariantMap{{"query_user_id", "u20199901"}}));
        // Two kinds of key look alike: the unit row is "stranger" plus the signed-in user's id
        // with no underscore, while a looked-up person is "stranger_" plus that person's id and
        // points to the unit through REF_ID.
        QVERIFY(ContactDao::getContactByPKId("stranger" + me));
        const std::optional<Contact> row = ContactDao::getContactByPKId(QStringLiteral("stranger_u20199901"));
        QVERIFY(row);
        QCOMPARE(row->mNAME(), std::optional<QString>(QStringLiteral("欧阳修远")));
        QCOMPARE(row->mREF_ID(), std::optional<QString>("stranger" + me));
        const MessageSession session = storedSession("p2p_u20199901");
        QCOMPARE(session.title(), std::optional<QString>(QStringLiteral("欧阳修远")));
        QCOMPARE(session.sessionPic(), std::optional<QString>(QStringLiteral("/head/u20199901.png")));
        QCOMPARE(session.getValue("stranger").toString(), QStringLiteral("0"));
        QCOMPARE(chat->labelTitle()->text(), QStringLiteral("欧阳修远"));
        QVERIFY(TabRefresh::needed());
        QCOMPARE(changes.objects.size(), 1);
        // This broadcast carries no object, unlike those naming a businessId and a session in the
        // tests further down.
        QVERIFY(!changes.objects.first().isValid());

        // A second stranger finds the unit already there: still one unit row.
        QVERIFY(take(record("s2", "u20199902", me, {}, base())));
        // This user has just an id and a name; the missing picture, type and department must not
        // keep the row from being stored.
        server.setReply(QStringLiteral("queryUserInfo"),
                        Reply::success(QVariantMap{{"user", QVariantMap{{"userId", "u20199902"}, {"userName", "访客"}}}}));
        openChat(*stack, [](MessageViewController *c) { c->setSession(storedSession("p2p_u20199902")); });
        QTRY_VERIFY(ContactDao::getContactByPKId(QStringLiteral("stranger_u20199902")));
        QCOMPARE(ContactDao::getContactByWhere("where PK_ID=?", {"stranger" + me}).size(), 1);
    }

    void strangerLookupFails_data()
    {
        QTest::addColumn<Reply>("reply");
        // Three ways to learn nothing: the server refuses, it succeeds without a user, or it
        // succeeds with a user who was not asked for. All three must end in the same alert.
        QTest::newRow("failure") << Reply::failure(2, QStringLiteral("该用户不存在"));
        QTest::newRow("no user") << Reply::success(QVariantMap{{"result", "1"}});
        QTest::newRow("another user") << Reply::success(
            QVariantMap{{"user", QVariantMap{{"userId", "u2021010003"}, {"userName", "何静"}}}});
    }

    void strangerLookupFails()
    {
        QFETCH(Reply, reply);
        QVERIFY(take(record("s1", "u20199901", DataEngine::getInstance()->userId(), {}, base())));
        server.setReply(QStringLiteral("queryUserInfo"), reply);
        MessageViewController *chat = openChat(*stack, [](MessageViewController *c) { c->setSession(storedSession("p2p_u20199901")); });
        QTRY_COMPARE(AlertView::visibleAlerts().size(), 1);
        AlertView *alert = AlertView::visibleAlerts().first();
        QCOMPARE(alert->title(), QStringLiteral("提示"));
        // The fixed text is followed by the reason belonging to this row's reply, so the expected
        // message differs between rows.
        QCOMPARE(alert->message(), QStringLiteral("未获取到该陌生人信息！") + ScreenFixture::reasonOf(reply));
        QCOMPARE(alert->buttonTitles(), QStringList{QStringLiteral("返回")});
        // Nothing was stored or changed for anyone.
        QVERIFY(!ContactDao::getContactByPKId(QStringLiteral("stranger_u20199901")));
        // For the "another user" row, 何静 must be stored neither under a stranger key nor, as
        // checked next, under the plain id.
        QVERIFY(!ContactDao::getContactByPKId(QStringLiteral("stranger_u2021010003")));
        QVERIFY(!ContactDao::getContactById(QStringLiteral("u2021010003")));
        // The session is still marked as a stranger's; a failed look-up must not settle it as "0".
        QCOMPARE(storedSession("p2p_u20199901").getValue("stranger").toString(), QStringLiteral("1"));
        QVERIFY(!chat->rightInfoBtn()->isVisibleTo(chat));
        alert->pressButtonAtIndex(0);
        QCOMPARE(stack->top(), stack->drawer()); // "返回" closes the chat
    }

    void strangerAccountLookedUp()
    {
        // A sender such as PUB_new is looked up with getAppById and kept in the account store,
        // where the person in strangerLookedUp goes through queryUserInfo and the contact store.
        QVERIFY(take(record("p1", "PUB_new", DataEngine::getInstance()->userId(), {}, base())));
        server.setReply(QStringLiteral("getAppById"),
                        Reply::success(QVariantMap{{"app", QVariantMap{{"appId", "PUB_new"}, {"appName", "新公众号"}}}}));
        BroadcastRecorder attention(BroadcastNames::kPublicAttention);
        MessageViewController *chat = openChat(*stack, [](MessageViewController *c) { c->setSession(storedSession("p2p_PUB_new")); });
        // The new title is the signal waited for; the account row and the stranger mark are then
        // read at once.
        QTRY_COMPARE(chat->labelTitle()->text(), QStringLiteral("新公众号"));
        QCOMPARE(server.requests("getAppById").first().data, (QVariantMap{{"appId", "PUB_new"}}));
        QVERIFY(PublicAccountDao::queryForId(QStringLiteral("PUB_new")));
        QCOMPARE(storedSession("p2p_PUB_new").getValue("stranger").toString(), QStringLiteral("0"));
        // At least one broadcast is required and the number is left open, unlike the single
        // contact change of strangerLookedUp.
        QVERIFY(!attention.objects.isEmpty());
    }

    // ---- broadcasts ----

    void messageBroadcastFromWorkerReReadsTheList()
    {
        const QString me = DataEngine::getInstance()->userId();
        QVERIFY(take(record("m1", kPeer, me, {}, base())));
        MessageViewController *chat = openChat(*stack, [](MessageViewController *c) { c->setSession(storedSession("p2p_" + kPeer)); });
        QCOMPARE(chat->msgList().size(), 1);
        QList<QThread *> threads;
        // With a direct connection the lambda runs in whichever thread emits the signal, so it
        // records where the reading was done. An automatic connection would be queued over to this
        // object's thread and hide a reading made on the worker.
        connect(chat, &MessageViewController::messagesReloaded, this,
                [&threads] { threads.append(QThread::currentThread()); }, Qt::DirectConnection);
        // Any broadcast re-reads the list, also one about another session.
        QVERIFY(take(record("m2", kPeer, me, {}, base().addSecs(60))));
        postFromWorker(DataEngine::getInstance()->msgBroadcastName(), QVariantMap{{"sessionId", "p2p_other"}});
        QTRY_COMPARE(chat->msgList().size(), 2);
        // One entry, and it is the test's thread: the broadcast came from the worker, but the list
        // was re-read here, and once.
        QCOMPARE(threads, QList<QThread *>{QThread::currentThread()});
        // Several broadcasts of one turn are served by one reading.
        threads.clear();
        // Each post returns before this thread's event loop turns, so the three are waiting
        // together when it does and have to be merged into one reading.
        for (int i = 0; i < 3; ++i)
            postFromWorker(DataEngine::getInstance()->msgBroadcastName());
        QTRY_COMPARE(threads.size(), 1);
        // The check above passes at the first reading; these 20 ms give a second or third one time
        // to appear before the count is compared again.
        QTest::qWait(20);
        QCOMPARE(threads.size(), 1);
    }

    void groupRenameAndDropFromWorker()
    {
        MessageViewController *chat = openChat(*stack, [](MessageViewController *c) {
            c->setSessInfo(sessInfo("p2g", "1", "usergrp_1001", "usergrp_1001"));
        });
        // The new title is written to the store first, because the broadcast names the session but
        // not the title; the screen has to read it back from the row.
        MessageSession renamed = storedSession(QStringLiteral("p2g_usergrp_1001"));
        renamed.setTitle(QStringLiteral("摄影协会（新）"));
        QVERIFY(MessageSessionDao::updateMessageSession(renamed));
        // Another session's rename changes nothing here.
        postFromWorker(BroadcastNames::kContactChange,
                       QVariantMap{{"businessId", "updateGrpName"}, {"sessionID", "p2g_usergrp_2001"}});
        // An absence cannot be polled for, so the loop runs for 10 ms to let a wrong reaction
        // happen before the title is compared.
        QTest::qWait(10);
        QCOMPARE(chat->labelTitle()->text(), QStringLiteral("星园摄影协会"));
        postFromWorker(BroadcastNames::kContactChange,
                       QVariantMap{{"businessId", "updateGrpName"}, {"sessionID", "p2g_usergrp_1001"}});
        QTRY_COMPARE(chat->labelTitle()->text(), QStringLiteral("摄影协会（新）"));
        // Contact changes spell the key "sessionID", while the message broadcast above used
        // "sessionId"; the two are not interchangeable.
        postFromWorker(BroadcastNames::kContactChange,
                       QVariantMap{{"businessId", "dropGrp"}, {"sessionID", "p2g_usergrp_1001"}});
        QTRY_COMPARE(stack->top(), stack->drawer());
    }

    void endedFriendshipClosesTheChat()
    {
        // The returned chat is not kept, since the broadcast is expected to take it off the stack.
        openChat(*stack, [](MessageViewController *c) { c->setSessInfo(sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer)); });
        postFromWorker(BroadcastNames::kContactChange,
                       QVariantMap{{"businessId", "endFriendship"}, {"sessionID", "p2p_" + kPeer}});
        QTRY_COMPARE(stack->top(), stack->drawer());
    }

    void postAfterTheScreenIsGoneDoesNothing()
    {
        // Not pushed on the stack, so the test owns the screen and can delete it between a post
        // and its delivery.
        auto *chat = new MessageViewController;
        chat->setSessInfo(sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer));
        chat->loadViewIfNeeded();
        // Queued while the screen lives, delivered after it is gone.
        postFromWorker(DataEngine::getInstance()->msgBroadcastName());
        postFromWorker(BroadcastNames::kContactChange,
                       QVariantMap{{"businessId", "dropGrp"}, {"sessionID", "p2p_" + kPeer}});
        // Must come before events are processed. Qt drops calls queued for a deleted receiver; a
        // delivery not tied to the screen's lifetime would run here against freed memory.
        delete chat;
        QCoreApplication::processEvents();
        // A post made after the deletion covers the other half: the screen must no longer be
        // registered as an observer.
        postFromWorker(DataEngine::getInstance()->msgBroadcastName());
        QCoreApplication::processEvents();
        QCOMPARE(stack->top(), stack->drawer());
    }

    // ---- leaving ----

    void backLeavesTheStoredSessionRead()
    {
        const QString me = DataEngine::getInstance()->userId();
        QVERIFY(take(record("m1", kPeer, me, {{"text", "第一条"}}, base())));
        QCOMPARE(storedSession("p2p_" + kPeer).badgeNumber(), 1);
        MessageViewController *chat = openChat(*stack, [](MessageViewController *c) { c->setSession(storedSession("p2p_" + kPeer)); });
        // Read as the chat opens; a message taken in while it is on show is read as it comes.
        QCOMPARE(storedSession("p2p_" + kPeer).badgeNumber(), 0);
        QVERIFY(TabRefresh::needed());
        // Lowered again so that the check at the end answers for the second message and the
        // leaving, not for the opening.
        TabRefresh::setNeeded(false);
        QVERIFY(take(record("m2", kPeer, me, {{"text", "第二条"}}, base().addSecs(120))));
        QCOMPARE(storedSession("p2p_" + kPeer).badgeNumber(), 0);
        // Leaving must not write back the row as it was at opening: that copy still holds 第一条 and
        // the time base(), while the stored row has moved on to 第二条 at base() + 120 s.
        chat->btnBack();
        const MessageSession after = storedSession("p2p_" + kPeer);
        QCOMPARE(after.badgeNumber(), 0);
        QCOMPARE(after.text(), std::optional<QString>(QStringLiteral("第二条")));
        QCOMPARE(after.update_time(), std::optional<QDateTime>(base().addSecs(120)));
        QVERIFY(TabRefresh::needed());
        QCOMPARE(stack->top(), stack->drawer());
    }

    void backWithAnOverlayChangesNothing()
    {
        // A message of another session, so the store also holds an unread chat that is not the one
        // on show.
        QVERIFY(take(record("m1", kPeer, DataEngine::getInstance()->userId(), {}, base())));
        MessageViewController *chat = openChat(*stack, [](MessageViewController *c) {
            c->setSessInfo(sessInfo("p2p", "3", kAccount, kAccount));
        });
        // Taken while the account's chat is open, so its session is already read when the badge is
        // compared below.
        QVERIFY(take(record("a1", kAccount, DataEngine::getInstance()->userId(), {}, base())));
        TabRefresh::setNeeded(false); // set as the chat came on show
        ProgressHUDCalls::showHUDAddedTo(chat, true);
        chat->btnBack();
        QCOMPARE(stack->top(), chat);
        QCOMPARE(storedSession("p2p_" + kAccount).badgeNumber(), 0); // read as it came
        // The flag is still down, so the refused btnBack stopped before the part of leaving that
        // asks for a tab refresh.
        QVERIFY(!TabRefresh::needed());
        // The menu still reports to the chat, which stays in use. The cast gives both sides of
        // QCOMPARE the delegate's interface type.
        QCOMPARE(chat->menuPublic()->delegate(), static_cast<OnPublicBottomMenuInitComplete *>(chat));
        ProgressHUD::hideAllHUDsForView(chat, false);
        // The same call now leaves, which shows that the overlay alone held the first one back.
        chat->btnBack();
        QCOMPARE(stack->top(), stack->drawer());
        QCOMPARE(storedSession("p2p_" + kAccount).badgeNumber(), 0);
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestChatScreen)
#include "tst_chatscreen.moc"
