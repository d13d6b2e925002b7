// A change whose command went and whose answer never came is found out by the
// application itself, against the campus-server double stopped past a short transfer
// timeout and then let go on (the command is done at that moment, its answer reaches
// nobody): the directory refresh for a change of friends or groups, the same set sent
// again for a value, the chat's history for a message. Until it is found out the intent
// is out: a second start follows it and makes the finding go at once. Where nothing else
// is answered the application asks by itself with a growing delay, and not at all once
// nothing is owed; a newer set of the same value ends an older one still to be found out.

#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/UserSettings.h"
#include "data/roads/ChatRoads.h"
#include "data/roads/FriendRoads.h"
#include "data/roads/GroupRoads.h"
#include "data/roads/ProfileRoads.h"
#include "data/store/ContactDao.h"
#include "data/store/Message.h"
#include "data/store/MessageDao.h"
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
    bool friendMade = false;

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
        friendMade = false;
        server.setHandler("addFriend", [this](const CampusServerDouble::Request &) {
            friendMade = true;
            return Reply::success(QVariantMap{{"result", "1"}});
        });
        server.setHandler("refreshAdBook", [this](const CampusServerDouble::Request &) {
            return delta(friendMade ? QVariantList{row("Friend_u5", "u5", "高雪", "Friend")} : QVariantList{});
        });
    }

    void cleanup()
    {
        if (server.paused())
            server.resume();
        hub->serverEngine()->setTransferTimeout(ServerEngine::kDefaultTransferTimeoutMs);
        for (const char *c : {"addFriend", "refreshAdBook", "updateUserInfo", "sendMessage", "queryHisMessage",
                              "createGrp"})
            server.clearReply(QLatin1String(c));
    }

    // A change of friends or groups: the directory refresh finds it out, the change
    // stays sent once, and the road ends as the server had answered: done when the
    // directory shows it, not made when it does not.
    void changeOfFriendsFoundInTheDirectory_data()
    {
        QTest::addColumn<bool>("reached"); // the command reached the server
        QTest::newRow("made") << true;
        QTest::newRow("not made") << false;
    }
    void changeOfFriendsFoundInTheDirectory()
    {
        QFETCH(bool, reached);
        if (!reached)
            server.setReply("addFriend", Reply::drop()); // read, lost, and never done
        hub->owedFindings()->setDelays(50, 400);
        const auto accept = startLost(*FriendRoads::accept(friendRequest("u5")));
        QVERIFY(FriendRoads::accept(friendRequest("u5"))->isOut());
        QTRY_COMPARE(accept->told->size(), 2);
        QCOMPARE(accept->told->last().kind, reached ? Outcome::Done : Outcome::Unreached);
        QCOMPARE(ContactDao::friendRow("u5").has_value(), reached);
        QCOMPARE(server.count("addFriend"), 1);
        QCOMPARE(server.count("refreshAdBook"), 1);
        QVERIFY(!FriendRoads::accept(friendRequest("u5"))->isOut());
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
    }

    // A group founded while the answer was lost is found as a group that was not there
    // before, with the name asked for.
    void groupFoundedFoundInTheDirectory()
    {
        const QVariantMap params{{"groupType", "1"}, {"userIds", "u5,u6"}, {"groupName", "星空社"},
                                 {"groupTags", ""}, {"toMountGroupId", ""}};
        // A group of the same name that was there already is not the one founded.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {row("g_old", "g_old", "星空社", "Group", {{"ORG_TYPE", "Group"}, {"TYPE", "O"}})}, false));
        server.setReply("refreshAdBook", delta({row("g_new", "g_new", "星空社", "Group",
                                                    {{"ORG_TYPE", "Group"}, {"TYPE", "O"}, {"CREATE_USER", me()}})}));
        const auto found = startLost(GroupRoads::found(params));
        ScreenFixture::settle(server); // any answer sets the finding off
        QTRY_COMPARE(found->told->size(), 2);
        QCOMPARE(found->told->last().kind, Outcome::Done);
        QVERIFY(ContactDao::liveGroup("g_new"));
        QCOMPARE(server.count("createGrp"), 1);
        QCOMPARE(server.count("refreshAdBook"), 1);
    }

    // A set of a value is sent again: the same set yields the same state whichever way
    // the first went, and its answer is the outcome.
    void aSetIsSentAgain_data()
    {
        QTest::addColumn<Reply>("again"); // the answer to the set sent again
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("stored");
        QTest::newRow("taken") << Reply::success() << int(Outcome::Done) << "出差";
        QTest::newRow("refused") << Reply::failure(3, "不行") << int(Outcome::Refused) << "在岗";
    }
    void aSetIsSentAgain()
    {
        QFETCH(Reply, again);
        QFETCH(int, kind);
        QFETCH(QString, stored);
        UserSettings::setWorkStatus(QStringLiteral("在岗"));
        const auto set = startLost(ProfileRoads::saveWorkStatus(QStringLiteral("出差"), false));
        QCOMPARE(UserSettings::workStatus(), QStringLiteral("在岗"));
        server.setReply("updateUserInfo", again);
        ScreenFixture::settle(server);
        QTRY_COMPARE(set->told->size(), 2);
        QCOMPARE(int(set->told->last().kind), kind);
        QCOMPARE(UserSettings::workStatus(), stored);
        const QList<CampusServerDouble::Request> sent = server.requests("updateUserInfo");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().data, sent.first().data);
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
        std::unique_ptr<Started> older;
        if (whileOut) {
            // The older's answer comes too late; the newer's at once.
            server.queueReply("updateUserInfo", Reply::success().delayed(3 * kTimeoutMs));
            older = std::make_unique<Started>(ProfileRoads::saveWorkStatus(QStringLiteral("出差"), false));
        } else {
            older = startLost(ProfileRoads::saveWorkStatus(QStringLiteral("出差"), false));
        }
        const Started newer(ProfileRoads::saveWorkStatus(QStringLiteral("请假"), false));
        QTRY_COMPARE(newer.kinds(), QList<Outcome::Kind>{Outcome::Done});
        QTRY_VERIFY(!older->told->isEmpty());
        QCOMPARE(older->told->first().kind, Outcome::Unanswered);
        QVERIFY(older->told->first().newerAsked || !whileOut);
        ScreenFixture::settle(server);
        QCOMPARE(hub->owedFindings()->owedCount(), 0);
        QCOMPARE(older->told->size(), 1);
        QStringList asked;
        for (const CampusServerDouble::Request &r : server.requests("updateUserInfo"))
            asked.append(r.data.value("workStatus").toString());
        QCOMPARE(asked, (QStringList{"出差", "请假"}));
        QCOMPARE(UserSettings::workStatus(), QStringLiteral("请假"));
    }

    // A chat message is looked for in the chat's history, where the server gives the
    // sender's own message under the id the sender made: found, the row turns sent with
    // the server's time; not found, it fails, for the user to send again.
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
        QVERIFY(ChatRoads::findOut(*MessageDao::queryMsgByID(*id)));
        QTRY_COMPARE(state(), reached ? QStringLiteral("true") : QStringLiteral("false"));
        QVERIFY(!ChatRoads::isInFlight(*id));
        if (reached)
            QCOMPARE(MessageDao::queryMsgByID(*id)->update_time(),
                     StringPlugins::dateFromString(QStringLiteral("20261217100000123")));
        QCOMPARE(server.count("sendMessage"), 1);
        QCOMPARE(server.count("queryHisMessage"), 1);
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
        connect(hub->owedFindings(), &OwedFindings::probed, this, [&at, &clock] { at.append(clock.elapsed()); });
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
};

QTEST_MAIN(TestFindingOut)
#include "tst_findingout.moc"
