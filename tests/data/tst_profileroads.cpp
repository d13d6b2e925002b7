// What each profile command counts as saved, against the campus-server double: an
// answer that succeeded without a "result" in its data leaves the name, the contact
// details and the friend range as they were and reports the command refused, while the
// work state and the labels take the new value; a refusal changes none of them.

#include "data/DataEngine.h"
#include "data/roads/ProfileRoads.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QtTest>

#include <functional>

using Reply = CampusServerDouble::Reply;
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

// A setting, its value before and the value its road saves.
struct Setting
{
    QString key;
    QString before;
    QString after;
    bool needsResult; // a "result" in the answer's data, or the success flag alone
    std::function<CommandRoad()> road;
};
Q_DECLARE_METATYPE(Setting)

namespace {

const QList<std::pair<const char *, Setting>> &settings()
{
    static const QList<std::pair<const char *, Setting>> all{
        {"name",
            {"USER_NAME", "林晓", "林小晓", true, [] { return ProfileRoads::saveName(QStringLiteral("林小晓")); }}},
        {"e-mail",
            {"USER_EMAIL", "old@xyu.edu.cn", "new@xyu.edu.cn", true,
                [] {
                    return ProfileRoads::saveContactInfo(QStringLiteral("email"), QStringLiteral("new@xyu.edu.cn"),
                        QStringLiteral("USER_EMAIL"), QStringLiteral("3"));
                }}},
        {"friend range", {"LOGIN_USER_FRIEDNRANG", "TS", "T", true, [] { return ProfileRoads::setFriendRange("T"); }}},
        {"work state",
            {"LOGIN_USER_WORKSTATUS", "在岗", "出差", false,
                [] { return ProfileRoads::saveWorkStatus(QStringLiteral("出差"), false); }}},
        {"work state, announced",
            {"LOGIN_USER_WORKSTATUS", "在岗", "出差", false,
                [] { return ProfileRoads::saveWorkStatus(QStringLiteral("出差"), true); }}},
        {"labels",
            {"LOGIN_USER_TAGS", "摄影", "旅行,编程", false,
                [] { return ProfileRoads::saveLabels(QStringLiteral("编程,旅行,"), QStringLiteral("旅行,编程")); }}},
    };
    return all;
}

} // namespace

class TestProfileRoads : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;

private slots:
    void initTestCase() { QVERIFY(ScreenFixture::serveHub(server)); }
    void init() { ScreenFixture::freshStart(server); }

    void eachSettingItsOwnSuccess_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("saved");
        for (const auto &[name, setting] : settings()) {
            QTest::addRow("%s, success without a result", name)
                << setting << Reply::success(QVariantMap{{"ok", "1"}}) << !setting.needsResult;
            QTest::addRow("%s, success with a result", name)
                << setting << Reply::success(QVariantMap{{"result", "1"}}) << true;
            QTest::addRow("%s, refused", name) << setting << Reply::failure(2, QStringLiteral("失败")) << false;
        }
    }
    void eachSettingItsOwnSuccess()
    {
        QFETCH(Setting, setting);
        QFETCH(Reply, reply);
        QFETCH(bool, saved);
        ScreenFixture::setGlobal(setting.key, setting.before);
        const QString command = setting.road().command();
        server.setReply(command, reply);

        std::optional<CommandRoad::Outcome> outcome;
        setting.road().start(nullptr, [&outcome](const CommandRoad::Outcome &o) { outcome = o; });
        QTRY_VERIFY(outcome);
        QCOMPARE(outcome->done(), saved);
        if (!saved)
            QCOMPARE(outcome->kind, CommandRoad::Outcome::Refused);
        QCOMPARE(ScreenFixture::global(setting.key), saved ? setting.after : setting.before);
        server.clearReply(command);
    }
};

QTEST_MAIN(TestProfileRoads)
#include "tst_profileroads.moc"
