// Sending from the chat against the campus-server double on a real store: texts and
// every shape of the "sendMessage" reply, the chat's place in the session list after a
// send, the sensitive-word check, the record id, group records, voice clips and
// pictures behind their placeholders and uploads, resends by long press, copying, sends
// that settle after the chat has gone or that an earlier run left waiting, messages the
// store refuses, and answers that come back after a change of user.

#include "ChatFixture.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "data/store/KeyWordDao.h"
#include "messaging/ChatComposer.h"
#include "messaging/MessageListModel.h"
#include "messaging/MessageListViewController.h"
#include "data/roads/ChatRoads.h"
#include "data/roads/GroupRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ChatSessions.h"
#include "data/store/ChatTarget.h"
#include "messaging/MessageSessionCell.h"
#include "platform/ImagePicker.h"
#include "platform/NoticeOverlay.h"
#include "platform/PictureButton.h"
#include "support/ShownText.h"
#include "support/StoreFaults.h"
#include "support/SyntheticAudio.h"
#include "support/TestDataFolder.h"
#include "widgets/chat/MessageSendCell.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextEdit>

using namespace ChatFixture;
using Reply = CampusServerDouble::Reply;
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
const QString kServerTime = QStringLiteral("20240902093000123");
const QString kClipUrl = QStringLiteral("/upload/7_audio_5_iOS.aac");
const QString kSessionId = QStringLiteral("p2p_") + kPeer;

QByteArray uploadReply(const QString &url)
{
    return url.isNull() ? QByteArrayLiteral(R"({"STATUS":"SUCCEED"})")
                        : QStringLiteral(R"({"STATUS":"SUCCEED","URL":"%1"})").arg(url).toUtf8();
}

QList<Message> rows(const QString &sessionId = kSessionId)
{
    return MessageDao::queryMessageBySessionId(sessionId);
}

QString stateOf(const QString &id)
{
    const std::optional<Message> row = MessageDao::queryMsgByID(id);
    return row ? ChatRoads::stateOf(*row) : QStringLiteral("(gone)");
}

qint64 msecsOf(const std::optional<QDateTime> &time)
{
    return time ? time->toMSecsSinceEpoch() : -1;
}

QString notice(QWidget *view)
{
    const QList<NoticeOverlay *> notices = NoticeOverlay::noticesInView(view);
    return notices.isEmpty() ? QString() : notices.last()->text();
}
} // namespace

class TestChatSend : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<Stack> stack;
    int userCounter = 0;
    QString user;
    QDateTime now = base().addSecs(3600);

    MessageViewController *openPeer()
    {
        return openChat(*stack, [](MessageViewController *c) { c->setSessInfo(sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer)); });
    }

    static void typeAndSend(MessageViewController *chat, const QString &text)
    {
        ScreenFixture::typeInto(chat->inputBar()->chatInput()->viewport(), text, false);
        QTest::mouseClick(chat->inputBar()->sendButton(), Qt::LeftButton);
    }

    // A clip as the recorder leaves it in the documents folder.
    static QUrl clip(const QString &name = QStringLiteral("audio_5_iOS.aac"))
    {
        const QString path = QDir(AppPaths::documentsFolder()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("clip bytes") != 10)
            return QUrl();
        return QUrl::fromLocalFile(path);
    }

    static void popAndDelete(MessageViewController *chat)
    {
        QPointer<MessageViewController> guard(chat);
        guard->navigationController()->popViewControllerAnimated(false);
        QTRY_VERIFY(!guard);
    }

    static int rowIndexOf(MessageViewController *chat, const QString &id)
    {
        for (int i = 0; i < chat->msgList().size(); ++i)
            if (chat->msgList().at(i).mID() == id)
                return i;
        return -1;
    }

    // The screen's list shows the message as failed (re-read since it failed), as the
    // user sees it before pressing it.
    static bool showsFailed(MessageViewController *chat, const QString &id)
    {
        const int row = rowIndexOf(chat, id);
        return row >= 0 && ChatRoads::stateOf(chat->msgList().at(row)) == QLatin1String("false");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setReply(QStringLiteral("queryMenus"), Reply::failure(2, QStringLiteral("none")));
        Clock::setNowProvider([this] { return now; });
    }

    void cleanupTestCase() { Clock::reset(); }

    void init()
    {
        // Every test has a user of its own: an empty store, and replies of an earlier
        // test's sends are dropped as another sign-in's.
        user = QStringLiteral("u%1").arg(2021030100 + ++userCounter);
        signIn(user);
        server.clearRequests();
        server.setReply(QStringLiteral("sendMessage"),
                        Reply::success(QVariantMap{{"result", "true"}, {"sendTime", kServerTime}}));
        server.setUploadReply(uploadReply(kClipUrl));
        storePerson(kPeer, QStringLiteral("马骏"));
        // An earlier message: new rows are timed one second after it.
        QVERIFY(take(record("earlier", kPeer, user, {{"text", "在吗"}}, base())));
        stack = std::make_unique<Stack>();
        QVERIFY(QTest::qWaitForWindowActive(stack->nav()));
    }

    void cleanup()
    {
        stack.reset();
        server.clearReply(QStringLiteral("sendMessage"));
        DataEngine::getInstance()->setKeyWordList(std::nullopt);
    }

    void textReplies_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("time"); // "server", "now" or "kept"
        QTest::addColumn<bool>("popFirst");

        const QVariantMap full{{"result", "true"}, {"sendTime", kServerTime}};
        QTest::newRow("success with result and sendTime") << Reply::success(full) << "true" << "server" << false;
        QTest::newRow("success without result")
            << Reply::success(QVariantMap{{"sendTime", kServerTime}}) << "false" << "now" << false;
        QTest::newRow("failure") << Reply::failure(5, QStringLiteral("发送失败")) << "false" << "now" << false;
        // Sent, and no answer came: looked for in the chat's history, where the double
        // has nothing of it, read long enough after the send to be sure.
        QTest::newRow("dropped connection") << Reply::drop() << "false" << "now" << false;
        QTest::newRow("success without sendTime")
            << Reply::success(QVariantMap{{"result", "1"}}) << "true" << "kept" << false;
        QTest::newRow("success with a sendTime of another format")
            << Reply::success(QVariantMap{{"result", "true"}, {"sendTime", "2024-09-02 09:30:00"}}) << "true" << "kept"
            << false;
        QTest::newRow("reply after the chat was popped")
            << Reply::success(full).delayed(150) << "true" << "server" << true;
    }

    void textReplies()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, state);
        QFETCH(QString, time);
        QFETCH(bool, popFirst);
        server.setReply(QStringLiteral("sendMessage"), reply);
        MessageViewController *chat = openPeer();
        QSignalSpy settled(ChatRoads::SendWatch::shared(), &ChatRoads::SendWatch::settled);

        typeAndSend(chat, QStringLiteral("明天图书馆见"));
        // At once: a waiting row after the earlier one, and an empty input.
        const QList<Message> stored = rows();
        QCOMPARE(stored.size(), 2);
        const Message sent = stored.last();
        const QString id = sent.mID().value_or(QString());
        QVERIFY2(QRegularExpression(QStringLiteral("^%1_%2_p2p_-?\\d+$").arg(user, kPeer)).match(id).hasMatch(),
                 qPrintable(id));
        QCOMPARE(sent.text(), std::optional<QString>(QStringLiteral("明天图书馆见")));
        QCOMPARE(ChatRoads::stateOf(sent), QStringLiteral("wait"));
        QCOMPARE(msecsOf(sent.update_time()), base().addSecs(1).toMSecsSinceEpoch());
        QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), QString());
        QVERIFY(!chat->inputBar()->sendButton()->isVisibleTo(chat));
        QVERIFY(chat->inputBar()->pictureBtn()->isVisibleTo(chat));
        QTRY_COMPARE(chat->msgList().size(), 2);

        // The session row changes meanwhile (a rename): the reply keeps the change.
        MessageSession session = *MessageSessionDao::queryMsgSessionById(kSessionId);
        session.setTitle(QStringLiteral("马骏（改）"));
        QVERIFY(MessageSessionDao::updateMessageSession(session));
        if (popFirst)
            popAndDelete(chat);
        // Not known until the server answers again, and failed only from a history read
        // two transfer timeouts after the send: asked again until then.
        std::optional<ScreenFixture::LostAnswers> lost;
        if (reply.kind == Reply::Drop) {
            lost.emplace(100, 50, 100);
            ScreenFixture::settle(server);
        }

        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(settled.first().first().toString(), id);
        const Message settledRow = *MessageDao::queryMsgByID(id);
        QCOMPARE(ChatRoads::stateOf(settledRow), state);
        const QDateTime expected = time == QLatin1String("server") ? QDateTime(QDate(2024, 9, 2), QTime(9, 30, 0, 123))
                                   : time == QLatin1String("now")  ? now
                                                                   : base().addSecs(1);
        QCOMPARE(msecsOf(settledRow.update_time()), expected.toMSecsSinceEpoch());
        const MessageSession after = *MessageSessionDao::queryMsgSessionById(kSessionId);
        QCOMPARE(after.title(), std::optional<QString>(QStringLiteral("马骏（改）")));
        QCOMPARE(after.text(), std::optional<QString>(QStringLiteral("明天图书馆见")));
        // A message the server took gives the session its time; any other keeps the echo's.
        QCOMPARE(msecsOf(after.update_time()),
                 state == QLatin1String("true") ? expected.toMSecsSinceEpoch() : base().addSecs(1).toMSecsSinceEpoch());
        if (!popFirst)
            QTRY_COMPARE(ChatRoads::stateOf(chat->msgList().last()), state);

        // What went to the server: the record's content.
        const QList<CampusServerDouble::Request> requests = server.requests(QStringLiteral("sendMessage"));
        // (A connection dropped unanswered is tried once more by the network layer.)
        QVERIFY(!requests.isEmpty());
        const QVariantMap params = requests.first().data;
        QCOMPARE(params.value("senderId").toString(), user);
        QCOMPARE(params.value("receiverId").toString(), kPeer);
        QCOMPARE(params.value("messageType").toString(), QStringLiteral("p2p"));
        QCOMPARE(params.value("mediaType").toString(), QStringLiteral("text"));
        QCOMPARE(params.value("text").toString(), QStringLiteral("明天图书馆见"));
        QCOMPARE(params.value("waitSendId").toString(), id);
        QCOMPARE(params.value("isSucceed").toString(), QStringLiteral("wait"));
        QCOMPARE(params.value("update_time").toString(), wireTime(base().addSecs(1)));
        QVERIFY(!params.contains("groupId"));
    }

    // A chat whose last message is months old, below a newer one in the messages tab:
    // once the server took the user's new message, the chat's session row has the
    // message's text and time and the tab lists it first. A reply without a time of
    // its own leaves the chat at the time its message row keeps.
    void sentChatMovesUp_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("media"); // "text" or "clip"
        QTest::addColumn<QString>("text");  // what the session list shows
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("shownTime");

        const Reply full = Reply::success(QVariantMap{{"result", "true"}, {"sendTime", kServerTime}});
        QTest::newRow("a text") << full << "text" << "好久不见" << 0 << "09月02日 09:30";
        QTest::newRow("a voice clip") << full << "clip" << "{多媒体消息}" << 0 << "09月02日 09:30";
        QTest::newRow("a reply without sendTime")
            << Reply::success(QVariantMap{{"result", "1"}}) << "text" << "好久不见" << 1 << "06月02日 08:00";
    }

    void sentChatMovesUp()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, media);
        QFETCH(QString, text);
        QFETCH(int, place);
        QFETCH(QString, shownTime);
        server.setReply(QStringLiteral("sendMessage"), reply);
        // The newer session is the one with "在吗" of this morning (init).
        const QString oldPeer = QStringLiteral("u2021010003");
        const QString oldSession = QStringLiteral("p2p_") + oldPeer;
        storePerson(oldPeer, QStringLiteral("林晓"));
        QVERIFY(take(record("long ago", oldPeer, user, {{"text", "暑假见"}}, base().addMonths(-3))));
        MessageViewController *chat = openChat(*stack,
            [&](MessageViewController *c) { c->setSessInfo(sessInfo("p2p", "2", "xyu_cs_" + oldPeer, oldPeer)); });
        if (media == QLatin1String("clip"))
            chat->onRecordComplete(clip(), 3);
        else
            typeAndSend(chat, text);
        QTRY_COMPARE(ChatRoads::stateOf(rows(oldSession).last()), QStringLiteral("true"));
        const Message sent = rows(oldSession).last();
        const MessageSession stored = *MessageSessionDao::queryMsgSessionById(oldSession);
        QCOMPARE(stored.text(), std::optional<QString>(text));
        QCOMPARE(msecsOf(stored.update_time()), msecsOf(sent.update_time()));
        popAndDelete(chat);

        auto *list = new MessageListViewController;
        stack->push(list);
        list->loadViewIfNeeded();
        QCOMPARE(list->tableView()->numberOfRowsInSection(0), 2);
        auto *row = qobject_cast<MessageSessionCell *>(list->tableView()->cellForRowAtIndexPath({0, place}));
        QVERIFY(row);
        QCOMPARE(shownText(row->titleLabel()), QStringLiteral("林晓"));
        QCOMPARE(shownText(row->detailLabel()), text);
        QCOMPARE(shownText(row->timeLabel()), shownTime);
    }

    void theRowFollowsTheServersTimes_data()
    {
        QTest::addColumn<QString>("before"); // what gave the row a time of the device's
        QTest::addColumn<int>("clockAhead"); // seconds the device's clock is ahead of the server's
        for (const char *before : {"a rename", "a new chat", "an own message"}) {
            QTest::addRow("%s, the clock 10 minutes ahead", before) << before << 600;
            QTest::addRow("%s, the clock 10 minutes behind", before) << before << -600;
        }
    }

    // The 信息 row shows the newest message by the server's times: a rename, a new chat
    // or an own message still waiting gives the row the device's time, which a later
    // message of the server's need not beat, however far the device's clock is off.
    void theRowFollowsTheServersTimes()
    {
        QFETCH(QString, before);
        QFETCH(int, clockAhead);
        const QDateTime serverNow = base().addSecs(7200);
        now = serverNow.addSecs(clockAhead);
        const QString other = QStringLiteral("u2021010009");
        storePerson(other, QStringLiteral("周宁"));
        QString sessionId = QStringLiteral("p2p_") + other;
        QVariantMap shape; // of the other party's messages
        QString ownId;
        if (before == QLatin1String("a rename")) {
            const QString group = QStringLiteral("usergrp_9");
            sessionId = QStringLiteral("p2g_") + group;
            shape = {{"messageType", "p2g"}, {"groupId", group}};
            storeGroup(group, QStringLiteral("读书会"));
            QVariantMap earlier = shape;
            earlier.insert("text", "上周的书");
            QVERIFY(take(record("said before", other, user, earlier, serverNow.addSecs(-300))));
            server.setReply(QStringLiteral("updateGrpName"), Reply::success(QVariantMap{{"result", "1"}}));
            server.setReply(QStringLiteral("refreshAdBook"),
                            Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "2"}, {"updates", QVariantList()}}}}));
            QSignalSpy settled(&SettledChanges::instance(), &SettledChanges::groupChanged);
            GroupRoads::rename(group, QStringLiteral("周末读书会")).start();
            QTRY_COMPARE(MessageSessionDao::queryMsgSessionById(sessionId)->title(),
                         std::optional<QString>(QStringLiteral("周末读书会")));
            QTRY_VERIFY(!settled.isEmpty());
        } else {
            // Opened from the directory: a chat with no message yet.
            QVERIFY(ChatSessions::open(ChatTarget::person(*ContactDao::getContactById(other))));
        }
        if (before == QLatin1String("an own message")) {
            // The chat's first message, waiting for its answer.
            server.setReply(QStringLiteral("sendMessage"),
                            Reply::success(QVariantMap{{"result", "true"}, {"sendTime", wireTime(serverNow.addSecs(30))}}));
            server.holdReplies(QStringLiteral("sendMessage"));
            ownId = ChatRoads::send({QStringLiteral("p2p"), other}, QStringLiteral("text"), QStringLiteral("我先说"), {})
                        .value_or(QString());
            QVERIFY(!ownId.isEmpty());
            QTRY_COMPARE(server.heldCount(), 1);
        }
        QVERIFY(MessageSessionDao::queryMsgSessionById(sessionId));
        const auto says = [&](const char *id, const QString &text, int secondsAfter) {
            QVariantMap extra = shape;
            extra.insert("text", text);
            return take(record(id, other, user, extra, serverNow.addSecs(secondsAfter))).has_value();
        };
        // The row's text and time, as the session list shows them.
        const auto shown = [sessionId] {
            const MessageSession row = *MessageSessionDao::queryMsgSessionById(sessionId);
            return row.text().value_or(QString()) + QLatin1Char(' ') + wireTime(row.update_time().value_or(QDateTime()));
        };
        const auto said = [serverNow](const QString &text, int secondsAfter) {
            return text + QLatin1Char(' ') + wireTime(serverNow.addSecs(secondsAfter));
        };

        // The other party's message a minute later, by the server's clock.
        QVERIFY(says("reply", QStringLiteral("一分钟后"), 60));
        QCOMPARE(shown(), said(QStringLiteral("一分钟后"), 60));
        if (before == QLatin1String("an own message")) {
            // Taken by the server before that reply: the row stays on the reply.
            server.releaseHeldReplies();
            QTRY_COMPARE(stateOf(ownId), QStringLiteral("true"));
            QCOMPARE(shown(), said(QStringLiteral("一分钟后"), 60));
        }
        // In the order the server gave: an older one leaves the row, a newer one takes it.
        QVERIFY(says("late", QStringLiteral("更早"), 10));
        QCOMPARE(shown(), said(QStringLiteral("一分钟后"), 60));
        QVERIFY(says("newer", QStringLiteral("两分钟后"), 120));
        QCOMPARE(shown(), said(QStringLiteral("两分钟后"), 120));
    }

    void twoTextsWithinASecond()
    {
        server.setReply(QStringLiteral("sendMessage"), Reply::failure(5, QStringLiteral("x")).delayed(100));
        MessageViewController *chat = openPeer();
        typeAndSend(chat, QStringLiteral("一"));
        typeAndSend(chat, QStringLiteral("二"));
        const QList<Message> stored = rows();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.at(1).text(), std::optional<QString>(QStringLiteral("一")));
        QCOMPARE(msecsOf(stored.at(1).update_time()), base().addSecs(1).toMSecsSinceEpoch());
        QCOMPARE(stored.at(2).text(), std::optional<QString>(QStringLiteral("二")));
        QCOMPARE(msecsOf(stored.at(2).update_time()), base().addSecs(2).toMSecsSinceEpoch());
        QVERIFY(stored.at(1).mID() != stored.at(2).mID());
        QTRY_COMPARE(stateOf(*stored.at(2).mID()), QStringLiteral("false"));
    }

    void replyForARowGoneMeanwhile()
    {
        server.setReply(QStringLiteral("sendMessage"),
                        Reply::success(QVariantMap{{"result", "true"}, {"sendTime", kServerTime}}).delayed(100));
        MessageViewController *chat = openPeer();
        QSignalSpy settled(ChatRoads::SendWatch::shared(), &ChatRoads::SendWatch::settled);
        typeAndSend(chat, QStringLiteral("马上删掉"));
        const QString id = rows().last().mID().value_or(QString());
        QVERIFY(MessageDao::deleteMessageById(id));
        QTRY_COMPARE(settled.size(), 1);
        QVERIFY(!MessageDao::queryMsgByID(id)); // not written back
        QCOMPARE(rows().size(), 1);
    }

    // The store refuses new rows, as a full disk does: the message the user wrote is
    // not sent behind the user's back. Nothing reaches the server, what was typed stays
    // in the input, and the user is told; a failed message pressed again stays as it is.
    void messageTheStoreRefusesIsNotSent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a text") << "text";
        QTest::newRow("a voice clip") << "clip";
        QTest::newRow("a failed text pressed again") << "resend";
        QTest::newRow("a clip whose upload ends after the store began refusing") << "uploaded";
    }

    void messageTheStoreRefusesIsNotSent()
    {
        QFETCH(QString, kind);
        const QString typed = QStringLiteral("明天图书馆见");
        const int uploadsBefore = int(server.uploads().size());
        MessageViewController *chat = openPeer();
        QString keptId; // a row of the user's that stays, failed
        if (kind == QLatin1String("resend")) {
            server.queueReply(QStringLiteral("sendMessage"), Reply::failure(5, QStringLiteral("x")));
            typeAndSend(chat, QStringLiteral("再发一次"));
            QTRY_COMPARE(ChatRoads::stateOf(rows().last()), QStringLiteral("false"));
            keptId = rows().last().mID().value_or(QString());
            QTRY_VERIFY(showsFailed(chat, keptId));
        }
        if (kind == QLatin1String("uploaded")) {
            chat->onRecordComplete(clip(), 3);
            keptId = rows().last().mID().value_or(QString());
        }
        const int sendsBefore = server.count(QStringLiteral("sendMessage"));
        const qsizetype rowsBefore = rows().size();
        QVERIFY(StoreFaults::refuseMessageWrites());
        const auto allow = qScopeGuard([] { StoreFaults::allowMessageWrites(); });

        ScreenFixture::typeInto(chat->inputBar()->chatInput()->viewport(), typed, false);
        if (kind == QLatin1String("text"))
            QTest::mouseClick(chat->inputBar()->sendButton(), Qt::LeftButton);
        else if (kind == QLatin1String("clip"))
            chat->onRecordComplete(clip(), 3);
        else if (kind == QLatin1String("resend"))
            chat->didLongClickRowAtIndexPath({0, rowIndexOf(chat, keptId)});

        if (kind == QLatin1String("uploaded")) {
            // The address came back, but its record cannot be stored: the placeholder
            // stays, for the user to try again (the store refuses its failed mark too, as
            // a full disk would; the chat marks it failed when next opened).
            QTRY_VERIFY(!ChatRoads::isInFlight(keptId));
            QVERIFY(MessageDao::queryMsgByID(keptId));
        } else {
            QCOMPARE(notice(chat), QStringLiteral("消息保存失败，未发送！"));
        }
        if (kind == QLatin1String("resend"))
            QCOMPARE(stateOf(keptId), QStringLiteral("false"));
        QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), typed);
        QCOMPARE(rows().size(), rowsBefore);
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("sendMessage")), sendsBefore);
        QCOMPARE(int(server.uploads().size()), uploadsBefore + (kind == QLatin1String("uploaded") ? 1 : 0));
    }

    // The user signs out and another signs in while a text's send or a clip's upload is
    // out, and that user's store holds a row of the same id: the answer, when it comes,
    // stores nothing there and sends nothing more. The first user's row is left waiting,
    // with nothing under way, and is settled as failed when that user opens the chat.
    void answersAfterAChangeOfUserStoreNothingForTheNext_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("a text's send") << QStringLiteral("sendMessage");
        QTest::newRow("a clip's upload") << CampusServerDouble::kUploads;
    }

    void answersAfterAChangeOfUserStoreNothingForTheNext()
    {
        QFETCH(QString, held);
        const bool upload = held == CampusServerDouble::kUploads;
        server.holdReplies(held);
        const auto release = qScopeGuard([this] { server.releaseHeldReplies(); });
        const int uploadsBefore = int(server.uploads().size());
        MessageViewController *chat = openPeer();
        if (upload)
            chat->onRecordComplete(clip(), 3);
        else
            typeAndSend(chat, QStringLiteral("换人之前"));
        const Message mine = rows().last();
        const QString id = mine.mID().value_or(QString());
        QTRY_COMPARE(server.heldCount(), 1);
        QVERIFY(ChatRoads::isInFlight(id));
        popAndDelete(chat);
        QSignalSpy settled(ChatRoads::SendWatch::shared(), &ChatRoads::SendWatch::settled);

        const QString first = user;
        const QString next = first + QStringLiteral("n");
        signIn(next);
        QVERIFY(!ChatRoads::isInFlight(id));
        storePerson(kPeer, QStringLiteral("马骏"));
        QVariantMap extra = mine.getOtherInfoContentMap().value_or(QVariantMap());
        extra.insert(QStringLiteral("text"), mine.text().value_or(QString()));
        extra.remove(QStringLiteral("senderId"));
        extra.remove(QStringLiteral("receiverId"));
        QVERIFY(take(record(id, next, kPeer, extra, base())));
        const std::optional<MessageSession> sessionBefore = MessageSessionDao::queryMsgSessionById(kSessionId);
        server.releaseHeldReplies();
        ScreenFixture::settle(server);

        QCOMPARE(settled.size(), 0);
        QCOMPARE(stateOf(id), QStringLiteral("wait"));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(MessageSessionDao::queryMsgSessionById(kSessionId)->text(), sessionBefore->text());
        QCOMPARE(server.count(QStringLiteral("sendMessage")), upload ? 0 : 1);
        QCOMPARE(int(server.uploads().size()), uploadsBefore + (upload ? 1 : 0));

        // Back in the first user's sign-in, the row is not failed without a read: it may
        // have gone just before the sign-in ended, and is looked for in the history.
        signIn(first);
        QCOMPARE(stateOf(id), QStringLiteral("wait"));
        chat = openPeer();
        QCOMPARE(stateOf(id), QStringLiteral("unknown"));
        QTRY_COMPARE(ChatRoads::stateOf(chat->msgList().last()), QStringLiteral("unknown"));
    }

    void emptyInputIsNotSent()
    {
        MessageViewController *chat = openPeer();
        chat->sendTextMessage();
        QCOMPARE(notice(chat), QStringLiteral("不能发送空消息！"));
        QCOMPARE(rows().size(), 1);
    }

    void wordCheck_data()
    {
        QTest::addColumn<QString>("list"); // "memory", "stored" (not yet in memory) or "none"
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusedBy");

        const QStringList two{QStringLiteral("赌博"), QStringLiteral("代考")};
        QTest::newRow("a word inside a longer word") << "memory" << two << "明天找人代考试" << "代考";
        QTest::newRow("the list's first word that occurs") << "memory" << two << "代考和赌博" << "赌博";
        QTest::newRow("a list stored but not yet in memory") << "stored" << two << "代考" << "代考";
        QTest::newRow("no list stored") << "none" << QStringList() << "代考" << QString();
        QTest::newRow("an empty word is ignored") << "memory" << QStringList{QString(), QStringLiteral("赌博")} << "你好"
                                                  << QString();
        QTest::newRow("case counts") << "memory" << QStringList{QStringLiteral("ABC")} << "abc" << QString();
        QTest::newRow("an empty list lets every text through") << "memory" << QStringList() << "代考" << QString();
    }

    void wordCheck()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, words);
        QFETCH(QString, text);
        QFETCH(QString, refusedBy);
        DataEngine *hub = DataEngine::getInstance();
        MessageViewController *chat = openPeer();
        // Opening found nothing stored and asked for the list (its answer, with none in
        // it, changes nothing). The tests before asked for theirs too, and their requests
        // and answers may still come in: only this user's count.
        QTRY_COMPARE(server.requestsOf(user, QStringLiteral("queryKewordsList")).size(), 1);
        if (list == QLatin1String("memory")) {
            hub->setKeyWordList(words);
        } else {
            if (list == QLatin1String("stored"))
                QVERIFY(KeyWordDao::updateKeyWordList(user + QStringLiteral("_keyBookVersion"), QVariantList(words.cbegin(), words.cend())));
            hub->setKeyWordList(std::nullopt);
        }
        server.clearRequests();

        typeAndSend(chat, text);
        if (!refusedBy.isEmpty()) {
            QCOMPARE(notice(chat), QStringLiteral("' %1 '为敏感词,请更改后再发送！").arg(refusedBy));
            QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), text);
            QVERIFY(QApplication::focusWidget() != chat->inputBar()->chatInput()); // the keyboard closed
            QCOMPARE(rows().size(), 1); // nothing stored, so nothing handed to the send road
            QCOMPARE(hub->keyWordList(), std::optional<QStringList>(words));
            return;
        }
        QCOMPARE(rows().size(), 2);
        QCOMPARE(rows().last().text(), std::optional<QString>(text));
        QTRY_COMPARE(server.count(QStringLiteral("sendMessage")), 1);
        // With no list at all, the send asks for one; that request may reach the server
        // after the message does.
        if (list == QLatin1String("none"))
            QTRY_COMPARE(server.requestsOf(user, QStringLiteral("queryKewordsList")).size(), 1);
        else
            QCOMPARE(server.requestsOf(user, QStringLiteral("queryKewordsList")).size(), 0);
    }

    void recordId_data()
    {
        QTest::addColumn<quint32>("r");
        QTest::addColumn<QString>("number");
        QTest::newRow("0") << quint32(0) << "1";
        QTest::newRow("41") << quint32(41) << "42";
        QTest::newRow("r + 1 = 2^31 - 1") << quint32(2147483646u) << "2147483647";
        QTest::newRow("r + 1 = 2^31") << quint32(2147483647u) << "-2147483648";
        QTest::newRow("r + 1 = 2^32") << quint32(4294967295u) << "0";
    }

    void recordId()
    {
        QFETCH(quint32, r);
        QFETCH(QString, number);
        const ChatRoads::Recipient group{QStringLiteral("p2g"), QStringLiteral("usergrp_1001")};
        QCOMPARE(ChatRoads::recordId(QStringLiteral("u1"), group, r), QStringLiteral("u1_usergrp_1001_p2g_") + number);
    }

    void groupRecordsCarryTheGroup()
    {
        const QString groupId = QStringLiteral("usergrp_1001");
        storeGroup(groupId, QStringLiteral("星园摄影协会"));
        MessageViewController *chat =
            openChat(*stack, [&](MessageViewController *c) { c->setSessInfo(sessInfo("p2g", "1", groupId, groupId)); });
        typeAndSend(chat, QStringLiteral("大家好"));
        chat->onRecordComplete(clip(), 2);
        QTRY_COMPARE(server.count(QStringLiteral("sendMessage")), 2);
        for (const CampusServerDouble::Request &request : server.requests(QStringLiteral("sendMessage"))) {
            QCOMPARE(request.data.value("groupId").toString(), groupId);
            QCOMPARE(request.data.value("receiverId").toString(), groupId);
            QCOMPARE(request.data.value("messageType").toString(), QStringLiteral("p2g"));
        }
        QTRY_COMPARE(rows(QStringLiteral("p2g_") + groupId).size(), 2);
        for (const Message &row : rows(QStringLiteral("p2g_") + groupId))
            QCOMPARE(row.getValue(QStringLiteral("groupId")).toString(), groupId);
    }

    void voiceUnderOneSecondIsDropped()
    {
        MessageViewController *chat = openPeer();
        chat->onRecordComplete(clip(), 0);
        QCOMPARE(rows().size(), 1);
        QVERIFY(NoticeOverlay::noticesInView(chat).isEmpty());
    }

    // Holding to talk on a machine without a microphone, or one that gave no sound.
    void voiceThatRecordedNothingIsToldAndNotSent_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("atPress");
        QTest::addColumn<QString>("atRelease");
        QTest::newRow("no microphone") << false << QStringLiteral("无法录音：没有可用的麦克风")
                                       << QStringLiteral("无法录音：没有可用的麦克风");
        QTest::newRow("no sound") << true << QString() << QStringLiteral("录音失败：没有录到声音");
    }

    void voiceThatRecordedNothingIsToldAndNotSent()
    {
        QFETCH(bool, microphone);
        QFETCH(QString, atPress);
        QFETCH(QString, atRelease);
        if (microphone)
            SyntheticAudio::useInput(QByteArray());
        else
            SyntheticAudio::noInput();
        const auto restore = qScopeGuard([] { SyntheticAudio::reset(); });
        const int uploadsBefore = int(server.uploads().size());
        MessageViewController *chat = openPeer();
        QTest::mouseClick(chat->inputBar()->switchButton(), Qt::LeftButton);
        QAbstractButton *say = chat->inputBar()->sayButton();
        QTest::mousePress(say, Qt::LeftButton, {}, say->rect().center());
        QCOMPARE(notice(chat), atPress);
        QCOMPARE(chat->inputBar()->mp3RecordView()->isVisible(), atPress.isEmpty());
        now = now.addSecs(3);
        QTest::mouseRelease(say, Qt::LeftButton, {}, say->rect().center());
        QVERIFY(!chat->inputBar()->mp3RecordView()->isVisible());
        QCOMPARE(notice(chat), atRelease);
        QCOMPARE(NoticeOverlay::noticesInView(chat).size(), 1);
        QCOMPARE(chat->msgList().size(), 1);
        QCOMPARE(rows().size(), 1);
        QCOMPARE(server.uploads().size(), uploadsBefore);
        QCOMPARE(server.count(QStringLiteral("sendMessage")), 0);
    }

    void voiceUpload_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("success") << uploadReply(kClipUrl) << 200 << true;
        QTest::newRow("refused by the servlet") << QByteArrayLiteral(R"({"STATUS":"FAIL"})") << 200 << false;
        QTest::newRow("server error") << QByteArray() << 500 << false;
        QTest::newRow("success without an address") << uploadReply(QString()) << 200 << false;
    }

    void voiceUpload()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, uploaded);
        server.setUploadReply(reply, status);
        const int uploadsBefore = int(server.uploads().size());
        MessageViewController *chat = openPeer();
        const QUrl file = clip();
        chat->onRecordComplete(file, 3);

        // At once: a waiting placeholder without text, shown in the list.
        QCOMPARE(rows().size(), 2);
        const Message placeholder = rows().last();
        const QString placeholderId = placeholder.mID().value_or(QString());
        QCOMPARE(ChatRoads::stateOf(placeholder), QStringLiteral("wait"));
        QVERIFY(placeholder.text().value_or(QString()).isEmpty());
        QCOMPARE(placeholder.mediaType(), std::optional<QString>(QStringLiteral("audio")));
        QCOMPARE(placeholder.length(), std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(placeholder.getValue(QStringLiteral("file")).toString(), file.toLocalFile());
        QCOMPARE(chat->msgList().size(), 2);

        QTRY_COMPARE(server.uploads().size(), uploadsBefore + 1);
        QCOMPARE(server.uploads().last().fields.value(QStringLiteral("SavePath")), QStringLiteral("message/audio_5_iOS.aac"));
        if (!uploaded) {
            QTRY_COMPARE(stateOf(placeholderId), QStringLiteral("false"));
            QCOMPARE(msecsOf(MessageDao::queryMsgByID(placeholderId)->update_time()), now.toMSecsSinceEpoch());
            QCOMPARE(server.count(QStringLiteral("sendMessage")), 0);
            QTRY_COMPARE(ChatRoads::stateOf(chat->msgList().last()), QStringLiteral("false"));
            return;
        }
        // The placeholder gives way to one sent row holding the address and the file.
        QTRY_COMPARE(server.count(QStringLiteral("sendMessage")), 1);
        QVERIFY(!MessageDao::queryMsgByID(placeholderId));
        QCOMPARE(rows().size(), 2);
        const Message sent = rows().last();
        QVERIFY(sent.mID() != placeholderId);
        QCOMPARE(sent.text(), std::optional<QString>(kClipUrl));
        QCOMPARE(sent.getValue(QStringLiteral("file")).toString(), file.toLocalFile());
        QCOMPARE(sent.getValue(QStringLiteral("filename")).toString(), QStringLiteral("audio_5_iOS.aac"));
        QCOMPARE(sent.length(), std::optional<QString>(QStringLiteral("3")));
        const QVariantMap params = server.requests(QStringLiteral("sendMessage")).first().data;
        QCOMPARE(params.value("mediaType").toString(), QStringLiteral("audio"));
        QCOMPARE(params.value("text").toString(), kClipUrl);
        QCOMPARE(params.value("length").toString(), QStringLiteral("3"));
        QCOMPARE(params.value("filename").toString(), QStringLiteral("audio_5_iOS.aac"));
        QCOMPARE(params.value("waitSendId").toString(), sent.mID().value_or(QString()));
        QTRY_COMPARE(stateOf(*sent.mID()), QStringLiteral("true"));
        // The session shows a media message.
        QCOMPARE(MessageSessionDao::queryMsgSessionById(kSessionId)->text(), std::optional<QString>(QStringLiteral("{多媒体消息}")));
    }

    void pictureUploadWithoutAddress()
    {
        server.setUploadReply(uploadReply(QString()));
        const int uploadsBefore = int(server.uploads().size());
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ImagePicker::setInjectedPicture(picture);
        MessageViewController *chat = openPeer();
        QTest::mouseClick(chat->inputBar()->pictureBtn(), Qt::LeftButton);
        QTRY_COMPARE(server.uploads().size(), uploadsBefore + 1);
        ImagePicker::setInjectedPicture(std::nullopt);
        QVERIFY(server.uploads().last().fields.value(QStringLiteral("SavePath")).startsWith(QLatin1String("HEAD_IMG/pic_")));
        QCOMPARE(rows().size(), 2);
        const Message placeholder = rows().last();
        QCOMPARE(placeholder.mediaType(), std::optional<QString>(QStringLiteral("picture")));
        QCOMPARE(placeholder.length(), std::optional<QString>(QStringLiteral("0")));
        QVERIFY(QFile::exists(placeholder.getValue(QStringLiteral("file")).toString()));
        // Kept, as failed: the user can try again.
        QTRY_COMPARE(stateOf(*placeholder.mID()), QStringLiteral("false"));
        QCOMPARE(server.count(QStringLiteral("sendMessage")), 0);
    }

    void longPressResends_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a text whose send failed") << "text";
        QTest::newRow("a clip whose send failed") << "clip sent";
        QTest::newRow("a clip whose upload failed") << "clip uploaded";
    }

    void longPressResends()
    {
        QFETCH(QString, kind);
        MessageViewController *chat = openPeer();
        if (kind == QLatin1String("text")) {
            server.queueReply(QStringLiteral("sendMessage"), Reply::failure(5, QStringLiteral("x")));
            typeAndSend(chat, QStringLiteral("再发一次"));
        } else {
            if (kind == QLatin1String("clip sent"))
                server.queueReply(QStringLiteral("sendMessage"), Reply::failure(5, QStringLiteral("x")));
            else
                server.setUploadReply(QByteArrayLiteral(R"({"STATUS":"FAIL"})"));
            chat->onRecordComplete(clip(), 4);
        }
        QTRY_COMPARE(ChatRoads::stateOf(rows().last()), QStringLiteral("false"));
        const QString failedId = rows().last().mID().value_or(QString());
        server.setUploadReply(uploadReply(kClipUrl));
        const int sendsBefore = server.count(QStringLiteral("sendMessage"));
        // A draft in the input stays where it is.
        ScreenFixture::typeInto(chat->inputBar()->chatInput()->viewport(), QStringLiteral("草稿"), false);

        QTRY_VERIFY(showsFailed(chat, failedId));
        chat->didLongClickRowAtIndexPath({0, rowIndexOf(chat, failedId)});
        QTRY_COMPARE(server.count(QStringLiteral("sendMessage")), sendsBefore + 1);
        QTRY_COMPARE(rows().size(), 2);
        QVERIFY(!MessageDao::queryMsgByID(failedId));
        const Message again = rows().last();
        QVERIFY(again.mID() != failedId);
        QTRY_COMPARE(chat->msgList().last().mID(), again.mID());
        QTRY_COMPARE(stateOf(*again.mID()), QStringLiteral("true"));
        QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), QStringLiteral("草稿"));
        const QVariantMap params = server.requests(QStringLiteral("sendMessage")).last().data;
        QCOMPARE(params.value("waitSendId").toString(), *again.mID());
        if (kind == QLatin1String("text")) {
            QCOMPARE(again.text(), std::optional<QString>(QStringLiteral("再发一次")));
            return;
        }
        QCOMPARE(again.text(), std::optional<QString>(kClipUrl));
        QCOMPARE(again.length(), std::optional<QString>(QStringLiteral("4")));
        QCOMPARE(params.value("length").toString(), QStringLiteral("4"));
        QCOMPARE(params.value("filename").toString(), QStringLiteral("audio_5_iOS.aac"));
    }

    // A text whose answer never came is neither sent nor failed: its row says so (its own
    // mark, not the failure mark), and a long press sends nothing again by itself: it
    // looks for the message in the chat's history now, the row showing the check under
    // way, and the row then shows what was found: sent, with the server's time, or
    // failed, for the next long press to send. It also asks whether to send it again all
    // the same, which only the user's choice does.
    void messageNotKnownIsLookedFor_data()
    {
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("chosen"); // the user chooses to send it again meanwhile
        QTest::newRow("delivered") << true << false;
        QTest::newRow("not delivered") << false << false;
        QTest::newRow("sent again by the user's choice") << true << true;
    }
    void messageNotKnownIsLookedFor()
    {
        QFETCH(bool, delivered);
        QFETCH(bool, chosen);
        // Not there counts only from a read two transfer timeouts after the send: the
        // history is asked again, soon, until then.
        const ScreenFixture::LostAnswers lost(300, 100, 200);
        CampusServerDouble *double_ = &server;
        server.setHandler(QStringLiteral("queryHisMessage"), [double_, delivered](const CampusServerDouble::Request &) {
            QVariantList found;
            for (const CampusServerDouble::Request &sent : double_->requests(QStringLiteral("sendMessage"))) {
                QVariantMap content = sent.data;
                content.insert(QStringLiteral("sendTime"), kServerTime);
                if (delivered)
                    found.append(QVariantMap{{"id", sent.data.value("waitSendId")}, {"update_time", kServerTime},
                                             {"content", content}});
            }
            return Reply::success(QVariantMap{{"msg", found}});
        });
        const auto forget = qScopeGuard([this] { server.clearReply(QStringLiteral("queryHisMessage")); });
        MessageViewController *chat = openPeer();
        ScreenFixture::settle(server);
        // The server stops: the send goes, and its answer never comes.
        server.pause();
        typeAndSend(chat, QStringLiteral("收到请回复"));
        const QString id = rows().last().mID().value_or(QString());
        QTRY_COMPARE(stateOf(id), QStringLiteral("unknown"));
        const auto cellOf = [chat, &id] {
            return qobject_cast<MessageSendCell *>(
                chat->messageTableview()->cellForRowAtIndexPath({0, rowIndexOf(chat, id)}));
        };
        QTRY_VERIFY(cellOf() && cellOf()->isShowUnknownFlag());
        QVERIFY(!cellOf()->isShowSendFlag());
        QVERIFY(!cellOf()->isShowWaitFlag());

        // It goes on (the send done now, its answer reaching nobody); the user presses the
        // row to send it again.
        server.holdReplies(QStringLiteral("queryHisMessage"));
        server.resume();
        chat->didLongClickRowAtIndexPath({0, rowIndexOf(chat, id)});
        QTRY_COMPARE(server.heldCount(), 1);
        QTRY_VERIFY(cellOf()->isShowWaitFlag());
        QVERIFY(!cellOf()->isShowUnknownFlag());
        QCOMPARE(server.count(QStringLiteral("sendMessage")), 1);
        AlertView *ask = AlertView::visibleAlertWithTag(ChatComposer::kSendAgainTag);
        QVERIFY(ask);
        QCOMPARE(ask->buttonTitleAtIndex(1), QStringLiteral("重新发送"));
        if (chosen) {
            ask->pressButtonAtIndex(1);
            QTRY_COMPARE(server.count(QStringLiteral("sendMessage")), 2);
            QVERIFY(!MessageDao::queryMsgByID(id));
            QTRY_COMPARE(rows().size(), 2);
            QCOMPARE(rows().last().text(), std::optional<QString>(QStringLiteral("收到请回复")));
            QTRY_COMPARE(ChatRoads::stateOf(rows().last()), QStringLiteral("true"));
            server.releaseHeldReplies();
            return;
        }
        ask->pressButtonAtIndex(ask->cancelButtonIndex());
        server.releaseHeldReplies();
        QTRY_COMPARE(stateOf(id), delivered ? QStringLiteral("true") : QStringLiteral("false"));
        QTRY_VERIFY(cellOf() && !cellOf()->isShowWaitFlag() && !cellOf()->isShowUnknownFlag());
        QCOMPARE(cellOf()->isShowSendFlag(), !delivered);
        if (delivered)
            QCOMPARE(msecsOf(MessageDao::queryMsgByID(id)->update_time()),
                     QDateTime(QDate(2024, 9, 2), QTime(9, 30, 0, 123)).toMSecsSinceEpoch());
        // Not there tells only a history read long enough after the send: asked again till then.
        QCOMPARE(server.count(QStringLiteral("queryHisMessage")) == 1, delivered);
        QCOMPARE(server.count(QStringLiteral("sendMessage")), 1);
        if (delivered)
            return;
        // Found not sent: the next long press sends it again, without asking.
        chat->didLongClickRowAtIndexPath({0, rowIndexOf(chat, id)});
        QTRY_COMPARE(server.count(QStringLiteral("sendMessage")), 2);
        QVERIFY(!AlertView::visibleAlertWithTag(ChatComposer::kSendAgainTag));
    }

    void resendRefusedByANewWord_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::newRow("a text being typed") << QStringLiteral("草稿");
        QTest::newRow("nothing typed") << QString();
    }
    void resendRefusedByANewWord()
    {
        QFETCH(QString, draft);
        server.queueReply(QStringLiteral("sendMessage"), Reply::failure(5, QStringLiteral("x")));
        DataEngine::getInstance()->setKeyWordList(QStringList());
        MessageViewController *chat = openPeer();
        typeAndSend(chat, QStringLiteral("代考的事"));
        QTRY_COMPARE(ChatRoads::stateOf(rows().last()), QStringLiteral("false"));
        const QString failedId = rows().last().mID().value_or(QString());
        // A newer list arrives meanwhile, and the user is typing the next text.
        DataEngine::getInstance()->setKeyWordList(QStringList{QStringLiteral("代考")});
        if (!draft.isEmpty())
            ScreenFixture::typeInto(chat->inputBar()->chatInput()->viewport(), draft, false);
        QTRY_VERIFY(showsFailed(chat, failedId));
        chat->didLongClickRowAtIndexPath({0, rowIndexOf(chat, failedId)});
        QCOMPARE(stateOf(failedId), QStringLiteral("false"));
        QCOMPARE(rows().size(), 2);
        QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), draft);
        QCOMPARE(notice(chat), QStringLiteral("' 代考 '为敏感词,请更改后再发送！"));
        QCOMPARE(server.count(QStringLiteral("sendMessage")), 1);
    }

    void longPressCopiesText()
    {
        MessageViewController *chat = openPeer();
        QCOMPARE(chat->msgList().size(), 1);
        QApplication::clipboard()->clear();
        // A real press of a second on the received text.
        TableViewCell *cell = chat->messageTableview()->cellForRowAtIndexPath({0, 0});
        QVERIFY(cell);
        QTest::mousePress(cell, Qt::LeftButton, {}, cell->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), QStringLiteral("在吗"), 3000);
        QTest::mouseRelease(cell, Qt::LeftButton, {}, cell->rect().center());
        QCOMPARE(notice(chat), QStringLiteral("成功复制到剪贴板"));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(server.count(QStringLiteral("sendMessage")), 0);
    }

    void leavingDuringAnUpload()
    {
        MessageViewController *chat = openPeer();
        chat->onRecordComplete(clip(), 2);
        const QString placeholderId = rows().last().mID().value_or(QString());
        popAndDelete(chat);
        // The clip is still uploaded and sent, and its row settles.
        QTRY_VERIFY(!MessageDao::queryMsgByID(placeholderId));
        QTRY_COMPARE(ChatRoads::stateOf(rows().last()), QStringLiteral("true"));
        QCOMPARE(rows().last().text(), std::optional<QString>(kClipUrl));
    }

    void openingLooksForRowsLeftWaiting()
    {
        // Left waiting by an earlier run: no request will ever answer it, but it may have
        // reached the server, so it is looked for in the history, not failed.
        QVERIFY(take(record("stale", user, kPeer, {{"text", "上次没发出去"}, {"isSucceed", "wait"}}, base().addSecs(-60))));
        // Under way now: its reply is still to come.
        server.queueReply(QStringLiteral("sendMessage"),
                          Reply::success(QVariantMap{{"result", "true"}, {"sendTime", kServerTime}}).delayed(300));
        MessageViewController *chat = openPeer();
        QCOMPARE(stateOf(QStringLiteral("stale")), QStringLiteral("unknown"));
        typeAndSend(chat, QStringLiteral("这条在路上"));
        const QString pendingId = rows().last().mID().value_or(QString());
        popAndDelete(chat);

        chat = openPeer();
        QCOMPARE(stateOf(pendingId), QStringLiteral("wait"));
        const Message stale = *MessageDao::queryMsgByID(QStringLiteral("stale"));
        QCOMPARE(msecsOf(stale.update_time()), base().addSecs(-60).toMSecsSinceEpoch()); // kept its place
        QCOMPARE(ChatRoads::stateOf(chat->msgList().first()), QStringLiteral("unknown"));
        QTRY_COMPARE(stateOf(pendingId), QStringLiteral("true"));
    }
};

QTEST_MAIN(TestChatSend)
#include "tst_chatsend.moc"
