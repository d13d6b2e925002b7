// One intent, one command, against the campus-server double: a road that names its
// intent starts nothing while a road of the same intent is out, its directory refresh
// included, whatever screen asks, and follows the road out instead, hearing its outcome
// when it asked the same from another screen; members and labels picked in another order
// are the same intent; the intent is free again however the road ended;
// other intents, other sign-ins and reads go their own way; and of two head images the
// latest picked wins, the server taking the commands in the order they were made.

#include "data/DataEngine.h"
#include "data/roads/GroupRoads.h"
#include "data/store/Contact.h"
#include "data/store/ContactDao.h"
#include "data/roads/ProfileRoads.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QTemporaryFile>
#include <QtTest>

#include <functional>

using Reply = CampusServerDouble::Reply;
using RoadMaker = std::function<CommandRoad()>;
Q_DECLARE_METATYPE(CampusServerDouble::Reply)
Q_DECLARE_METATYPE(RoadMaker)

namespace {
const QString kRename = QStringLiteral("updateGrpName");
const QString kRefresh = QStringLiteral("refreshAdBook");

CommandRoad renameTo(const QString &name)
{
    return GroupRoads::rename(QStringLiteral("g1"), name);
}

// A road started with a completion that counts its calls.
struct Started
{
    std::shared_ptr<int> told = std::make_shared<int>(0);
    std::shared_ptr<std::optional<CommandRoad::Outcome>> outcome =
        std::make_shared<std::optional<CommandRoad::Outcome>>();

    explicit Started(CommandRoad road)
    {
        road.start(nullptr, [told = told, outcome = outcome](const CommandRoad::Outcome &o) {
            ++*told;
            *outcome = o;
        });
    }
};

// Started as a screen starts it: with a requester, and counting what it is told of the
// road it may follow.
struct Followed
{
    std::shared_ptr<int> followingCount = std::make_shared<int>(0);
    std::shared_ptr<int> settledCount = std::make_shared<int>(0);
    Started started;

    explicit Followed(CommandRoad &road)
        : started(std::move(road.whenFollowing([n = followingCount] { ++*n; }).whenSettled([n = settledCount] {
            ++*n;
        })))
    {
    }
    explicit Followed(CommandRoad &&road) : Followed(road) {}
    int following() const { return *followingCount; }
    int settled() const { return *settledCount; }
    int told() const { return *started.told; }
    CommandRoad::Outcome outcome() const { return started.outcome->value(); }
};
} // namespace

class TestRoadIntents : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;

private slots:
    void initTestCase() { QVERIFY(ScreenFixture::serveHub(server)); }

    void init()
    {
        ScreenFixture::freshStart(server);
        server.setReply(kRename, Reply::success());
        server.setReply(kRefresh, Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "2"}}}}));
    }

    void cleanup()
    {
        server.setUploadHandler({});
        server.releaseHeldReplies();
        ScreenFixture::settle(server);
    }

    void sameIntentWhileOut_data()
    {
        QTest::addColumn<QString>("held");  // what is out when the second start comes
        QTest::addColumn<Reply>("answer");  // the command's answer
        QTest::addColumn<int>("kind");      // the first road's outcome
        QTest::newRow("the command") << kRename << Reply::success() << int(CommandRoad::Outcome::Done);
        QTest::newRow("the refresh after it") << kRefresh << Reply::success() << int(CommandRoad::Outcome::Done);
        QTest::newRow("a refused command") << kRename << Reply::failure(3, "不是群主")
                                           << int(CommandRoad::Outcome::Refused);
        // A command that went without an answer stays out until its outcome is found
        // out: tst_findingout.
    }

    // The second start, and a third from "another screen", send nothing and are told
    // nothing; once the first has settled, however it ended, the intent is free.
    void sameIntentWhileOut()
    {
        QFETCH(QString, held);
        QFETCH(Reply, answer);
        QFETCH(int, kind);
        server.setReply(kRename, answer);
        server.holdReplies(held);
        const Started first(renameTo(QStringLiteral("新名")));
        QTRY_COMPARE(server.heldCount(), 1);
        QVERIFY(renameTo(QStringLiteral("新名")).isOut());
        const Started second(renameTo(QStringLiteral("新名")));
        const Started third(renameTo(QStringLiteral("新名")));
        ScreenFixture::settle(server);
        QCOMPARE(server.count(kRename), 1);

        server.releaseHeldReplies();
        QTRY_COMPARE(*first.told, 1);
        QCOMPARE(int(first.outcome->value().kind), kind);
        ScreenFixture::settle(server);
        QCOMPARE(*second.told + *third.told, 0);
        QCOMPARE(server.count(kRename), 1);
        QVERIFY(!renameTo(QStringLiteral("新名")).isOut());

        const Started again(renameTo(QStringLiteral("新名")));
        QTRY_COMPARE(*again.told, 1);
        QCOMPARE(server.count(kRename), 2);
    }

    void aStartWhileOutFollowsTheRoadOut_data()
    {
        QTest::addColumn<QString>("held"); // what is out when the other starts come
        QTest::newRow("the command") << kRename;
        QTest::newRow("the refresh after it") << kRefresh;
    }

    // A start of an intent that is out sends nothing and follows the road out: told at
    // once that it follows, and when that road has settled; told its outcome when it asked
    // the same from another requester, once per requester (the one that asked first
    // included); a start of the same intent that asked otherwise, or of no requester,
    // hears of no outcome.
    void aStartWhileOutFollowsTheRoadOut()
    {
        QFETCH(QString, held);
        server.holdReplies(held);
        QObject first;
        QObject second;
        QObject third;
        Followed asker(renameTo(QStringLiteral("新名")).requestedBy(&first));
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(asker.following(), 0);
        Followed sameScreen(renameTo(QStringLiteral("新名")).requestedBy(&first));
        Followed opened(renameTo(QStringLiteral("新名")).requestedBy(&second));
        Followed openedTwice(renameTo(QStringLiteral("新名")).requestedBy(&second));
        Followed nobody(renameTo(QStringLiteral("新名")));
        for (const Followed *f : {&sameScreen, &opened, &openedTwice, &nobody}) {
            QCOMPARE(f->following(), 1);
            QCOMPARE(f->settled(), 0);
        }
        ScreenFixture::settle(server);
        QCOMPARE(server.count(kRename), 1);

        server.releaseHeldReplies();
        QTRY_COMPARE(asker.told(), 1);
        for (const Followed *f : {&sameScreen, &opened, &openedTwice, &nobody})
            QCOMPARE(f->settled(), 1);
        QCOMPARE(opened.told(), 1);
        QCOMPARE(int(opened.outcome().kind), int(CommandRoad::Outcome::Done));
        QCOMPARE(sameScreen.told() + openedTwice.told() + nobody.told(), 0);
        QCOMPARE(server.count(kRename), 1);

        // One sign-in at a time, whoever is typed: another name follows, untold.
        server.setReply(QStringLiteral("loginCheck"), Reply::failure(1, "密码错误"));
        server.holdReplies(QStringLiteral("loginCheck"));
        ScreenFixture::signIn(QString());
        Followed signIn(ProfileRoads::signIn({{"USER_NAME", "2021010001"}}).requestedBy(&first));
        QTRY_COMPARE(server.heldCount(), 1);
        Followed otherSignIn(ProfileRoads::signIn({{"USER_NAME", "2021010002"}}).requestedBy(&third));
        QCOMPARE(otherSignIn.following(), 1);
        server.releaseHeldReplies();
        QTRY_COMPARE(otherSignIn.settled(), 1);
        QTRY_COMPARE(signIn.told(), 1);
        QCOMPARE(otherSignIn.told(), 0);
        QCOMPARE(server.count(QStringLiteral("loginCheck")), 1);
        server.clearReply(QStringLiteral("loginCheck"));
    }

    // Members and labels are sets: picked in another order, the same change is one intent,
    // and the same ask.
    void setsInAnotherOrderAreOneIntent()
    {
        const QString me = DataEngine::getInstance()->userId();
        const auto founding = [me](const QString &members) {
            return GroupRoads::found({{"groupType", "1"}, {"userIds", members + me + ","}, {"groupName", "项目组"},
                                      {"groupTags", "802,801,"}, {"toMountGroupId", ""}});
        };
        server.holdReplies(QStringLiteral("createGrp"));
        QObject first;
        QObject second;
        Followed founded(founding(QStringLiteral("p_zhang,p_li,")).requestedBy(&first));
        QTRY_COMPARE(server.heldCount(), 1);
        QVERIFY(founding(QStringLiteral("p_li,p_zhang,")).isOut());
        QVERIFY(!founding(QStringLiteral("p_li,p_wang,")).isOut());
        Followed again(founding(QStringLiteral("p_li,p_zhang,")).requestedBy(&second));
        QCOMPARE(again.following(), 1);
        QVERIFY(!GroupRoads::setTags(QStringLiteral("g1"), QStringLiteral("801,802,"), QString()).isOut());
        server.releaseHeldReplies();
        QTRY_COMPARE(again.told(), 1);
        QCOMPARE(server.count(QStringLiteral("createGrp")), 1);
        QCOMPARE(server.requests(QStringLiteral("createGrp")).first().data.value("userIds").toString(),
                 QStringLiteral("p_zhang,p_li,") + me + ",");

        server.holdReplies(QStringLiteral("modifyGroupTags"));
        const Started tags(GroupRoads::setTags(QStringLiteral("g1"), QStringLiteral("801,802,"), QString()));
        QTRY_COMPARE(server.heldCount(), 1);
        QVERIFY(GroupRoads::setTags(QStringLiteral("g1"), QStringLiteral("802,801,"), QString()).isOut());
        QVERIFY(!GroupRoads::setTags(QStringLiteral("g1"), QStringLiteral("802,"), QString()).isOut());
        server.releaseHeldReplies();
        QTRY_COMPARE(*tags.told, 1);
    }

    void otherIntentsGo_data()
    {
        QTest::addColumn<RoadMaker>("other");
        QTest::addColumn<bool>("signInChanges"); // between the two starts
        QTest::newRow("another group")
            << RoadMaker([] { return GroupRoads::rename(QStringLiteral("g2"), QStringLiteral("新名")); })
            << false;
        QTest::newRow("the same, in another sign-in")
            << RoadMaker([] { return renameTo(QStringLiteral("新名")); }) << true;
        // A read names no intent: each asker's read is sent and answered.
        QTest::newRow("a read")
            << RoadMaker([] { return CommandRoad(kRename, {{"groupId", "g1"}, {"groupName", "新名"}}); })
            << false;
    }

    void otherIntentsGo()
    {
        QFETCH(RoadMaker, other);
        QFETCH(bool, signInChanges);
        server.holdReplies(kRename);
        const Started first(renameTo(QStringLiteral("新名")));
        QTRY_COMPARE(server.heldCount(), 1);
        if (signInChanges)
            ScreenFixture::signIn(QStringLiteral("u2021010002"));
        QVERIFY(!other().isOut());
        const Started second(other());
        QTRY_COMPARE(server.heldCount(), 2);
        server.releaseHeldReplies();
        QTRY_COMPARE(*second.told, 1);
        // The first's answer comes back in another sign-in: it is dropped, untold.
        QTRY_COMPARE(*first.told, signInChanges ? 0 : 1);
    }

    // Another value of the same subject (the group renamed again while the first rename
    // is out) is a change of its own, but goes only once the first is answered: the
    // server takes them in the order asked, and the last asked stands.
    void anotherValueWaitsItsTurn()
    {
        server.holdReplies(kRename);
        const Started first(renameTo(QStringLiteral("新名")));
        QTRY_COMPARE(server.heldCount(), 1);
        QVERIFY(!renameTo(QStringLiteral("另一名")).isOut());
        const Started second(renameTo(QStringLiteral("另一名")));
        ScreenFixture::settle(server);
        QCOMPARE(server.count(kRename), 1);
        server.releaseHeldReplies();
        QTRY_COMPARE(*second.told, 1);
        QCOMPARE(*first.told, 1);
        QStringList names;
        for (const CampusServerDouble::Request &r : server.requests(kRename))
            names.append(r.data.value("groupName").toString());
        QCOMPARE(names, (QStringList{"新名", "另一名"}));
    }

    // One sign-in at a time, whatever is typed: its intent is the command alone, and it
    // belongs to no sign-in yet.
    void oneSignInAtATime()
    {
        server.holdReplies(QStringLiteral("loginCheck"));
        const Started first(ProfileRoads::signIn({{"USER_NAME", "2021010001"}, {"USER_PASSWORD", "xingyuan"}}));
        QTRY_COMPARE(server.heldCount(), 1);
        ScreenFixture::signIn(QString());
        QVERIFY(ProfileRoads::signIn({{"USER_NAME", "2021010002"}, {"USER_PASSWORD", "x"}}).isOut());
        const Started second(ProfileRoads::signIn({{"USER_NAME", "2021010002"}, {"USER_PASSWORD", "x"}}));
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("loginCheck")), 1);
        server.setReply(QStringLiteral("loginCheck"), Reply::failure(1, "密码错误"));
        server.releaseHeldReplies();
        QTRY_COMPARE(*first.told, 1);
        QVERIFY(!ProfileRoads::signIn({}).isOut());
        server.clearReply(QStringLiteral("loginCheck"));
    }

    // A switch turned again while its change is out: the changes go in turn, the last
    // turned is kept; turned back to what is out already, it sends nothing.
    void switchChangesGoInTurn()
    {
        const QString command = QStringLiteral("updateUsrGrpNotifyStatus");
        const QVariantMap row{{"PK_ID", "grp_g1"}, {"ID", "g1"}, {"NAME", "项目组"}, {"REF_ID", "usergrp"},
                              {"TYPE", "O"}, {"OPERATE", "U"}, {"IS_ACTIVATED", "1"}};
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(QVariantList{row}, false));
        Contact group;
        group.setMID(QStringLiteral("g1"));
        group.setMPK_ID(QStringLiteral("grp_g1"));
        server.setReply(command, Reply::success(QVariantMap{{"result", "1"}}));
        server.holdReplies(command);
        const Started mute(GroupRoads::setMuted(group, true));
        QTRY_COMPARE(server.heldCount(), 1);
        QVERIFY(GroupRoads::setMuted(group, true).isOut());
        const Started again(GroupRoads::setMuted(group, true));
        QVERIFY(!GroupRoads::setMuted(group, false).isOut());
        const Started unmute(GroupRoads::setMuted(group, false));
        ScreenFixture::settle(server);
        QCOMPARE(server.count(command), 1);

        QVERIFY(server.releaseFirstHeldReply());
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(server.count(command), 2);
        server.releaseHeldReplies();
        QTRY_COMPARE(*unmute.told, 1);
        QCOMPARE(*mute.told, 1);
        QCOMPARE(*again.told, 0);
        const QList<CampusServerDouble::Request> sent = server.requests(command);
        QCOMPARE(sent.at(0).data.value("isNotify").toString(), QStringLiteral("0"));
        QCOMPARE(sent.at(1).data.value("isNotify").toString(), QStringLiteral("1"));
        QCOMPARE(ContactDao::getContactById(QStringLiteral("g1"))->mIS_ACTIVATED(), std::optional<QString>("1"));
    }

    // A newer head image waits for an older command already out, so the server takes
    // them in order; a newer pick ends an older one still going up (the screen tests
    // show that one).
    void headImagesReachTheServerInOrder()
    {
        QTemporaryFile picture;
        QVERIFY(picture.open());
        picture.write("picture");
        picture.close();
        const auto uploads = std::make_shared<int>(0);
        server.setUploadHandler([uploads](const CampusServerDouble::Upload &) {
            return QStringLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/%1.png\"}").arg(++*uploads).toUtf8();
        });
        server.setReply(QStringLiteral("updateHeadImg"), Reply::success(QVariantMap{{"result", "1"}}));
        server.holdReplies(QStringLiteral("updateHeadImg"));
        const QVariantMap file{{"file", picture.fileName()}, {"filename", "head.png"}};
        const Started older(ProfileRoads::setHeadImage(picture.fileName(), file));
        QTRY_COMPARE(server.heldCount(), 1);
        const Started newer(ProfileRoads::setHeadImage(picture.fileName(), file));
        QTRY_COMPARE(*uploads, 2);
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("updateHeadImg")), 1);

        QVERIFY(server.releaseFirstHeldReply());
        QTRY_COMPARE(*older.told, 1);
        QTRY_COMPARE(server.heldCount(), 1);
        server.releaseHeldReplies();
        QTRY_COMPARE(*newer.told, 1);
        const QList<CampusServerDouble::Request> sent = server.requests(QStringLiteral("updateHeadImg"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).data.value("headImg").toString(), QStringLiteral("/HEAD_IMG/1.png"));
        QCOMPARE(sent.at(1).data.value("headImg").toString(), QStringLiteral("/HEAD_IMG/2.png"));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/HEAD_IMG/2.png"));
    }
};

QTEST_MAIN(TestRoadIntents)
#include "tst_roadintents.moc"
