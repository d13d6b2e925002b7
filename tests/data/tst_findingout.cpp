// A change whose command went and whose answer never came is found out by the
// application itself, against the campus-server double stopped past a short transfer
// timeout and then let go on (the command is done at that moment, its answer reaches
// nobody), or slow (it takes a command a while after the timeout, and answers reads at
// once): the directory refresh for a change of friends or groups, the read of a value
// for a set, the chat's history for a message. A read tells "not made" only when it
// began two transfer timeouts after the command went; found not made, a change goes once
// more at most. A set that no read tells is never sent again. Until it is found out the
// intent is out: a second start follows it and makes the finding go at once. Where
// nothing else is answered the application asks by itself with a growing delay, and not
// at all once nothing is owed; a newer set of the same value ends an older one still to be
// found out, and a set waits to be found out ten minutes from its first owing at most.

#include "base/Clock.h"
#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/UserSettings.h"
#include "data/roads/ChatRoads.h"
#include "data/roads/FriendRoads.h"
#include "data/roads/GroupRoads.h"
#include "data/roads/ProfileRoads.h"
#include "data/roads/PublicRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ContactDao.h"
#include "data/store/Message.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/PublicAccountDao.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using Reply = CampusServerDouble::Reply;
using Outcome = CommandRoad::Outcome;

namespace {
constexpr int kTimeoutMs = 300;
// The application's own asking: out of the way, or quick.
constexpr int kNever = 600000;

QString me()
{
    return DataEngine::getInstance()->userId();
}

QVariantMap row(const QString &pk, const QString &id, const QString &name, const QString &parent,
                const QVariantMap &more = {})
{
    QVariantMap r{{"PK_ID", pk}, {"ID", id}, {"NAME", name}, {"REF_ID", parent}, {"TYPE", "T"}, {"OPERATE", "U"}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

Reply delta(const QVariantList &rows)
{
    return Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "9"}, {"updates", rows}}}});
}

// A friend request of the verification inbox, from `userId`.
Message friendRequest(const QString &userId)
{
    Message request;
    request.setMID("req_" + userId);
    request.setMesSession_sess_id("cmd_friendValidate");
    const QVariantMap detail{{"userId", userId}, {"userName", "高雪"}};
    request.putValue(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(detail)).toJson()), "detail");
    return request;
}

// A page of a chat's history (oldest first) as the server gives it: the newest twenty
// records older than the time stamp asked (with `included`, at it too); the newest
// twenty for none.
QVariantList historyPage(const QVariantList &history, const QString &stamp, bool included = false)
{
    QVariantList page;
    for (qsizetype i = history.size() - 1; i >= 0 && page.size() < 20; --i) {
        const QString time = history.at(i).toMap().value("update_time").toString();
        if (stamp.isEmpty() || time < stamp || (included && time == stamp))
            page.prepend(history.at(i));
    }
    return page;
}

// The states an own message's row was settled in, in order, while it lives.
struct SettledStates
{
    QStringList states;
    QObject watch;
    explicit SettledStates(const QString &id)
    {
        QObject::connect(ChatRoads::SendWatch::shared(), &ChatRoads::SendWatch::settled, &watch,
                         [this, id](const QString &settled) {
                             if (settled == id)
                                 states.append(ChatRoads::stateOf(*MessageDao::queryMsgByID(id)));
                         });
    }
};

// A road started with a completion that keeps every outcome it is told.
struct Started
{
    std::shared_ptr<QList<Outcome>> told = std::make_shared<QList<Outcome>>();
    std::shared_ptr<int> followed = std::make_shared<int>(0);
    std::shared_ptr<QObject> requester = std::make_shared<QObject>();

    explicit Started(CommandRoad road)
    {
        road.requestedBy(requester.get()).whenFollowing([f = followed] { ++*f; });
        road.start(nullptr, [told = told](const Outcome &o) { told->append(o); });
    }
    QList<Outcome::Kind> kinds() const
    {
        QList<Outcome::Kind> k;
        for (const Outcome &o : *told)
            k.append(o.kind);
        return k;
    }
};
} // namespace

class TestFindingOut : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;
    QSet<QString> friendsMade;

    // Stops the server, starts the road and lets its answer be lost, then lets the
    // server go on: the command is done as it resumes.
    std::unique_ptr<Started> startLost(CommandRoad road)
    {
        server.pause();
        auto started = std::make_unique<Started>(std::move(road));
        [&] { QTRY_COMPARE(started->kinds(), QList<Outcome::Kind>{Outcome::Unanswered}); }();
        server.resume();
        return started;
    }

    // A group of the user's on the double: its name and the user's mute flag, which the
    // directory brings whenever its version has moved.
    struct ServerGroup
    {
        QString name = QStringLiteral("星空社");
        bool muted = false;
        int version = 10;
        QVariantMap row() const
        {
            return ::row("g1", "g1", name, "usergrp",
                         {{"ORG_TYPE", "Group"}, {"TYPE", "O"}, {"IS_ACTIVATED", muted ? "0" : "1"}, {"CREATE_USER", me()}});
        }
    };
    std::shared_ptr<ServerGroup> serveGroup()
    {
        auto group = std::make_shared<ServerGroup>();
        [&] { QVERIFY(ContactDao::updateDBWithSQLiteStatement({group->row()}, false)); }();
        hub->setGlobalVar(hub->addressBookVersionKey(), QString::number(group->version));
        server.setHandler("refreshAdBook", [group](const CampusServerDouble::Request &r) {
            const QString version = QString::number(group->version);
            const bool moved = r.data.value("AddressBookVersion").toString() != version;
            return Reply::success(QVariantMap{
                {"txl", QVariantMap{{"version", version}, {"updates", moved ? QVariantList{group->row()} : QVariantList{}}}}});
        });
        return group;
    }

    // The signed-in user's profile on the double: what "updateUserInfo" sets and
    // "queryUserInfo" reads back. A set is taken at once, after `takenAfterMs` (its
    // answer lost), or never (`never`, its answer lost too).
    struct ServerProfile
    {
        QVariantMap fields;
        int takenAfterMs = 0;
        bool never = false;
        bool late = false; // the answer is lost, and the set taken after takenAfterMs
    };
    std::shared_ptr<ServerProfile> serveProfile()
    {
        auto profile = std::make_shared<ServerProfile>();
        server.setHandler("updateUserInfo", [this, profile](const CampusServerDouble::Request &r) {
            const QVariantMap asked = r.data;
            const auto take = [profile, asked] {
                for (auto it = asked.cbegin(); it != asked.cend(); ++it)
                    profile->fields.insert(it.key(), it.value());
            };
            if (profile->never)
                return Reply::drop();
            if (profile->late) {
                QTimer::singleShot(profile->takenAfterMs, this, take);
                return Reply::drop();
            }
            take();
            return Reply::success(QVariantMap{{"result", "1"}});
        });
        server.setHandler("queryUserInfo", [profile](const CampusServerDouble::Request &r) {
            QVariantMap user = profile->fields;
            user.insert("userId", r.data.value("query_user_id"));
            return Reply::success(QVariantMap{{"user", user}});
        });
        return profile;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
        hub = DataEngine::getInstance();
    }

    void init()
    {
        ScreenFixture::freshStart(server);
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
        hub->serverEngine()->setTransferTimeout(kTimeoutMs);
        hub->owedFindings()->setDelays(kNever, kNever);
        friendsMade.clear();
        server.setHandler("addFriend", [this](const CampusServerDouble::Request &r) {
            friendsMade.insert(r.data.value("friend_id").toString());
            return Reply::success(QVariantMap{{"result", "1"}});
        });
        server.setHandler("refreshAdBook", [this](const CampusServerDouble::Request &) {
            QVariantList rows;
            for (const QString &id : std::as_const(friendsMade))
                rows.append(row("Friend_" + id, id, "高雪", "Friend"));
            return delta(rows);
        });
    }

    void cleanup()
    {
        Clock::reset();
        server.releaseHeldReplies();
        if (server.paused())
            server.resume();
        // A case that ended early may have left the server down.
        server.close();
        QVERIFY(server.listen(server.port()));
        hub->serverEngine()->setTransferTimeout(ServerEngine::kDefaultTransferTimeoutMs);
        for (const char *c : {"addFriend", "refreshAdBook", "updateUserInfo", "queryUserInfo", "sendMessage",
                              "queryHisMessage", "createGrp", "updateGrpName", "updateUsrGrpNotifyStatus", "signMass", "checkIn",
                              "queryApps", "setMsgReceiveFlag"})
            server.clearReply(QLatin1String(c));
    }

    // A change of friends or groups: the directory refresh finds it out, and the road
    // ends as the server had answered: done when the directory shows it. Not there in a
    // refresh begun two timeouts after the send, it goes once more, and never a third
    // time: not there again, it was not made.
    void changeOfFriendsFoundInTheDirectory_data()
    {
        QTest::addColumn<int>("lost");  // the sends the server reads and never does
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("sends");
        QTest::newRow("made") << 0 << int(Outcome::Done) << 1;
        QTest::newRow("not made, then made") << 1 << int(Outcome::Done) << 2;
        QTest::newRow("never made") << 2 << int(Outcome::Unreached) << 2;
    }
    void changeOfFriendsFoundInTheDirectory()
    {
        QFETCH(int, lost);
        QFETCH(int, kind);
        QFETCH(int, sends);
        for (int i = 0; i < lost; ++i)
            server.queueReply("addFriend", Reply::drop()); // read, lost, and never done
        hub->owedFindings()->setDelays(50, 400);
        // A send the server drops is lost as soon as it went.
        const auto accept = lost ? std::make_unique<Started>(*FriendRoads::accept(friendRequest("u5")))
                                 : startLost(*FriendRoads::accept(friendRequest("u5")));
        QTRY_VERIFY(!accept->told->isEmpty());
        QVERIFY(FriendRoads::accept(friendRequest("u5"))->isOut());
        QTRY_COMPARE_WITH_TIMEOUT(accept->told->size(), 2, 10000);
        QCOMPARE(accept->kinds(), (QList<Outcome::Kind>{Outcome::Unanswered, Outcome::Kind(kind)}));
        QCOMPARE(ContactDao::friendRow("u5").has_value(), kind == int(Outcome::Done));
        QCOMPARE(server.count("addFriend"), sends);
        QVERIFY(!FriendRoads::accept(friendRequest("u5"))->isOut());
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
    }

    // A group founded while the answer was lost is the one asked for: a group of the
    // user's that was not there when it was asked for, with the name and the members
    // asked. One of the same name that the store did not hold yet, founded before with
    // other members, is not it: the founding goes once more (here lost again, so it was
    // not made).
    void groupFoundedFoundInTheDirectory_data()
    {
        QTest::addColumn<QStringList>("members"); // of the group the refresh brings, besides the user
        QTest::addColumn<int>("kind");
        QTest::newRow("the group asked for") << QStringList{"u5", "u6"} << int(Outcome::Done);
        QTest::newRow("an older group of the same name") << QStringList{"u7"} << int(Outcome::Unreached);
    }
    void groupFoundedFoundInTheDirectory()
    {
        QFETCH(QStringList, members);
        QFETCH(int, kind);
        const QVariantMap params{{"groupType", "1"}, {"userIds", "u5,u6"}, {"groupName", "星空社"},
                                 {"groupTags", ""}, {"toMountGroupId", ""}};
        // The people picked are in the directory, and so is a group of the same name.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {row("p_u5", "u5", "高雪", "unit1", {{"TYPE", "S"}}), row("p_u6", "u6", "方舟", "unit1", {{"TYPE", "S"}}),
             row("p_u7", "u7", "吕青", "unit1", {{"TYPE", "S"}}),
             row("g_old", "g_old", "星空社", "Group", {{"ORG_TYPE", "Group"}, {"TYPE", "O"}})},
            false));
        QVariantList rows{
            row("g_new", "g_new", "星空社", "usergrp", {{"ORG_TYPE", "Group"}, {"TYPE", "O"}, {"CREATE_USER", me()}})};
        for (const QString &id : members + QStringList{me()})
            rows.append(row("g_new_" + id, id, id, "g_new"));
        server.setReply("refreshAdBook", delta(rows));
        hub->owedFindings()->setDelays(20, 40);
        const auto found = startLost(GroupRoads::found(params));
        server.setReply("createGrp", Reply::drop());
        QTRY_COMPARE_WITH_TIMEOUT(found->told->size(), 2, 10000);
        QCOMPARE(int(found->told->last().kind), kind);
        QVERIFY(ContactDao::liveGroup("g_new"));
        QCOMPARE(server.count("createGrp"), kind == int(Outcome::Done) ? 1 : 2);
        QTRY_COMPARE(hub->owedFindings()->owedCount(), 0);
    }

    // A set that no read tells (the work state, the labels) is never sent
    // again by the application: the device keeps what was asked as a success would, the
    // user hears once that the outcome is not known, and the server, answering again and
    // again, receives nothing more. What another device set meanwhile stands.
    void aSetNoReadTellsIsNeverSentAgain_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("the work state") << "workStatus";
        QTest::newRow("the labels") << "userTags";
    }
    void aSetNoReadTellsIsNeverSentAgain()
    {
        QFETCH(QString, what);
        hub->owedFindings()->setDelays(20, 40);
        UserSettings::setWorkStatus(QStringLiteral("在岗"));
        UserSettings::setTags(QStringLiteral("1,"));
        const QString command = "updateUserInfo";
        const auto set = startLost(what == "workStatus" ? ProfileRoads::saveWorkStatus(QStringLiteral("会议中"), false)
                                                        : ProfileRoads::saveLabels("2,3,", "2,3,"));
        // Another device sets its own value meanwhile; the server takes it.
        server.setReply(command, Reply::success(QVariantMap{{"result", "1"}}));
        // The server answers again and again; nothing of the lost set goes.
        for (int i = 0; i < 5; ++i)
            ScreenFixture::settle(server);
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
        QCOMPARE(server.count(command), 1);
        QCOMPARE(set->kinds(), QList<Outcome::Kind>{Outcome::Unanswered});
        // Kept as asked: a screen opened now shows it, and leaving it sends nothing older.
        if (what == "workStatus")
            QCOMPARE(ProfileRoads::workStatusShown(), QStringLiteral("会议中"));
        else
            QCOMPARE(ProfileRoads::labelsShown(), QStringLiteral("2,3,"));
        // The user's next change is the one send.
        if (what == "workStatus") {
            const Started next(ProfileRoads::saveWorkStatus(QStringLiteral("休假"), false));
            QTRY_COMPARE(next.kinds(), QList<Outcome::Kind>{Outcome::Done});
            QCOMPARE(server.count(command), 2);
            QCOMPARE(UserSettings::workStatus(), QStringLiteral("休假"));
        }
    }

    // A sign-for goes one way only (a notice signed stays signed, on every device), so a
    // receipt whose outcome is not known goes once more, two transfer timeouts after it
    // went, and never again: not when that one is lost too, nor after eleven minutes of
    // silence, however often the server answers then. The notice shows signed for all
    // along, and the user heard once that the outcome is not known.
    void aLostSignForGoesOnceMore_data()
    {
        QTest::addColumn<bool>("secondTaken"); // the second receipt is answered
        QTest::newRow("lost twice") << false;
        QTest::newRow("taken the second time") << true;
    }
    void aLostSignForGoesOnceMore()
    {
        QFETCH(bool, secondTaken);
        qint64 steady = 1000000;
        Clock::setSteadyProvider([&steady] { return steady; });
        hub->owedFindings()->setDelays(20, 40);
        const std::optional<Message> notice = MessageIntake::updateDBWithSQLiteStatement(PushRecords::record(
            "sign1", {{"messageType", "p2p"}, {"mediaType", "sign"}, {"senderId", "PUB_jwc"}, {"receiverId", me()},
                      {"insCode", "MASS_1"}, {"text", "请签收"}, {"sendTime", "20240301101500000"}}));
        QVERIFY(notice);
        const auto signState = [] { return MessageDao::queryMsgByID("sign1")->getValue("signState").toString(); };
        server.setReply("signMass", Reply::drop()); // read, and its answer lost
        if (secondTaken) {
            server.queueReply("signMass", Reply::drop());
            server.setReply("signMass", Reply::success(QVariantMap{{"result", "true"}}));
        }
        const Started sign(ChatRoads::signFor(*notice));
        QTRY_COMPARE(sign.kinds(), QList<Outcome::Kind>{Outcome::Unanswered});
        QCOMPARE(server.count("signMass"), 1);
        QCOMPARE(signState(), QStringLiteral("1"));
        QVERIFY(ChatRoads::signForOut("sign1"));
        // The second receipt, two timeouts after the first went.
        QTRY_COMPARE_WITH_TIMEOUT(server.count("signMass"), 2, 10 * kTimeoutMs);
        QTRY_VERIFY(!ChatRoads::signForOut("sign1"));
        QCOMPARE(signState(), QStringLiteral("1"));
        // Eleven minutes of silence; then the server answers again and again.
        steady += 11 * 60 * 1000;
        const QDateTime later = QDateTime::currentDateTime().addSecs(11 * 60);
        Clock::setNowProvider([later] { return later; });
        for (int i = 0; i < 5; ++i)
            ScreenFixture::settle(server);
        QCOMPARE(server.count("signMass"), 2);
        QCOMPARE(sign.kinds(), secondTaken ? (QList<Outcome::Kind>{Outcome::Unanswered, Outcome::Done})
                                           : QList<Outcome::Kind>{Outcome::Unanswered});
        QCOMPARE(signState(), QStringLiteral("1"));
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
    }

    // A newer set of the same value is the one that counts: an older one still to be
    // found out is not sent again, and one whose answer is lost after the newer was
    // asked owes nothing.
    void aNewerSetEndsTheOlder_data()
    {
        QTest::addColumn<bool>("whileOut"); // the newer is asked while the older's command is out
        QTest::newRow("while the older is being found out") << false;
        QTest::newRow("while the older's command is out") << true;
    }
    void aNewerSetEndsTheOlder()
    {
        QFETCH(bool, whileOut);
        const auto profile = serveProfile();
        profile->fields.insert("userName", QStringLiteral("林晓"));
        UserSettings::setUserName(QStringLiteral("林晓"));
        hub->owedFindings()->setDelays(50, 100);
        std::unique_ptr<Started> older;
        if (whileOut) {
            // The older's answer comes too late, after the newer was asked.
            server.queueReply("updateUserInfo", Reply::success(QVariantMap{{"result", "1"}}).delayed(3 * kTimeoutMs));
            older = std::make_unique<Started>(ProfileRoads::saveName(QStringLiteral("林小")));
            QTRY_COMPARE(server.count("updateUserInfo"), 1);
        } else {
            profile->never = true;
            older = std::make_unique<Started>(ProfileRoads::saveName(QStringLiteral("林小")));
            QTRY_COMPARE(older->kinds(), QList<Outcome::Kind>{Outcome::Unanswered});
            profile->never = false;
        }
        const Started newer(ProfileRoads::saveName(QStringLiteral("林晓晓")));
        QTRY_COMPARE_WITH_TIMEOUT(newer.kinds(), QList<Outcome::Kind>{Outcome::Done}, 5000);
        QTRY_VERIFY(!older->told->isEmpty());
        QCOMPARE(older->told->first().kind, Outcome::Unanswered);
        QVERIFY(older->told->first().newerAsked || !whileOut);
        QTRY_COMPARE(hub->owedFindings()->owedCount(), 0);
        ScreenFixture::settle(server);
        QCOMPARE(older->told->size(), 1);
        QStringList asked;
        for (const CampusServerDouble::Request &r : server.requests("updateUserInfo"))
            asked.append(r.data.value("userName").toString());
        QCOMPARE(asked, (QStringList{"林小", "林晓晓"}));
        QCOMPARE(UserSettings::userName(), QStringLiteral("林晓晓"));
    }

    // A slow server takes a set a while after its asker gave up on the answer, and
    // answers reads at once: a read too soon shows the value before, which tells nothing
    // yet; the set is found made once it shows, sent once. A server that never takes it
    // is sent it once more at most.
    void aSetIsFoundOutOnlyByALateRead_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("taken");
        for (const char *what : {"rename", "mute", "name", "receiving"}) {
            QTest::addRow("%s, taken late", what) << what << true;
            QTest::addRow("%s, never taken", what) << what << false;
        }
    }
    void aSetIsFoundOutOnlyByALateRead()
    {
        QFETCH(QString, what);
        QFETCH(bool, taken);
        hub->owedFindings()->setDelays(20, 40);
        // The value the server holds; what the set asks of it, and what it was before.
        auto held = std::make_shared<QString>();
        QString asked;
        QString before;
        QString command;
        std::function<void()> moved = [] {};
        std::function<CommandRoad()> road;
        if (what == "rename" || what == "mute") {
            const auto group = serveGroup();
            moved = [group, held, what] {
                if (what == "rename")
                    group->name = *held;
                else
                    group->muted = *held == "0";
                ++group->version;
            };
            command = what == "rename" ? "updateGrpName" : "updateUsrGrpNotifyStatus";
            before = what == "rename" ? "星空社" : "1";
            asked = what == "rename" ? "星空社二" : "0";
            road = [what] {
                return what == "rename" ? GroupRoads::rename("g1", QStringLiteral("星空社二"))
                                        : GroupRoads::setMuted(*ContactDao::liveGroup("g1"), true);
            };
        } else if (what == "name") {
            command = "updateUserInfo";
            before = "林晓";
            asked = "林小";
            UserSettings::setUserName(before);
            server.setHandler("queryUserInfo", [held](const CampusServerDouble::Request &r) {
                return Reply::success(QVariantMap{{"user", QVariantMap{{"userId", r.data.value("query_user_id")}, {"userName", *held}}}});
            });
            road = [asked] { return ProfileRoads::saveName(asked); };
        } else {
            command = "setMsgReceiveFlag";
            before = "1";
            asked = "0";
            QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
                {QVariantMap{{"appId", "PUB_a"}, {"appName", "教务通知"}, {"type", "1"}, {"subscribeStatus", "1"}, {"isReceive", "1"}}}));
            server.setHandler("queryApps", [held](const CampusServerDouble::Request &) {
                return Reply::success(QVariantMap{{"apps", QVariantList{QVariantMap{
                    {"appId", "PUB_a"}, {"appName", "教务通知"}, {"type", "1"}, {"subscribeStatus", "1"}, {"isReceive", *held}}}}});
            });
            road = [] { return PublicRoads::setReceiving(QStringLiteral("PUB_a"), false); };
        }
        *held = before;
        // Taken when a read has gone already, before two timeouts have passed.
        server.setHandler(command, [this, held, moved, taken, asked](const CampusServerDouble::Request &) {
            if (taken) {
                QTimer::singleShot(3 * kTimeoutMs / 2, this, [held, moved, asked] {
                    *held = asked;
                    moved();
                });
            }
            return Reply::drop();
        });
        const Started set(road());
        QTRY_COMPARE_WITH_TIMEOUT(set.told->size(), 2, 10000);
        QCOMPARE(set.kinds(), (QList<Outcome::Kind>{Outcome::Unanswered, taken ? Outcome::Done : Outcome::Unreached}));
        QTRY_COMPARE(hub->owedFindings()->owedCount(), 0);
        QCOMPARE(server.count(command), taken ? 1 : 2);
        QCOMPARE(*held, taken ? asked : before);
    }

    // A chat message is looked for in the chat's history, where the server gives the
    // sender's own message under the id the sender made: found, the row turns sent with
    // the server's time; not found in a history read long enough after the send (two
    // transfer timeouts), it fails, for the user to send again.
    void aMessageIsLookedForInTheHistory_data()
    {
        QTest::addColumn<bool>("reached");
        QTest::newRow("delivered") << true;
        QTest::newRow("not delivered") << false;
    }
    void aMessageIsLookedForInTheHistory()
    {
        QFETCH(bool, reached);
        auto kept = std::make_shared<QVariantList>();
        server.setHandler("sendMessage", [kept](const CampusServerDouble::Request &r) {
            QVariantMap content = r.data;
            content.insert("sendTime", "20261217100000123");
            kept->append(QVariantMap{{"id", r.data.value("waitSendId")}, {"update_time", "20261217100000123"},
                                     {"content", content}});
            return Reply::success(QVariantMap{{"result", "true"}, {"sendTime", "20261217100000123"}});
        });
        if (!reached)
            server.setReply("sendMessage", Reply::drop());
        server.setHandler("queryHisMessage", [kept](const CampusServerDouble::Request &) {
            return Reply::success(QVariantMap{{"msg", *kept}});
        });
        server.pause();
        const std::optional<QString> id = ChatRoads::send({"p2p", "u5"}, "text", QStringLiteral("到了吗"), {});
        QVERIFY(id);
        const auto state = [&id] { return ChatRoads::stateOf(*MessageDao::queryMsgByID(*id)); };
        // Not known: neither sent nor failed, and still under way.
        QTRY_COMPARE(state(), QStringLiteral("unknown"));
        QVERIFY(ChatRoads::isInFlight(*id));
        server.resume();
        // A resend of the row looks for it now, and sends nothing.
        hub->owedFindings()->setDelays(100, 200);
        QVERIFY(ChatRoads::findOut(*MessageDao::queryMsgByID(*id)));
        QTRY_COMPARE(state(), reached ? QStringLiteral("true") : QStringLiteral("false"));
        QVERIFY(!ChatRoads::isInFlight(*id));
        if (reached)
            QCOMPARE(MessageDao::queryMsgByID(*id)->update_time(),
                     StringPlugins::dateFromString(QStringLiteral("20261217100000123")));
        QCOMPARE(server.count("sendMessage"), 1);
        QCOMPARE(server.count("queryHisMessage") == 1, reached);
        QCOMPARE(server.requests("queryHisMessage").last().data.value("receiverId").toString(), QStringLiteral("u5"));
    }

    // A second start of the intent while it is being found out sends nothing, makes the
    // finding go at once and hears what is found; with the server still down it hears
    // that the outcome is still not known, and the intent stays out.
    void aSecondStartFollowsTheFinding_data()
    {
        QTest::addColumn<bool>("down");
        QTest::newRow("the server answers") << false;
        QTest::newRow("the server still down") << true;
    }
    void aSecondStartFollowsTheFinding()
    {
        QFETCH(bool, down);
        const auto first = startLost(*FriendRoads::accept(friendRequest("u5")));
        if (down)
            server.close();
        const Started second(*FriendRoads::accept(friendRequest("u5")));
        QCOMPARE(*second.followed, 1);
        QTRY_COMPARE(second.told->size(), 1);
        if (down) {
            QCOMPARE(second.told->first().kind, Outcome::Unanswered);
            QCOMPARE(first.get()->told->size(), 1);
            QVERIFY(FriendRoads::accept(friendRequest("u5"))->isOut());
            QVERIFY(server.listen(server.port()));
            ScreenFixture::settle(server);
            QTRY_COMPARE(first->told->size(), 2);
        } else {
            QCOMPARE(second.told->first().kind, Outcome::Done);
            QCOMPARE(first->kinds(), (QList<Outcome::Kind>{Outcome::Unanswered, Outcome::Done}));
        }
        QVERIFY(ContactDao::friendRow("u5"));
        QCOMPARE(server.count("addFriend"), 1);
        QCOMPARE(server.count("refreshAdBook"), 1);
    }

    // Nothing answered: the application asks by itself, one finding at a time, each
    // delay twice the one before up to the longest; once the server answers and the
    // change is found, it asks nothing more.
    void theApplicationAsksByItselfWithABackOff()
    {
        hub->owedFindings()->setDelays(100, 400);
        const auto accept = startLost(*FriendRoads::accept(friendRequest("u5")));
        server.close();
        QSignalSpy probed(hub->owedFindings(), &OwedFindings::probed);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> at;
        QObject watch; // the connection ends with the case
        connect(hub->owedFindings(), &OwedFindings::probed, &watch, [&at, &clock] { at.append(clock.elapsed()); });
        QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 5, 10000);
        // Waited out: 100 ms after the change was owed, then 200, 400 and 400 ms between
        // the tries (a refused connection fails at once), never less.
        const QList<qint64> least{200, 400, 400, 400};
        for (int i = 0; i < least.size(); ++i)
            QVERIFY2(at[i + 1] - at[i] >= least[i] - 5, qPrintable(QStringLiteral("try %1 after %2 ms")
                                                                       .arg(i + 2)
                                                                       .arg(at[i + 1] - at[i])));
        QCOMPARE(accept->told->size(), 1);
        QVERIFY(server.listen(server.port()));
        QTRY_COMPARE_WITH_TIMEOUT(accept->told->size(), 2, 5000);
        QCOMPARE(accept->told->last().kind, Outcome::Done);
        const int tries = probed.size();
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
        QTest::qWait(1000);
        QCOMPARE(probed.size(), tries);
        QCOMPARE(server.count("refreshAdBook"), 1);
    }

    // A rename is told to every member by the server: one whose answer was lost is
    // looked for in the directory, never done again when it was made. Not made, it is
    // sent once more (the intent is still out); renamed by another admin meanwhile (the
    // directory brought that name before the finding went), the other admin's name
    // stays, on the server and on the device. Every screen hears of the change once.
    void aRenameIsFoundOutByReading_data()
    {
        QTest::addColumn<bool>("reached");   // the lost command was done
        QTest::addColumn<QString>("elsewhere"); // another admin's rename after it; none when empty
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");    // the group's name in the end, on both sides
        QTest::addColumn<int>("renames");     // done by the server for this client
        QTest::newRow("made") << true << QString() << int(Outcome::Done) << "星空社二" << 1;
        QTest::newRow("not made") << false << QString() << int(Outcome::Done) << "星空社二" << 1;
        QTest::newRow("made, then renamed elsewhere") << true << "天文社" << int(Outcome::Overtaken) << "天文社" << 1;
        QTest::newRow("not made, renamed elsewhere") << false << "天文社" << int(Outcome::Overtaken) << "天文社" << 0;
    }
    void aRenameIsFoundOutByReading()
    {
        QFETCH(bool, reached);
        QFETCH(QString, elsewhere);
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(int, renames);
        const auto group = serveGroup();
        auto done = std::make_shared<int>(0);
        server.setHandler("updateGrpName", [group, done](const CampusServerDouble::Request &r) {
            group->name = r.data.value("groupName").toString();
            ++group->version;
            ++*done;
            return Reply::success(QVariantMap{{"result", "1"}});
        });
        if (!reached)
            server.queueReply("updateGrpName", Reply::drop()); // read, lost, and never done
        QSignalSpy announced(&SettledChanges::instance(), &SettledChanges::groupChanged);
        const auto rename = startLost(GroupRoads::rename("g1", QStringLiteral("星空社二")));
        if (!elsewhere.isEmpty()) {
            // Another admin renames it, and a pushed refresh brings that name first.
            group->name = elsewhere;
            ++group->version;
            hub->getContactFromService();
        }
        // Read again until a read comes two timeouts after the rename went.
        hub->owedFindings()->setDelays(20, 40);
        ScreenFixture::settle(server);
        QTRY_COMPARE_WITH_TIMEOUT(rename->told->size(), 2, 10000);
        QCOMPARE(int(rename->told->last().kind), kind);
        QTRY_COMPARE(hub->owedFindings()->owedCount(), 0);
        ScreenFixture::settle(server);
        QCOMPARE(group->name, name);
        QCOMPARE(ContactDao::liveGroup("g1")->mNAME().value_or(QString()), name);
        QCOMPARE(*done, renames);
        QCOMPARE(server.count("updateGrpName"), reached ? 1 : 1 + renames);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
    }

    // One set of a value out at a time: a newer set asked while the older's finding is
    // out (its read) waits for it to end, so the server takes them in the order asked.
    void aNewerSetWaitsForTheOlderTry()
    {
        const auto group = serveGroup();
        server.setHandler("updateUsrGrpNotifyStatus", [group](const CampusServerDouble::Request &r) {
            group->muted = r.data.value("isNotify").toString() == "0";
            ++group->version;
            return Reply::success(QVariantMap{{"result", "1"}});
        });
        const auto mute = startLost(GroupRoads::setMuted(*ContactDao::liveGroup("g1"), true));
        server.holdReplies("refreshAdBook");
        ScreenFixture::settle(server); // the finding's read goes, and is held
        QTRY_COMPARE(server.heldCount(), 1);
        const Started unmute(GroupRoads::setMuted(*ContactDao::liveGroup("g1"), false));
        ScreenFixture::settle(server);
        QCOMPARE(server.count("updateUsrGrpNotifyStatus"), 1);
        server.releaseHeldReplies();
        QTRY_COMPARE(unmute.kinds(), QList<Outcome::Kind>{Outcome::Done});
        QCOMPARE(mute->told->last().kind, Outcome::Done);
        QStringList asked;
        for (const CampusServerDouble::Request &r : server.requests("updateUsrGrpNotifyStatus"))
            asked.append(r.data.value("isNotify").toString());
        QCOMPARE(asked, (QStringList{"0", "1"}));
        QVERIFY(!group->muted);
        QCOMPARE(ContactDao::liveGroup("g1")->mIS_ACTIVATED().value_or(QString()), QStringLiteral("1"));
    }

    // A set not found out in ten minutes from its first owing, the time the machine slept
    // included, is not asked for again when the server answers at last: what was set
    // since stands. Owed a second time (its command sent once more, and lost again), its
    // ten minutes still count from the first.
    void aSetOwedTooLongEndsUnsent()
    {
        qint64 steady = 1000000;
        Clock::setSteadyProvider([&steady] { return steady; });
        const auto profile = serveProfile();
        profile->fields.insert("userName", QStringLiteral("林晓"));
        profile->never = true;
        UserSettings::setUserName(QStringLiteral("林晓"));
        const Started set(ProfileRoads::saveName(QStringLiteral("林小")));
        QTRY_COMPARE(set.kinds(), QList<Outcome::Kind>{Outcome::Unanswered});
        QCOMPARE(hub->owedFindings()->owedCount(), 1);
        // A read two timeouts later tells that it is not there: it goes once more, and is
        // lost again.
        steady += 2 * kTimeoutMs;
        ScreenFixture::settle(server);
        QTRY_COMPARE(server.count("updateUserInfo"), 2);
        QTRY_COMPARE(hub->owedFindings()->owedCount(), 1);
        const int reads = server.count("queryUserInfo");
        steady = 1000000 + OwedFindings::kLifetimeMs + kTimeoutMs;
        ScreenFixture::settle(server);
        ScreenFixture::settle(server);
        QCOMPARE(server.count("queryUserInfo"), reads);
        QCOMPARE(server.count("updateUserInfo"), 2);
        QCOMPARE(set.told->size(), 1);
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
        QCOMPARE(UserSettings::userName(), QStringLiteral("林晓"));
        QVERIFY(!ProfileRoads::saveName(QStringLiteral("林小")).isOut());
    }

    // A finding whose read is out when its time runs out waits for that read, and takes
    // what it tells.
    void aReadOutAtTheEndIsHeard()
    {
        qint64 steady = 1000000;
        Clock::setSteadyProvider([&steady] { return steady; });
        const auto profile = serveProfile();
        profile->fields.insert("userName", QStringLiteral("林晓"));
        UserSettings::setUserName(QStringLiteral("林晓"));
        const auto set = startLost(ProfileRoads::saveName(QStringLiteral("林小")));
        server.holdReplies("queryUserInfo");
        ScreenFixture::settle(server); // the read goes, and is held
        QTRY_COMPARE(server.heldCount(), 1);
        steady += OwedFindings::kLifetimeMs + 1000;
        ScreenFixture::settle(server);
        QCOMPARE(set->told->size(), 1);
        server.releaseHeldReplies();
        QTRY_COMPARE(set->kinds(), (QList<Outcome::Kind>{Outcome::Unanswered, Outcome::Done}));
        QCOMPARE(UserSettings::userName(), QStringLiteral("林小"));
        QCOMPARE(server.count("updateUserInfo"), 1);
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
    }

    // Only a refresh the server answered decides: a refused one keeps the finding owed,
    // the change neither failed nor sent again, until one that answers tells it.
    void aRefusedRefreshDecidesNothing()
    {
        const auto accept = startLost(*FriendRoads::accept(friendRequest("u5")));
        server.queueReply("refreshAdBook", Reply::failure(9, "系统忙"));
        ScreenFixture::settle(server);
        QTRY_COMPARE(server.count("refreshAdBook"), 1);
        ScreenFixture::settle(server);
        QCOMPARE(accept->told->size(), 1);
        QCOMPARE(hub->owedFindings()->owedCount(), 1);
        // Asked again: nothing is sent but the finding, which now tells.
        const Started again(*FriendRoads::accept(friendRequest("u5")));
        QTRY_COMPARE(again.kinds(), QList<Outcome::Kind>{Outcome::Done});
        QCOMPARE(accept->kinds(), (QList<Outcome::Kind>{Outcome::Unanswered, Outcome::Done}));
        QCOMPARE(server.count("addFriend"), 1);
        QCOMPARE(server.count("refreshAdBook"), 2);
    }

    // A change of friends or groups whose refresh the server keeps refusing is found out
    // for ten minutes from its first owing, and no longer: then its outcome stays not
    // known (the user heard so once), nothing more is asked for it, and its intent is
    // free, so that the user's next tap is the one send.
    void aRefusedDirectoryFindingEndsInTenMinutes()
    {
        qint64 steady = 1000000;
        Clock::setSteadyProvider([&steady] { return steady; });
        hub->owedFindings()->setDelays(20, 40);
        server.queueReply("addFriend", Reply::drop()); // read, lost, and never done
        server.setReply("refreshAdBook", Reply::failure(9, "系统忙"));
        QSignalSpy probed(hub->owedFindings(), &OwedFindings::probed);
        const Started accept(*FriendRoads::accept(friendRequest("u5")));
        QTRY_COMPARE(accept.kinds(), QList<Outcome::Kind>{Outcome::Unanswered});
        QTRY_VERIFY(server.count("refreshAdBook") >= 3);
        QCOMPARE(hub->owedFindings()->owedCount(), 1);
        QVERIFY(FriendRoads::accept(friendRequest("u5"))->isOut());
        steady += OwedFindings::kLifetimeMs - 1000;
        ScreenFixture::settle(server);
        QVERIFY(FriendRoads::accept(friendRequest("u5"))->isOut());
        // Ten minutes from its first owing.
        steady += 1000;
        QTRY_COMPARE(hub->owedFindings()->owedCount(), 0);
        QVERIFY(!FriendRoads::accept(friendRequest("u5"))->isOut());
        const int refreshes = server.count("refreshAdBook");
        const int tries = probed.size();
        ScreenFixture::settle(server);
        QTest::qWait(200);
        QCOMPARE(server.count("refreshAdBook"), refreshes);
        QCOMPARE(probed.size(), tries);
        QCOMPARE(accept.kinds(), QList<Outcome::Kind>{Outcome::Unanswered});
        QCOMPARE(server.count("addFriend"), 1);
        // The next tap sends, and its answer is heard.
        server.setReply("refreshAdBook", delta({row("Friend_u5", "u5", "高雪", "Friend")}));
        const Started again(*FriendRoads::accept(friendRequest("u5")));
        QCOMPARE(*again.followed, 0);
        QTRY_COMPARE(again.kinds(), QList<Outcome::Kind>{Outcome::Done});
        QCOMPARE(server.count("addFriend"), 2);
        QVERIFY(ContactDao::friendRow("u5"));
        QCOMPARE(accept.kinds(), QList<Outcome::Kind>{Outcome::Unanswered});
    }

    // A finding of a new sign-in never shares the request of an older one still out: it
    // is found out by a refresh of its own.
    void findingsKeepToTheirSignIn()
    {
        const auto first = startLost(*FriendRoads::accept(friendRequest("u5")));
        server.holdReplies("refreshAdBook");
        ScreenFixture::settle(server);
        QTRY_COMPARE(server.heldCount(), 1);
        ScreenFixture::signIn(me()); // the same user signs in again
        const auto second = startLost(*FriendRoads::accept(friendRequest("u6")));
        server.releaseHeldReplies();
        ScreenFixture::settle(server);
        QTRY_COMPARE(second->told->size(), 2);
        QCOMPARE(second->told->last().kind, Outcome::Done);
        QCOMPARE(first->told->size(), 1); // its sign-in has ended
        QCOMPARE(server.count("addFriend"), 2);
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
    }

    // A message is called not delivered only when its history says so for sure: a
    // refused history, one whose newest page does not reach back to the message, and one
    // read while the server may still be taking the send each leave it not known, and
    // it is found delivered once the server has it.
    void aMessageIsFailedOnlyForSure_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a refused history") << "refused";
        QTest::newRow("older than the newest page") << "paged";
        QTest::newRow("a send committed late") << "late";
    }
    void aMessageIsFailedOnlyForSure()
    {
        QFETCH(QString, how);
        hub->owedFindings()->setDelays(100, 200);
        auto history = std::make_shared<QList<QVariantMap>>();
        const auto keep = [history](const QVariantMap &content, const QString &id, const QString &time) {
            QVariantMap stored = content;
            stored.insert("sendTime", time);
            history->append(QVariantMap{{"id", id}, {"update_time", time}, {"content", stored}});
        };
        server.setHandler("sendMessage", [this, how, keep](const CampusServerDouble::Request &r) {
            const QVariantMap content = r.data;
            const QString id = r.data.value("waitSendId").toString();
            if (how == "late") {
                // Taken a while after the send: its answer is lost, and the message is
                // in the history only then.
                QTimer::singleShot(450, this, [keep, content, id] { keep(content, id, "20261217100000000"); });
                return Reply::drop();
            }
            keep(content, id, "20261217100000000");
            if (how == "paged") {
                // Many more came after it in the chat.
                for (int i = 0; i < 25; ++i)
                    keep(QVariantMap{{"senderId", "u5"}, {"receiverId", me()}, {"text", "嗯"}},
                         QStringLiteral("m%1").arg(i),
                         QStringLiteral("202612171001") + QStringLiteral("%1").arg(i, 2, 10, QChar('0')) + "000");
            }
            return Reply::drop();
        });
        // The newest twenty records before the time stamp, oldest first.
        server.setHandler("queryHisMessage", [history](const CampusServerDouble::Request &r) {
            const QString before = r.data.value("timestamp").toString();
            QVariantList page;
            for (qsizetype i = history->size() - 1; i >= 0 && page.size() < 20; --i) {
                if (before.isEmpty() || history->at(i).value("update_time").toString() < before)
                    page.prepend(history->at(i));
            }
            return Reply::success(QVariantMap{{"msg", page}});
        });
        if (how == "refused")
            server.queueReply("queryHisMessage", Reply::failure(5, "系统忙"));
        const std::optional<QString> id = ChatRoads::send({"p2p", "u5"}, "text", QStringLiteral("到了吗"), {});
        QVERIFY(id);
        const SettledStates settled(*id);
        const auto state = [&id] { return ChatRoads::stateOf(*MessageDao::queryMsgByID(*id)); };
        QTRY_COMPARE(state(), QStringLiteral("unknown"));
        ScreenFixture::settle(server); // the history goes
        QTRY_VERIFY(server.count("queryHisMessage") >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("true"), 10000);
        QVERIFY2(settled.states == QStringList{"true"}, qPrintable(settled.states.join(" ")));
        QCOMPARE(MessageDao::queryMsgByID(*id)->update_time(),
                 StringPlugins::dateFromString(QStringLiteral("20261217100000000")));
        QCOMPARE(server.count("sendMessage"), 1);
        if (how == "paged")
            QVERIFY(server.count("queryHisMessage") >= 2);
    }

    // A walk back through the history that stops short tells nothing yet. Past the pages
    // one try reads (a busy chat, 5,010 records after the message), the next try goes on
    // from where the last stopped, and the message is found delivered, never failed on
    // the way. A history that goes no further back (the same page given again) can tell
    // nothing: the message stays not known, for the user to decide, and nothing more is
    // asked for it.
    void aWalkThatStopsShortTellsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("past a try's pages") << "deep";
        QTest::newRow("a page given again") << "stuck";
    }
    void aWalkThatStopsShortTellsNothing()
    {
        QFETCH(QString, how);
        hub->owedFindings()->setDelays(20, 40);
        // The chat's history on the server, oldest first.
        auto history = std::make_shared<QVariantList>();
        const QDateTime base(QDate(2026, 12, 17), QTime(10, 0));
        const auto stamp = [base](int i) { return base.addSecs(i).toString("yyyyMMddhhmmsszzz"); };
        server.setHandler("sendMessage", [history, stamp, how, this](const CampusServerDouble::Request &r) {
            QVariantMap content = r.data;
            content.insert("sendTime", stamp(0));
            if (how == "deep")
                history->append(QVariantMap{{"id", r.data.value("waitSendId")}, {"update_time", stamp(0)}, {"content", content}});
            for (int i = 1; i <= 5010; ++i)
                history->append(QVariantMap{{"id", QStringLiteral("m%1").arg(i)}, {"update_time", stamp(i)},
                                            {"content", QVariantMap{{"senderId", "u5"}, {"receiverId", me()}, {"text", "嗯"}}}});
            return Reply::drop();
        });
        // The newest twenty records before the time stamp; with "stuck", the newest page
        // whatever is asked.
        server.setHandler("queryHisMessage", [history, how](const CampusServerDouble::Request &r) {
            const QString before = how == "stuck" ? QString() : r.data.value("timestamp").toString();
            return Reply::success(QVariantMap{{"msg", historyPage(*history, before)}});
        });
        const std::optional<QString> id = ChatRoads::send({"p2p", "u5"}, "text", QStringLiteral("到了吗"), {});
        QVERIFY(id);
        const SettledStates settled(*id);
        const auto state = [&id] { return ChatRoads::stateOf(*MessageDao::queryMsgByID(*id)); };
        QTRY_COMPARE(state(), QStringLiteral("unknown"));
        if (how == "deep") {
            QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("true"), 30000);
            QCOMPARE(settled.states, QStringList{"true"});
            QVERIFY(server.count("queryHisMessage") > 250);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(hub->owedFindings()->owedCount(), 0, 10000);
            const int asked = server.count("queryHisMessage");
            ScreenFixture::settle(server);
            QCOMPARE(server.count("queryHisMessage"), asked);
            QCOMPARE(state(), QStringLiteral("unknown"));
            QVERIFY(settled.states.isEmpty());
            QVERIFY(!ChatRoads::isInFlight(*id));
        }
        QCOMPARE(server.count("sendMessage"), 1);
    }

    // A walk back through the history reads every record once. The next page is asked so
    // that it holds the records of the time the page before ended at (those read already
    // passed over), whether the server's pages hold the records of the time asked or only
    // older ones: a delivered message that shares its time with records at a page's edge
    // is found delivered. A page that brings nothing new (more records of one time than a
    // page holds) can tell nothing: the message stays not known, and nothing more is asked.
    void aWalkReadsEveryRecordOnce_data()
    {
        QTest::addColumn<int>("sameTime");  // records of the message's time, itself the first
        QTest::addColumn<int>("newer");     // records after them
        QTest::addColumn<bool>("included"); // a page holds the records of the time asked
        QTest::addColumn<QString>("state");
        QTest::newRow("at a page's edge") << 5 << 18 << false << "true";
        QTest::newRow("at a page's edge, the time asked included") << 5 << 18 << true << "true";
        QTest::newRow("more of one time than a page holds") << 24 << 0 << false << "unknown";
        QTest::newRow("more of one time than a page holds, the time asked included") << 24 << 0 << true << "unknown";
    }
    void aWalkReadsEveryRecordOnce()
    {
        QFETCH(int, sameTime);
        QFETCH(int, newer);
        QFETCH(bool, included);
        QFETCH(QString, state);
        hub->owedFindings()->setDelays(20, 40);
        // The chat's history on the server, in its order (oldest first).
        auto history = std::make_shared<QVariantList>();
        const QDateTime base(QDate(2026, 12, 17), QTime(10, 0));
        const auto stamp = [base](int i) { return base.addSecs(i).toString("yyyyMMddhhmmsszzz"); };
        const auto other = [](const QString &id, const QString &time) {
            return QVariantMap{{"id", id}, {"update_time", time},
                               {"content", QVariantMap{{"senderId", "u5"}, {"receiverId", me()}, {"text", "嗯"}}}};
        };
        server.setHandler("sendMessage", [=](const CampusServerDouble::Request &r) {
            for (int i = 0; i < 3; ++i)
                history->append(other(QStringLiteral("old%1").arg(i), stamp(i)));
            QVariantMap content = r.data;
            content.insert("sendTime", stamp(10));
            history->append(
                QVariantMap{{"id", r.data.value("waitSendId")}, {"update_time", stamp(10)}, {"content", content}});
            for (int i = 1; i < sameTime; ++i)
                history->append(other(QStringLiteral("same%1").arg(i), stamp(10)));
            for (int i = 0; i < newer; ++i)
                history->append(other(QStringLiteral("new%1").arg(i), stamp(20 + i)));
            return Reply::drop();
        });
        // The newest twenty records before the time stamp (or at it too).
        server.setHandler("queryHisMessage", [history, included](const CampusServerDouble::Request &r) {
            const QString stamp = r.data.value("timestamp").toString();
            return Reply::success(QVariantMap{{"msg", historyPage(*history, stamp, included)}});
        });
        const std::optional<QString> id = ChatRoads::send({"p2p", "u5"}, "text", QStringLiteral("到了吗"), {});
        QVERIFY(id);
        const SettledStates settled(*id);
        const auto stateNow = [&id] { return ChatRoads::stateOf(*MessageDao::queryMsgByID(*id)); };
        QTRY_COMPARE(stateNow(), QStringLiteral("unknown"));
        QTRY_COMPARE_WITH_TIMEOUT(hub->owedFindings()->owedCount(), 0, 10000);
        const int asked = server.count("queryHisMessage");
        ScreenFixture::settle(server);
        ScreenFixture::settle(server);
        QCOMPARE(server.count("queryHisMessage"), asked);
        QCOMPARE(stateNow(), state);
        QCOMPARE(settled.states, state == "true" ? QStringList{"true"} : QStringList{});
        QVERIFY(!ChatRoads::isInFlight(*id));
        QCOMPARE(server.count("sendMessage"), 1);
        // No page asked twice.
        QStringList stamps;
        for (const CampusServerDouble::Request &r : server.requests("queryHisMessage"))
            stamps.append(r.data.value("timestamp").toString());
        QCOMPARE(stamps.removeDuplicates(), 0);
    }

    // A message sent just before the application ended or its user signed out (its row
    // still "wait", its answer reaching another sign-in) is found out in the next
    // sign-in like one not known: delivered when the history has it, failed only from a
    // history read two transfer timeouts after it was looked for; never sent twice.
    void aMessageLeftWaitingIsFoundOut_data()
    {
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("longAgo"); // sent ten minutes before it is looked for
        QTest::newRow("delivered") << true << false;
        QTest::newRow("not delivered") << false << false;
        QTest::newRow("delivered, sent long ago") << true << true;
        QTest::newRow("not delivered, sent long ago") << false << true;
    }
    void aMessageLeftWaitingIsFoundOut()
    {
        QFETCH(bool, delivered);
        QFETCH(bool, longAgo);
        // The device's clock at the send; the time that passed between is counted from it.
        const QDateTime sentAt = QDateTime::currentDateTime().addSecs(longAgo ? -600 : 0);
        Clock::setNowProvider([sentAt] { return sentAt; });
        auto history = std::make_shared<QVariantList>();
        server.setHandler("sendMessage", [history, delivered](const CampusServerDouble::Request &r) {
            if (delivered)
                history->append(QVariantMap{{"id", r.data.value("waitSendId")}, {"update_time", "20261217100000000"},
                                            {"content", r.data}});
            return Reply::success(QVariantMap{{"result", "true"}, {"sendTime", "20261217100000000"}});
        });
        server.setHandler("queryHisMessage", [history](const CampusServerDouble::Request &) {
            return Reply::success(QVariantMap{{"msg", *history}});
        });
        server.holdReplies("sendMessage");
        const std::optional<QString> id = ChatRoads::send({"p2p", "u5"}, "text", QStringLiteral("到了吗"), {});
        QVERIFY(id);
        QTRY_COMPARE(server.heldCount(), 1);
        Clock::reset();
        const auto state = [&id] { return ChatRoads::stateOf(*MessageDao::queryMsgByID(*id)); };
        // The sign-in ends while it is out: its answer reaches nobody.
        ScreenFixture::signIn(me());
        server.releaseHeldReplies();
        ScreenFixture::settle(server);
        QCOMPARE(state(), QStringLiteral("wait"));
        const SettledStates settled(*id);
        hub->owedFindings()->setDelays(50, 100);
        // The sign-in's first check-in, which the server answers as holding.
        server.setReply("checkIn", Reply::success(QVariantMap{{"result", "1"}}));
        hub->reload();
        ScreenFixture::settle(server);
        QTRY_COMPARE_WITH_TIMEOUT(state(), delivered ? QStringLiteral("true") : QStringLiteral("false"), 10000);
        QCOMPARE(settled.states, QStringList{delivered ? "true" : "false"});
        QCOMPARE(server.count("sendMessage"), 1);
        // Sent long before, it is decided by the first walk, which can only find it
        // delivered when it is sent just now.
        if (longAgo || delivered)
            QCOMPARE(server.count("queryHisMessage"), 1);
    }

    // A message whose send is not known, of a sign-in that has ended, is found out in the
    // next one: what the old sign-in waited for is forgotten, and the next sign-in owes
    // what the store holds as not known, found out when the server answers.
    void aMessageNotKnownIsFoundOutInTheNextSignIn()
    {
        auto history = std::make_shared<QVariantList>();
        server.setHandler("sendMessage", [history](const CampusServerDouble::Request &r) {
            history->append(QVariantMap{{"id", r.data.value("waitSendId")}, {"update_time", "20261217100000000"},
                                        {"content", r.data}});
            return Reply::drop();
        });
        server.setHandler("queryHisMessage", [history](const CampusServerDouble::Request &) {
            return Reply::success(QVariantMap{{"msg", *history}});
        });
        // Sent, and its answer lost; nothing else is answered in this sign-in.
        const std::optional<QString> id = ChatRoads::send({"p2p", "u5"}, "text", QStringLiteral("到了吗"), {});
        QVERIFY(id);
        const auto state = [&id] { return ChatRoads::stateOf(*MessageDao::queryMsgByID(*id)); };
        QTRY_COMPARE(state(), QStringLiteral("unknown"));
        ScreenFixture::signIn(me());
        // The sign-in's first check-in, which the server answers as holding.
        server.setReply("checkIn", Reply::success(QVariantMap{{"result", "1"}}));
        hub->reload();
        ScreenFixture::settle(server);
        QTRY_COMPARE(state(), QStringLiteral("true"));
        QCOMPARE(server.count("queryHisMessage"), 1);
    }
};

QTEST_MAIN(TestFindingOut)
#include "tst_findingout.moc"
