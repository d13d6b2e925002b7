// What a failure says, against the campus-server double: a refusal of the server with a
// description says the screen's words and then the server's reason; a refusal without
// one, a success the road's test finds wanting, a reply that cannot be read and a
// transport failure say the screen's words alone; a change without an answer says that
// its outcome is not known. A set whose answer was lost and which the server refuses
// when it is sent again says the reason too.

#include "data/DataEngine.h"
#include "data/UserSettings.h"
#include "data/roads/CommandRoad.h"
#include "data/roads/ProfileRoads.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QtTest>

#include <memory>

using Reply = CampusServerDouble::Reply;
using Outcome = CommandRoad::Outcome;
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
const QString kCommand = QStringLiteral("createGrp");

// A road started with a completion that keeps every outcome it is told.
struct Started
{
    std::shared_ptr<QList<Outcome>> told = std::make_shared<QList<Outcome>>();

    explicit Started(CommandRoad road)
    {
        road.start(nullptr, [told = told](const Outcome &o) { told->append(o); });
    }
};
} // namespace

class TestFailureText : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;

private slots:
    void initTestCase() { QVERIFY(ScreenFixture::serveHub(server)); }
    void init() { ScreenFixture::freshStart(server); }
    void cleanup()
    {
        if (server.paused())
            server.resume();
        for (const QString &command : {kCommand, QStringLiteral("updateUserInfo"), QStringLiteral("queryUserInfo")})
            server.clearReply(command);
        ScreenFixture::settle(server);
    }

    void whatAFailureSays_data()
    {
        QTest::addColumn<QString>("words"); // the screen's own
        QTest::addColumn<bool>("change");   // a road that changes something, or a read
        QTest::addColumn<Reply>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const QString failed = QStringLiteral("创建失败！");
        QTest::newRow("refused with a description")
            << failed << true << Reply::failure(2, QStringLiteral("只能挂靠到您所在的群")) << int(Outcome::Refused)
            << "创建失败！只能挂靠到您所在的群";
        QTest::newRow("a read refused with a description")
            << failed << false << Reply::failure(2, QStringLiteral("只能挂靠到您所在的群")) << int(Outcome::Refused)
            << "创建失败！只能挂靠到您所在的群";
        QTest::newRow("refused without a description")
            << failed << true << Reply::failure(2, QString()) << int(Outcome::Refused) << "创建失败！";
        QTest::newRow("refused with a blank description")
            << failed << true << Reply::failure(2, QStringLiteral("  ")) << int(Outcome::Refused) << "创建失败！";
        QTest::newRow("words that end without a mark")
            << "获取群列表失败" << false << Reply::failure(2, QStringLiteral("忙")) << int(Outcome::Refused)
            << "获取群列表失败：忙";
        QTest::newRow("words that are the description")
            << "验证码已过期" << true << Reply::failure(2, QStringLiteral("验证码已过期")) << int(Outcome::Refused)
            << "验证码已过期";
        QTest::newRow("a description the words hold")
            << failed << true << Reply::failure(2, QStringLiteral("创建失败")) << int(Outcome::Refused) << "创建失败！";
        QTest::newRow("a success without a result")
            << failed << true << Reply::success(QVariantMap{{"ok", "1"}}, QStringLiteral("操作成功"))
            << int(Outcome::Refused) << "创建失败！";
        QTest::newRow("a reply that cannot be read")
            << failed << true << Reply::notBase64() << int(Outcome::Refused) << "创建失败！";
        QTest::newRow("an HTTP error") << failed << true << Reply::httpError(500) << int(Outcome::Unreached)
                                       << "创建失败！";
        QTest::newRow("a change without an answer")
            << failed << true << Reply::closed() << int(Outcome::Unanswered) << "网络超时，请稍后查看结果";
        QTest::newRow("a read without an answer") << failed << false << Reply::closed() << int(Outcome::Unreached)
                                                  << "创建失败！";
    }

    void whatAFailureSays()
    {
        QFETCH(QString, words);
        QFETCH(bool, change);
        QFETCH(Reply, answer);
        QFETCH(int, kind);
        QFETCH(QString, text);
        server.setReply(kCommand, answer);
        CommandRoad road(kCommand, {{QStringLiteral("groupName"), QStringLiteral("读书会")}});
        road.succeedsWhen(CommandRoad::hasResult);
        if (change)
            road.oneAtATime();
        const Started started(std::move(road));
        QTRY_COMPARE(started.told->size(), 1);
        const Outcome &outcome = started.told->first();
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(CommandRoad::failureText(words, outcome), text);
    }

    // A set whose answer was lost, found not made, goes once more: a refusal then says
    // why, as the first answer would have.
    void aSetRefusedWhenSentAgainSaysWhy()
    {
        const ScreenFixture::LostAnswers lost(300, 20, 40);
        UserSettings::setUserName(QStringLiteral("林晓"));
        server.setHandler("queryUserInfo", [](const CampusServerDouble::Request &r) {
            return Reply::success(
                QVariantMap{{"user", QVariantMap{{"userId", r.data.value("query_user_id")}, {"userName", "林晓"}}}});
        });
        server.queueReply("updateUserInfo", Reply::drop()); // read, lost, and never done
        server.queueReply("updateUserInfo", Reply::failure(3, QStringLiteral("名字不可用")));
        const Started set(ProfileRoads::saveName(QStringLiteral("林小")));
        QTRY_COMPARE(set.told->size(), 1);
        QCOMPARE(CommandRoad::failureText(QStringLiteral("修改失败！"), set.told->first()),
                 QStringLiteral("网络超时，请稍后查看结果"));
        QTRY_COMPARE_WITH_TIMEOUT(set.told->size(), 2, 10000);
        QCOMPARE(int(set.told->last().kind), int(Outcome::Refused));
        QCOMPARE(CommandRoad::failureText(QStringLiteral("修改失败！"), set.told->last()),
                 QStringLiteral("修改失败！名字不可用"));
        QCOMPARE(UserSettings::userName(), QStringLiteral("林晓"));
        QCOMPARE(server.count("updateUserInfo"), 2);
    }
};

QTEST_MAIN(TestFailureText)
#include "tst_failuretext.moc"
