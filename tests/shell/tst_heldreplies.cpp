// Every screen road whose reply writes the user's store or settings, with its reply held
// by the server (the command's, or the upload's in front of it):
// - until the user has signed out and another user has signed in: the reply writes
//   nothing into the second user's store or settings, and nothing follows an upload;
//   the same reply in the sign-in that asked for it does write (so each row shows a
//   road that writes);
// - until the screen that asked has been closed: the store and settings end as they do
//   when the screen stays, since the server has already made the change.


#include "base/Clock.h"
#include "contacts/ContactDetailController.h"
#include "contacts/FriendVerifyViewController.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/store/SqlClause.h"
#include "groups/EditGroupImgViewController.h"
#include "groups/GroupDetailController.h"
#include "groups/GroupInfoViewController.h"
#include "groups/selectLabelViewController.h"
#include "me/AccountSteps.h"
#include "me/AddPersonalLabelViewController.h"
#include "me/EditHeadImgViewController.h"
#include "me/EditMailViewController.h"
#include "me/FeedbackViewController.h"
#include "me/FriendSetViewController.h"
#include "me/WorkStateViewController.h"
#include "messaging/ChatTaps.h"
#include "platform/ChoiceDialog.h"
#include "platform/ImagePicker.h"
#include "platform/Switch.h"
#include "platform/TableView.h"
#include "platform/ViewTags.h"
#include "public/AppSortViewController.h"
#include "public/AppsViewController.h"
#include "public/PublicInforDetailViewController.h"
#include "store/StoreFixture.h"
#include "support/LogWatch.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QDataStream>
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
const QString kSign = QStringLiteral("sign_late");
const QString kRequest = QStringLiteral("req_late");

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
    // A chat with the friend, a notice to sign for, and a friend request in the inbox.
    MessageSession chat;
    chat.setSess_id(QStringLiteral("p2p_friend_") + user);
    chat.setTitle("朋友" + user);
    chat.setSessionType(QStringLiteral("p2p"));
    chat.setOppositeId(QStringLiteral("friend_") + user);
    QVERIFY(MessageSessionDao::insertMessageSession2DB(chat));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(PushRecords::record(
        kSign, {{"messageType", "p2p"}, {"mediaType", "sign"}, {"senderId", kApp}, {"receiverId", user},
                {"insCode", "ins_" + user}, {"text", "签收" + user}, {"sendTime", "20240301101500000"}})));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(PushRecords::command(
        kRequest, "friendValidate", user,
        QStringLiteral("{\"userId\":\"asker_%1\",\"userName\":\"问%1\",\"headImg\":\"/h.png\"}").arg(user))));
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
    // The settings file as it was written, a line per value.
    QFile settings(UserDefaults::standard().storageFile());
    if (!settings.open(QIODevice::ReadOnly))
        return lines << QStringLiteral("<no settings>");
    QDataStream in(&settings);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, format = 0;
    QVariantMap values;
    in >> magic >> format >> values;
    if (in.status() != QDataStream::Ok) {
        // Compared whole when it cannot be read value by value, so settings stay covered.
        settings.seek(0);
        lines.append(QStringLiteral("setting|<unreadable>|") + QString::fromLatin1(settings.readAll().toHex()));
        values.clear();
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString value;
        QDebug(&value) << it.value();
        lines.append(QStringLiteral("setting|%1|%2").arg(it.key(), value));
    }
    lines.sort();
    return lines;
}

// What a road changed for one user: the lines it took away and those it added, with
// the user's id written as "<user>", so the changes of two users' roads compare.
QStringList changeOf(const QStringList &before, const QStringList &after, const QString &user)
{
    QStringList change;
    for (const QString &line : before)
        if (!after.contains(line))
            change.append(QStringLiteral("- ") + line);
    for (const QString &line : after)
        if (!before.contains(line))
            change.append(QStringLiteral("+ ") + line);
    change.replaceInStrings(user, QStringLiteral("<user>"));
    change.sort();
    return change;
}

// A road: its command, the command's reply, and how a screen sends it. Its reply is
// held, or the upload's in front of it (CampusServerDouble::kUploads).
struct Road
{
    const char *name;
    QString command;
    QVariant reply;
    std::function<void(ScreenFixture::Stack &)> send;
    QString held = QString();
    QString heldReply() const { return held.isEmpty() ? command : held; }
};

void uploadHeadImage(ScreenFixture::Stack &stack)
{
    auto *screen = stack.push(new BaseViewController);
    // In this run's own folder: another run of the suite on the machine uses a file of its own.
    const QString file = QDir(AppPaths::dataFolder()).filePath(QStringLiteral("late-head.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(file));
    AccountSteps::uploadHeadImage(
        screen, picture, {{QStringLiteral("file"), file}, {QStringLiteral("filename"), QStringLiteral("late-head.png")}}, {});
}

void uploadGroupImage(ScreenFixture::Stack &stack)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ImagePicker::setInjectedPicture(picture);
    auto *editor = new EditGroupImgViewController;
    editor->setGroupId(kGroup);
    stack.push(editor);
    QTest::mouseClick(editor->btImage(), Qt::LeftButton);
}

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
        {"head image", "updateHeadImg", kSaved, uploadHeadImage},
        {"head image, its upload held", "updateHeadImg", kSaved, uploadHeadImage, CampusServerDouble::kUploads},
        {"group head image, its upload held", "updateGrpHeadImg", kSaved, uploadGroupImage,
         CampusServerDouble::kUploads},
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
         [](ScreenFixture::Stack &stack) { AccountSteps::refreshAdBookForced(stack.push(new BaseViewController)); }},
        {"sign-out", "loginOut", QVariantMap(),
         [](ScreenFixture::Stack &stack) { AccountSteps::signOut(stack.push(new BaseViewController)); }},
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
        {"friendship ended", "delFriend", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *detail = new ContactDetailController;
             detail->setContactId(QStringLiteral("friend_") + DataEngine::getInstance()->userId());
             stack.push(detail)->confirmDelFriend();
         }},
        {"an account's messages received", "setMsgReceiveFlag", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *detail = new PublicInforDetailViewController;
             detail->setPublicaccount(storedApp());
             detail->setSessionId(QStringLiteral("p2p_") + kApp);
             stack.push(detail)->chooseBtn1(false);
         }},
        {"a notice signed for", "signMass", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *chat = stack.push(new BaseViewController);
             auto *taps = new ChatTaps(chat);
             const std::optional<Message> notice = MessageDao::queryMsgByID(kSign);
             QVERIFY(notice);
             taps->tap(*notice, true);
         }},
        {"a friend request accepted", "addFriend", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *inbox = new FriendVerifyViewController;
             inbox->setSession(*MessageSessionDao::queryMsgSessionById(QStringLiteral("cmd_friendValidate")));
             stack.push(inbox)->loadViewIfNeeded();
             QCOMPARE(inbox->msgList().size(), 1);
             inbox->onOperateButtonClick(inbox->msgList().first(), true);
         }},
        {"group left (group information)", "exitGrp", kSaved,
         [](ScreenFixture::Stack &stack) {
             auto *info = new GroupInfoViewController;
             info->setGroupid(kGroup);
             info->setGrouptype(GroupInfoViewController::kPutong);
             stack.push(info);
             QTRY_COMPARE(ViewTags::tag(info->btOperate()), 102);
             QTest::mouseClick(info->btOperate(), Qt::LeftButton);
             AlertView::visibleAlertWithTag(112)->pressButtonAtIndex(1);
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

    // The tab's sign-out: the screens go and the sign-in ends on the device.
    void signOut()
    {
        stack.reset();
        AccountSteps::signOutLocally();
    }

    // Waits until a road's held reply has been handed on: its command's hook ran, or,
    // for a held upload in another sign-in, the upload's answer was dropped (logged).
    void releaseAndWait(const Road &road, bool acrossSignIns)
    {
        QSignalSpy hook(DataEngine::getInstance(), &DataEngine::replyHookRan);
        if (road.held == CampusServerDouble::kUploads && acrossSignIns) {
            // Nothing may follow the upload: its answer is dropped, and no command goes.
            LogWatch dropped(QStringLiteral("reply of \"upload\" dropped: the sign-in changed"));
            server.releaseHeldReplies();
            QTRY_VERIFY(dropped.seen());
        } else {
            server.releaseHeldReplies();
            QTRY_VERIFY(std::any_of(hook.cbegin(), hook.cend(),
                                    [&](const QList<QVariant> &args) { return args.value(0) == road.command; }));
        }
        // Whatever the reply led to has run by the time a later request is answered.
        QCoreApplication::processEvents();
        ScreenFixture::settle(server);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/upload/late.png\"}"));
        // Every directory refresh brings a row, so a road whose change is the refresh
        // shows what it stored.
        server.setReply(QStringLiteral("refreshAdBook"),
                        Reply::success(QVariantMap{
                            {"txl", QVariantMap{{"version", "v_refreshed"},
                                                {"updates", QVariantList{QVariantMap{{"PK_ID", "refreshed_pk"},
                                                                                     {"ID", "refreshed"},
                                                                                     {"NAME", "刷新"},
                                                                                     {"TYPE", "S"},
                                                                                     {"OPERATE", "U"}}}}}}}));
        // The group information screen shows its leave button to a member.
        server.setReply(QStringLiteral("queryGroupInfo"),
                        Reply::success(QVariantMap{{"group", QVariantMap{{"createUser", "someone"}}}}));
    }

    void cleanup()
    {
        server.releaseHeldReplies();
        stack.reset();
        for (const Road &road : roads())
            server.clearReply(road.command);
        ImagePicker::setInjectedPicture(std::nullopt);
        Clock::reset();
    }

    void heldReplyWritesNothingIntoTheNextUser_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<bool>("acrossSignIns");
        for (int i = 0; i < roads().size(); ++i) {
            QTest::addRow("%s, another user signed in meanwhile", roads().at(i).name) << i << true;
            QTest::addRow("%s, in its own sign-in", roads().at(i).name) << i << false;
        }
    }
    void heldReplyWritesNothingIntoTheNextUser()
    {
        QFETCH(int, road);
        QFETCH(bool, acrossSignIns);
        const Road &r = roads().at(road);
        signInAs(newUser());
        server.setReply(r.command, Reply::success(r.reply));
        server.holdReplies(r.heldReply());
        const int sentBefore = server.count(r.command);
        r.send(*stack);
        QTRY_VERIFY(server.heldCount() >= 1);

        if (acrossSignIns) {
            signOut();
            signInAs(newUser());
        }
        const QStringList before = snapshot();
        releaseAndWait(r, acrossSignIns);
        if (acrossSignIns) {
            QCOMPARE(snapshot(), before);
            if (r.held == CampusServerDouble::kUploads)
                QCOMPARE(server.count(r.command), sentBefore);
        } else {
            QVERIFY(snapshot() != before);
        }
    }

    // The server has made the change whatever became of the screen: the store and the
    // settings follow it the same way when the screen has gone.
    void replyOfAClosedScreenStoresAsItsScreenWould_data()
    {
        QTest::addColumn<int>("road");
        for (int i = 0; i < roads().size(); ++i)
            QTest::addRow("%s", roads().at(i).name) << i;
    }
    void replyOfAClosedScreenStoresAsItsScreenWould()
    {
        QFETCH(int, road);
        const Road &r = roads().at(road);
        // The same moment for both runs: a stored time does not tell them apart.
        const QDateTime now(QDate(2026, 12, 1), QTime(9, 30));
        Clock::setNowProvider([now] { return now; });
        QStringList changes[2];
        for (const bool closed : {false, true}) {
            const QString user = newUser();
            signInAs(user);
            server.setReply(r.command, Reply::success(r.reply));
            server.holdReplies(r.heldReply());
            r.send(*stack);
            QTRY_VERIFY(server.heldCount() >= 1);
            if (closed)
                stack.reset(); // the screens go, as on a change of tab or a sign-out
            const QStringList before = snapshot();
            releaseAndWait(r, false);
            changes[closed] = changeOf(before, snapshot(), user);
            stack.reset();
        }
        QVERIFY(!changes[false].isEmpty());
        QCOMPARE(changes[true], changes[false]);
    }
};

QTEST_MAIN(TestHeldReplies)
#include "tst_heldreplies.moc"
