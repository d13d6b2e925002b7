// Every screen road whose reply writes the user's store or settings, with its reply held
// by the server until the user has signed out and another user has signed in: the
// reply writes nothing into the second user's store or settings. The same reply in the
// session that asked for it does write (so each row shows a road that writes).


#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/store/SqlClause.h"
#include "groups/EditGroupImgViewController.h"
#include "groups/GroupDetailController.h"
#include "groups/GroupInfoViewController.h"
#include "groups/selectLabelViewController.h"
#include "me/AccountRoads.h"
#include "me/AddPersonalLabelViewController.h"
#include "me/EditHeadImgViewController.h"
#include "me/EditMailViewController.h"
#include "me/FeedbackViewController.h"
#include "me/FriendSetViewController.h"
#include "me/WorkStateViewController.h"
#include "platform/Switch.h"
#include "platform/TableView.h"
#include "public/AppSortViewController.h"
#include "public/AppsViewController.h"
#include "public/PublicInforDetailViewController.h"
#include "store/StoreFixture.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
const QString kGroup = QStringLiteral("usergrp_late");
const QString kApp = QStringLiteral("PUB_late");
const QVariantMap kSaved{{QStringLiteral("result"), QStringLiteral("1")}};

// What one user holds: rows and settings that name the user, so that a write of one
// user's reply into the other's shows.
void seedUser(const QString &user)
{
    DataEngine *hub = DataEngine::getInstance();
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        {QVariantMap{{"PK_ID", kGroup}, {"ID", kGroup}, {"NAME", "项目组" + user}, {"REF_ID", "usergrp"}, {"TYPE", "O"},
                     {"OPERATE", "U"}, {"ORG_TYPE", "Group"}, {"IS_ACTIVATED", "1"}, {"CREATE_USER", "someone"}},
         QVariantMap{{"PK_ID", "friend_" + user}, {"ID", "friend_" + user}, {"NAME", "朋友" + user},
                     {"REF_ID", "Friend"}, {"TYPE", "S"}, {"OPERATE", "U"}}},
        true));
    MessageSession session;
    session.setSess_id(QStringLiteral("p2g_") + kGroup);
    session.setTitle("项目组" + user);
    session.setSessionType(QStringLiteral("p2g"));
    session.setOppositeId(kGroup);
    session.setIsremind(QStringLiteral("1"));
    QVERIFY(MessageSessionDao::insertMessageSession2DB(session));
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
        {QVariantMap{{"appId", kApp}, {"appName", "应用" + user}, {"type", "1"}, {"subscribeStatus", "0"},
                     {"isReceive", "1"}, {"isHome", "1"}, {"userSort", "1"}}}));
    QVERIFY(DataDictDao::updateDBWithSQLiteStatement(
        {QVariantMap{{"dictdataId", "701"}, {"dictdataName", "在岗"}, {"dictdataOrder", "1"}, {"dictdataValue", "在岗"},
                     {"dicttypeId", "7"}},
         QVariantMap{{"dictdataId", "702"}, {"dictdataName", "出差"}, {"dictdataOrder", "2"}, {"dictdataValue", "出差"},
                     {"dicttypeId", "7"}}}));
    hub->setGlobalVars({{"USER_NAME", "名字" + user},
                        {"LOGIN_USER_TAGS", "标签" + user},
                        {"USER_EMAIL", user + "@xyu.edu.cn"},
                        {"LOGIN_USER_LINKINFOSTATE", "3"},
                        {"LOGIN_USER_WORKSTATUS", "在岗"},
                        {"LOGIN_USER_HEADIMG", "/head/" + user + ".png"},
                        {"LOGIN_USER_FRIEDNRANG", "1,2"},
                        {"LOGIN_USER_REALID", "real_" + user}});
    hub->removeGlobalVar(QStringLiteral("LAST_REFRESH_PUBLIC_TIME"));
}

// Everything the current user's store holds, table by table, and the settings file.
QStringList snapshot()
{
    QStringList lines;
    DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    if (!db)
        return {QStringLiteral("<no store>")};
    // The tables there (a table made or dropped shows), and the rows of the six.
    SqliteResultSet tables =
        db->executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    QStringList names;
    while (tables.next())
        names.append(tables.stringForColumnIndex(0).value_or(QString()));
    lines.append(QStringLiteral("tables|") + names.join(QLatin1Char('|')));
    for (const SqlClause &table : StoreFixture::tables()) {
        SqliteResultSet rows = db->executeQuery((SqlClause("SELECT * FROM ") + table).text());
        while (rows.next()) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values.append(rows.stringForColumnIndex(c).value_or(QStringLiteral("<null>")));
            lines.append(table.text() + QLatin1Char('|') + values.join(QLatin1Char('|')));
        }
    }
    lines.sort();
    QFile settings(UserDefaults::standard().storageFile());
    lines.append(settings.open(QIODevice::ReadOnly) ? QString::fromLatin1(settings.readAll().toHex())
                                                     : QStringLiteral("<no settings>"));
    return lines;
}

// A road: the command whose reply is held, the reply, and how a screen sends it.
struct Road
{
    const char *name;
    QString command;
    QVariant reply;
    std::function<void(ScreenFixture::Stack &)> send;
};

PublicAccount storedApp()
{
    return PublicAccountDao::queryForId(kApp).value_or(PublicAccount());
}

const QList<Road> &roads()
{
    static const QList<Road> all{
        {"personal labels", "updateUserInfo", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *screen = stack.push(new AddPersonalLabelViewController);
             screen->userlabel()->setText(QStringLiteral("迟到的标签"));
             screen->btClickAddLabel();
         }},
        {"labels picked", "updateUserInfo", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *picker = new selectLabelViewController;
             picker->setSLabelType(selectLabelViewController::kPersonLabel);
             picker->setSelectedLabel(std::make_shared<QList<DataDict>>());
             stack.push(picker)->confirmBtn();
         }},
        {"e-mail", "updateUserInfo", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *mail = stack.push(new EditMailViewController);
             mail->usermail()->setText(QStringLiteral("late@xyu.edu.cn"));
             mail->btnBack();
         }},
        {"name", "updateUserInfo", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *screen = stack.push(new EditHeadImgViewController);
             screen->username()->setText(QStringLiteral("迟到的名字"));
             screen->finishBtn();
         }},
        {"head image", "updateHeadImg", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *screen = stack.push(new BaseViewController);
             const QString file = QDir::temp().filePath(QStringLiteral("late-head.png"));
             QImage picture(8, 8, QImage::Format_RGB32);
             picture.fill(Qt::red);
             QVERIFY(picture.save(file));
             AccountRoads::uploadHeadImage(
                 screen, picture, {{QStringLiteral("file"), file}, {QStringLiteral("filename"), QStringLiteral("late-head.png")}},
                 {});
         }},
        {"work state", "updateUserInfo", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *screen = stack.push(new WorkStateViewController);
             screen->tabview()->tapRowAtIndexPath({0, 1});
             screen->btnBack();
         }},
        {"friend range", "updateFriendConfig", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *screen = stack.push(new FriendSetViewController);
             screen->allowTeacherSwitchBtn()->setOn(!screen->allowTeacherSwitchBtn()->isOn());
             screen->submitBtn();
         }},
        {"forced directory reload", "refreshAdBookForced",
         QVariantMap{{"txl", QVariantMap{{"version", "v_late"},
                                         {"updates", QVariantList{QVariantMap{{"PK_ID", "late_pk"}, {"ID", "late1"},
                                                                              {"NAME", "迟到"}, {"TYPE", "T"},
                                                                              {"OPERATE", "U"}}}}}}},
         [](ScreenFixture::Stack &stack) { AccountRoads::refreshAdBookForced(stack.push(new BaseViewController)); }},
        {"sign-out", "loginOut", QVariantMap(),
         [](ScreenFixture::Stack &stack) { AccountRoads::signOut(stack.push(new BaseViewController)); }},
        {"feedback's app reload", "queryApps",
         QVariantMap{{"apps", QVariantList{QVariantMap{{"appId", kApp}, {"appName", "迟到的应用"}}}}},
         [](ScreenFixture::Stack &stack) { stack.push(new FeedbackViewController)->checkPublicToUpdate(); }},
        {"apps tab refresh", "queryApps",
         QVariantMap{{"apps", QVariantList{QVariantMap{{"appId", kApp}, {"appName", "迟到的应用"}}}}},
         [](ScreenFixture::Stack &stack) { stack.push(new AppsViewController)->updatePublicAppsTimeUp(); }},
        {"home app order", "setHomeApps", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *sort = new AppSortViewController;
             PublicAccount app = storedApp();
             app.setAppName(QStringLiteral("排过序的应用"));
             sort->setAPPList({app});
             stack.push(sort)->OnClickedfinishBtn();
         }},
        {"following an account", "subscribe", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *detail = new PublicInforDetailViewController;
             detail->setPublicaccount(storedApp());
             detail->setSessionId(QStringLiteral("p2p_") + kApp);
             stack.push(detail)->attentionBtn();
         }},
        {"group mute", "updateUsrGrpNotifyStatus", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *detail = new GroupDetailController;
             detail->setGroupid(kGroup);
             stack.push(detail);
             detail->muteSwitch()->setOn(!detail->muteSwitch()->isOn());
             detail->switchAction();
         }},
        {"group rename", "updateGrpName", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *detail = new GroupDetailController;
             detail->setGroupid(kGroup);
             stack.push(detail);
             detail->setGroupName()->setText(QStringLiteral("迟到的群名"));
             detail->modifyGroupName();
         }},
        {"group mute (group information)", "updateUsrGrpNotifyStatus", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *info = new GroupInfoViewController;
             info->setGroupid(kGroup);
             info->setGrouptype(GroupInfoViewController::kPutong);
             stack.push(info)->btSwitchClick(true);
         }},
        {"group rename (editor)", "updateGrpName", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *editor = new EditGroupImgViewController;
             editor->setGroupId(kGroup);
             stack.push(editor);
             editor->groupName()->setText(QStringLiteral("迟到的群名"));
             editor->finishBtn();
         }},
    };
    return all;
}
} // namespace

class TestHeldReplies : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    int userSeq = 0;

    QString newUser() { return QStringLiteral("held%1").arg(++userSeq); }

    void signInAs(const QString &user)
    {
        ScreenFixture::signIn(user);
        seedUser(user);
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    // The tab's sign-out: the screens go and the session ends on the device.
    void signOut()
    {
        stack.reset();
        AccountRoads::signOutLocally();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/upload/late.png\"}"));
    }

    void cleanup()
    {
        server.releaseHeldReplies();
        stack.reset();
        for (const Road &road : roads())
            server.clearReply(road.command);
    }

    void heldReplyWritesNothingIntoTheNextUser_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<bool>("acrossSessions");
        for (int i = 0; i < roads().size(); ++i) {
            QTest::addRow("%s, another user signed in meanwhile", roads().at(i).name) << i << true;
            QTest::addRow("%s, in its own session", roads().at(i).name) << i << false;
        }
    }
    void heldReplyWritesNothingIntoTheNextUser()
    {
        QFETCH(int, road);
        QFETCH(bool, acrossSessions);
        const Road &r = roads().at(road);
        signInAs(newUser());
        server.setReply(r.command, Reply::success(r.reply));
        server.holdReplies(r.command);
        r.send(*stack);
        QTRY_VERIFY(server.heldCount() >= 1);

        if (acrossSessions) {
            signOut();
            signInAs(newUser());
        }
        const QStringList before = snapshot();
        QSignalSpy hook(DataEngine::getInstance(), &DataEngine::replyHookRan);
        server.releaseHeldReplies();
        QTRY_VERIFY(std::any_of(hook.cbegin(), hook.cend(),
                                [&](const QList<QVariant> &args) { return args.value(0) == r.command; }));
        // Whatever the reply led to has run by the time a later request is answered.
        QCoreApplication::processEvents();
        ScreenFixture::settle(server);
        QCoreApplication::processEvents();
        if (acrossSessions)
            QCOMPARE(snapshot(), before);
        else
            QVERIFY(snapshot() != before);
    }
};

QTEST_MAIN(TestHeldReplies)
#include "tst_heldreplies.moc"
