// What the screens show of a change whose command went and whose answer was lost, while
// it is found out and once it is, against the campus-server double stopped past a short
// transfer timeout and then let go on (the command is done at that moment, its answer
// reaches nobody), on a real store: a switch opened meanwhile stands as asked; a rename
// found made, or overtaken by another's, shows under one name on every screen of the
// window, the chat's title included; and a screen that waits says the outcome found in
// the words it would have said at the answer, once, a screen that left when the outcome
// was not known on the screen then on top.

#include "data/DataEngine.h"
#include "data/roads/CommandRoad.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "groups/EditGroupImgViewController.h"
#include "groups/GChatViewController.h"
#include "groups/GroupDetailController.h"
#include "groups/GroupInfoViewController.h"
#include "groups/GroupSteps.h"
#include "widgets/members/GroupTableViewCell.h"
#include "groups/ShowMemberViewController.h"
#include "me/EditHeadImgViewController.h"
#include "me/EditMailViewController.h"
#include "me/EditMobileViewController.h"
#include "me/FriendSetViewController.h"
#include "me/PersonalInforViewController.h"
#include "messaging/MessageListViewController.h"
#include "messaging/MessageViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/PictureButton.h"
#include "platform/Switch.h"
#include "public/PublicInforDetailViewController.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
const QString kGroup = QStringLiteral("usergrp_1");
const QString kSession = QStringLiteral("p2g_usergrp_1");
const QString kAccount = QStringLiteral("PUB_jwtz");
const QString kUnknown = QStringLiteral("网络超时，请稍后查看结果");
const QVariantMap kSaved{{QStringLiteral("result"), QStringLiteral("1")}};

QString me()
{
    return DataEngine::getInstance()->userId();
}

// What the server holds, as the double's commands change it and its reads tell it.
struct ServerSide
{
    QString groupName = QStringLiteral("星空社");
    bool muted = false;
    int version = 10; // the directory's
    bool receiving = true;
    QVariantMap profile{{"email", "lx@xyu.edu.cn"}, {"phone", "13800000001"}, {"linkInfoState", "3"},
                        {"userName", "林晓"},        {"friendRange", "S"}};

    QVariantMap groupRow() const
    {
        return {{"PK_ID", kGroup},    {"ID", kGroup},      {"NAME", groupName},       {"REF_ID", "usergrp"},
                {"TYPE", "O"},        {"OPERATE", "U"},    {"QP", kGroup},            {"ORG_TYPE", "Group"},
                {"CREATE_USER", me()}, {"HAS_CHILD", "1"}, {"IS_ACTIVATED", muted ? "0" : "1"}};
    }
    QVariantMap account() const
    {
        return {{"appId", kAccount}, {"appName", "教务通知"},        {"type", "1"},     {"subscribeStatus", "1"},
                {"isReceive", receiving ? "1" : "0"}, {"isHome", "0"}, {"userSort", "0"}, {"disableChat", "0"}};
    }
};

QVariantMap member(const QString &id, const QString &name)
{
    return {{"PK_ID", kGroup + "_" + id}, {"ID", id}, {"NAME", name}, {"REF_ID", kGroup},
            {"TYPE", "T"},               {"OPERATE", "U"}, {"QP", id}};
}

// Everything said on the screens of the stack: their notices and the alerts shown.
QStringList said(NavigationController *nav)
{
    QStringList texts;
    for (ViewController *screen : nav->viewControllers())
        texts += ScreenFixture::notices(screen);
    for (AlertView *alert : AlertView::visibleAlerts())
        texts.append(alert->message());
    return texts;
}
} // namespace

class TestFoundOnScreens : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    std::shared_ptr<ServerSide> side;

    template <class T>
    T *push(T *screen)
    {
        stack->push(screen);
        [screen] { QTRY_VERIFY(screen->isVisible()); }();
        // What it asks for when opened has been answered.
        ScreenFixture::settle(server);
        return screen;
    }
    GroupInfoViewController *groupInfo()
    {
        auto *info = new GroupInfoViewController;
        info->setGroupid(kGroup);
        info->setGrouptype(GroupInfoViewController::kPutong);
        return push(info);
    }
    GroupDetailController *groupDetail()
    {
        auto *detail = new GroupDetailController;
        detail->setGroupid(kGroup);
        return push(detail);
    }
    PublicInforDetailViewController *accountDetail()
    {
        auto *detail = new PublicInforDetailViewController;
        detail->setPublicaccount(PublicAccountDao::queryForId(kAccount));
        detail->setSessionId("p2p_" + kAccount);
        detail->setPublicType(QStringLiteral("教务通知"));
        return push(detail);
    }

    // The screens that show the group's name, on a stack whose root is the session list
    // (信息): the chat, 群资料, the member list and the group's detail, in that order;
    // and the group list (群组) apart, as the address book opens it.
    struct GroupScreens
    {
        MessageListViewController *sessions = nullptr;
        MessageViewController *chat = nullptr;
        GroupInfoViewController *info = nullptr;
        ShowMemberViewController *members = nullptr;
        GroupDetailController *detail = nullptr;
        std::unique_ptr<GChatViewController> groups;

        // Every name shown, each once.
        QStringList names() const
        {
            QStringList shown{chat->labelTitle()->text(), shownText(info->Groupname()), members->labelTitle()->text(),
                              shownText(detail->nameLabel()), detail->labelTitle()->text()};
            for (const MessageSession &session : sessions->sessions())
                if (session.sess_id() == kSession)
                    shown.append(session.title().value_or(QString()));
            groups->viewWillAppear(false);
            for (int section = 0; section < groups->groupData().size(); ++section) {
                for (int row = 0; row < groups->groupData().at(section).group.size(); ++row) {
                    if (groups->groupData().at(section).group.at(row).mID() != kGroup)
                        continue;
                    auto *cell = qobject_cast<GroupTableViewCell *>(
                        groups->tabGroup()->cellForRowAtIndexPath({section, row}));
                    shown.append(cell ? cell->labTitle()->text() : QStringLiteral("(the group list's row not drawn)"));
                }
            }
            shown.removeDuplicates();
            return shown;
        }
    };
    GroupScreens openGroupScreens()
    {
        GroupScreens screens;
        screens.sessions = new MessageListViewController;
        stack = std::make_unique<ScreenFixture::Stack>(screens.sessions);
        screens.chat = new MessageViewController;
        screens.chat->setSessionId(kSession);
        push(screens.chat);
        screens.info = groupInfo();
        screens.members = new ShowMemberViewController;
        screens.members->setCreateType(ShowMemberViewController::kShowUser);
        screens.members->setCurOrgContact(ContactDao::getContactById(kGroup));
        push(screens.members);
        screens.detail = groupDetail();
        screens.groups = std::make_unique<GChatViewController>();
        screens.groups->setGChatType(QStringLiteral("5"));
        screens.groups->loadViewIfNeeded();
        screens.groups->resize(DeviceMetrics::screenSize().toSize());
        screens.groups->show();
        return screens;
    }

    // The server stopped while `act` sends its command, until the screens have heard that
    // its outcome is not known; then let go on, doing the command.
    void lost(const std::function<void()> &act)
    {
        server.pause();
        act();
        [this] { QTRY_VERIFY(said(stack->nav()).contains(kUnknown)); }();
        server.resume();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
        server.setReply("queryKewordsList", Reply::success(QVariantMap{{"list", QVariantList()}}));
        server.setReply("queryGroupInfo", Reply::success(QVariantMap{{"group", QVariantMap{{"groupTags", ""}}}}));
    }

    void init()
    {
        ScreenFixture::freshStart(server);
        side = std::make_shared<ServerSide>();
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {side->groupRow(), member(me(), "我自己"), member("p_a", "甲"), member("p_b", "乙")}, true));
        DataEngine *hub = DataEngine::getInstance();
        hub->setGlobalVar(hub->addressBookVersionKey(), QString::number(side->version));
        MessageSession chat;
        chat.initWithData(kSession, "p2g", kGroup, side->groupName, "你好", QString(), "1",
                          QDateTime::currentDateTime(), std::nullopt);
        QVERIFY(MessageSessionDao::updateMessageSession(chat));
        QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({side->account()}));
        hub->setGlobalVars({{"USER_EMAIL", side->profile.value("email")},
                            {"USER_MOBILE", side->profile.value("phone")},
                            {"LOGIN_USER_LINKINFOSTATE", side->profile.value("linkInfoState")},
                            {"USER_NAME", side->profile.value("userName")},
                            {"LOGIN_USER_FRIEDNRANG", side->profile.value("friendRange")}});

        // The double keeps what its commands change and tells it at its reads.
        const std::shared_ptr<ServerSide> s = side;
        server.setHandler("refreshAdBook", [s](const CampusServerDouble::Request &r) {
            const QString version = QString::number(s->version);
            const bool moved = r.data.value("AddressBookVersion").toString() != version;
            const QVariantList updates = moved ? QVariantList{s->groupRow()} : QVariantList{};
            return Reply::success(QVariantMap{{"txl", QVariantMap{{"version", version}, {"updates", updates}}}});
        });
        server.setHandler("updateGrpName", [s](const CampusServerDouble::Request &r) {
            s->groupName = r.data.value("groupName").toString();
            ++s->version;
            return Reply::success(kSaved);
        });
        server.setHandler("updateUsrGrpNotifyStatus", [s](const CampusServerDouble::Request &r) {
            s->muted = r.data.value("isNotify").toString() == "0";
            ++s->version;
            return Reply::success(kSaved);
        });
        server.setHandler("setMsgReceiveFlag", [s](const CampusServerDouble::Request &r) {
            s->receiving = r.data.value("flag").toString() == "1";
            return Reply::success(kSaved);
        });
        server.setHandler("queryApps", [s](const CampusServerDouble::Request &) {
            return Reply::success(QVariantMap{{"apps", QVariantList{s->account()}}});
        });
        server.setHandler("updateUserInfo", [s](const CampusServerDouble::Request &r) {
            for (const QString key : {"email", "phone", "linkInfoState", "userName"})
                if (r.data.contains(key))
                    s->profile.insert(key, r.data.value(key));
            return Reply::success(kSaved);
        });
        server.setHandler("updateFriendConfig", [s](const CampusServerDouble::Request &r) {
            s->profile.insert("friendRange", r.data.value("friendRange"));
            return Reply::success(kSaved);
        });
        server.setHandler("queryUserInfo", [s](const CampusServerDouble::Request &) {
            QVariantMap user = s->profile;
            user.insert("userId", me());
            return Reply::success(QVariantMap{{"user", user}});
        });
    }

    void cleanup()
    {
        server.releaseHeldReplies();
        if (server.paused())
            server.resume();
        ScreenFixture::settle(server);
        stack.reset();
        for (const char *command : {"refreshAdBook", "updateGrpName", "updateUsrGrpNotifyStatus", "setMsgReceiveFlag",
                                    "queryApps", "updateUserInfo", "updateFriendConfig", "queryUserInfo"})
            server.clearReply(QLatin1String(command));
    }

    // ---- a switch opened while its change is found out ----------------------------------

    void aSwitchOpenedWhileFoundOutStandsAsAsked_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("read"); // what finds the change out
        QTest::addColumn<QString>("done"); // the words of the change made
        QTest::newRow("群资料's 消息免打扰") << "group information" << "refreshAdBook" << "设置成功！";
        QTest::newRow("the group detail's 屏蔽消息提示") << "group detail" << "refreshAdBook" << "设置成功！";
        QTest::newRow("接收消息") << "account detail" << "queryApps" << "设置取消接收成功";
    }

    // The switch turned on one screen, whose answer was lost: the same screen opened again
    // while it is found out stands as asked, the store still holding what was before; once
    // found made, both show it, and the screen that turned it says so, once. Nothing is
    // sent again.
    void aSwitchOpenedWhileFoundOutStandsAsAsked()
    {
        QFETCH(QString, screen);
        QFETCH(QString, read);
        QFETCH(QString, done);
        stack = std::make_unique<ScreenFixture::Stack>();
        ScreenFixture::LostAnswers answers;
        const auto open = [this, screen]() -> std::pair<QPointer<BaseViewController>, Switch *> {
            if (screen == QLatin1String("group information")) {
                GroupInfoViewController *info = groupInfo();
                return {info, info->btswitch()};
            }
            if (screen == QLatin1String("group detail")) {
                GroupDetailController *detail = groupDetail();
                detail->page()->setContentOffset(QPointF(0, 150));
                return {detail, detail->muteSwitch()};
            }
            PublicInforDetailViewController *detail = accountDetail();
            return {detail, detail->groupSwitchBtn()};
        };
        const bool account = screen == QLatin1String("account detail");
        const bool before = account; // receiving on, or not muted (the switch off)
        const auto stored = [account] {
            return account ? PublicAccountDao::queryForId(kAccount)->isReceiveMessage()
                           : ContactDao::getContactById(kGroup)->mIS_ACTIVATED() == QStringLiteral("0");
        };
        const auto [first, turned] = open();
        QCOMPARE(turned->isOn(), before);
        lost([turned] { QTest::mouseClick(turned, Qt::LeftButton); });
        QCOMPARE(turned->isOn(), !before);

        // Found out by a read, held until the screen opened again has been looked at.
        server.holdReplies(read);
        const auto [again, shown] = open();
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(stored(), before);
        QCOMPARE(shown->isOn(), !before);
        QVERIFY(!said(stack->nav()).contains(done));

        server.releaseHeldReplies();
        QTRY_COMPARE(stored(), !before);
        QTRY_VERIFY(said(stack->nav()).contains(done));
        QCOMPARE(said(stack->nav()).count(done), 1);
        QCOMPARE(ScreenFixture::notices(first).count(done), 1);
        QCOMPARE(turned->isOn(), !before);
        QCOMPARE(shown->isOn(), !before);
        ScreenFixture::settle(server);
        QCOMPARE(server.count(account ? "setMsgReceiveFlag" : "updateUsrGrpNotifyStatus"), 1);
    }

    // ---- a rename found out --------------------------------------------------------------

    void aRenameFoundShowsUnderOneNameEverywhere_data()
    {
        QTest::addColumn<QString>("elsewhere"); // another admin's rename after this one; none when empty
        QTest::addColumn<QString>("name");      // the group's name in the end
        QTest::newRow("made") << QString() << "星空社二";
        QTest::newRow("overtaken by another's") << "天文社" << "天文社";
    }

    // The group renamed from its detail screen, the answer lost, while its chat, its
    // information screen and its member list are open under it and the session list is
    // the tab: once the rename is found made, or overtaken by another admin's rename,
    // every one of them shows the name the store then holds, which is the server's, with
    // no tap. Only a rename found made says its words. Nothing is sent again.
    void aRenameFoundShowsUnderOneNameEverywhere()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, name);
        GroupScreens screens = openGroupScreens();
        GroupDetailController *detail = screens.detail;
        const auto names = [&screens] { return screens.names(); };
        QCOMPARE(names(), QStringList{"星空社"});

        ScreenFixture::LostAnswers answers;
        lost([detail] {
            ScreenFixture::typeInto(detail->setGroupName(), QStringLiteral("星空社二"));
            QTest::mouseClick(detail->renameButton(), Qt::LeftButton);
        });
        if (!elsewhere.isEmpty()) {
            // Another admin renames it, and a pushed refresh brings that name first.
            side->groupName = elsewhere;
            ++side->version;
            DataEngine::getInstance()->getContactFromService();
        }
        // Read again until a read comes two timeouts after the rename went.
        DataEngine::getInstance()->owedFindings()->setDelays(20, 40);
        ScreenFixture::settle(server); // an answer sets the finding off
        // Once found, the screen that asked says so: overtaken, that the change did not stand.
        const QString made = QStringLiteral("修改群组名称成功！");
        QTRY_COMPARE(said(stack->nav()).count(elsewhere.isEmpty() ? made : CommandRoad::overtakenText()), 1);
        QCOMPARE(said(stack->nav()).count(elsewhere.isEmpty() ? CommandRoad::overtakenText() : made), 0);
        QTRY_COMPARE(names(), QStringList{name});
        QCOMPARE(side->groupName, name);
        QCOMPARE(MessageSessionDao::queryMsgSessionById(kSession)->title(), name);
        ScreenFixture::settle(server);
        QCOMPARE(names(), QStringList{name});
        QCOMPARE(server.count("updateGrpName"), 1);
    }

    // ---- a contact detail found out, on 个人信息 -------------------------------------------

    void aContactDetailOutShowsOnPersonalInformation_data()
    {
        QTest::addColumn<QString>("elsewhere"); // set on another device after this save; none when empty
        QTest::addColumn<QString>("found");     // the number 个人信息 shows once it is found out
        QTest::newRow("made") << QString() << "13900000002";
        QTest::newRow("set elsewhere since") << "13700000003" << "13700000003";
    }

    // A new mobile number saved from its editor over 个人信息, the answer lost: while it is
    // found out, 个人信息 (and the same screen opened again) shows the number asked, as the
    // editor does, though the store still holds the old one; once found, what was found.
    void aContactDetailOutShowsOnPersonalInformation()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, found);
        const QString asked = QStringLiteral("13900000002");
        stack = std::make_unique<ScreenFixture::Stack>();
        ScreenFixture::LostAnswers answers;
        const auto phoneShown = [](PersonalInforViewController *screen) {
            QStringList texts;
            for (QLabel *label : screen->tabview()->cellForRowAtIndexPath({0, 3})->findChildren<QLabel *>())
                texts.append(label->text());
            return texts.contains(QStringLiteral("手机")) ? texts.filter(QRegularExpression("^\\d+$")).value(0)
                                                        : QStringLiteral("(no row)");
        };
        auto *info = push(new PersonalInforViewController);
        QCOMPARE(phoneShown(info), QStringLiteral("13800000001"));
        auto *mobile = push(new EditMobileViewController);
        ScreenFixture::typeInto(mobile->textmobile(), asked);
        server.holdReplies("queryUserInfo"); // the finding's read
        lost([mobile] { mobile->btnBack(); });
        QTRY_COMPARE(stack->top(), info);
        if (!elsewhere.isEmpty())
            side->profile.insert("phone", elsewhere);
        DataEngine::getInstance()->owedFindings()->setDelays(20, 40);
        DataEngine::getInstance()->getContactFromService(); // an answer sets the finding off
        QTRY_VERIFY(server.heldCount() > 0);
        QCOMPARE(ScreenFixture::global(QStringLiteral("USER_MOBILE")), QStringLiteral("13800000001"));
        QCOMPARE(phoneShown(info), asked);
        stack->push(new PersonalInforViewController);
        auto *again = qobject_cast<PersonalInforViewController *>(stack->top());
        QTRY_VERIFY(again->isVisible());
        QCOMPARE(phoneShown(again), asked);

        server.releaseHeldReplies(); // and the reads after it answer at once
        QTRY_COMPARE(ScreenFixture::global(QStringLiteral("USER_MOBILE")), found);
        QTRY_COMPARE(phoneShown(again), found);
        QCOMPARE(phoneShown(info), found);
        ScreenFixture::settle(server);
        QCOMPARE(server.count("updateUserInfo"), 1);
    }

    // ---- a rename made elsewhere --------------------------------------------------------

    void aRenameElsewhereShowsUnderOneNameEverywhere_data()
    {
        QTest::addColumn<QStringList>("arrivals"); // in order: "directory" or "chat" with the name
        QTest::addColumn<QString>("name");         // the group's name in the end
        QTest::newRow("by the directory") << QStringList{"directory:天文社"} << "天文社";
        QTest::newRow("announced in the chat") << QStringList{"chat:天文社"} << "天文社";
        QTest::newRow("announced, then a newer one by the directory")
            << QStringList{"chat:天文社", "directory:星河社"} << "星河社";
        QTest::newRow("by the directory, then a newer one announced")
            << QStringList{"directory:天文社", "chat:星河社"} << "星河社";
    }

    // The group renamed by the same account on another device, or by another member while
    // the user was away: the name the device learns last, by the directory (its refresh,
    // as a check-in's or a sign-in's directory changes are stored) or announced in the
    // chat, shows on every screen of the group at once, and on the same screens opened
    // again; the chat's stored title, set by an earlier name, does not stand over it.
    void aRenameElsewhereShowsUnderOneNameEverywhere()
    {
        QFETCH(QStringList, arrivals);
        QFETCH(QString, name);
        GroupScreens screens = openGroupScreens();
        QCOMPARE(screens.names(), QStringList{"星空社"});
        DataEngine *hub = DataEngine::getInstance();
        static int pushed = 0; // record ids are never taken twice
        for (const QString &arrival : arrivals) {
            const QString how = arrival.section(QLatin1Char(':'), 0, 0);
            const QString renamed = arrival.section(QLatin1Char(':'), 1);
            side->groupName = renamed;
            ++side->version;
            if (how == QLatin1String("chat")) {
                // As pushed (the record's refresh follows it).
                hub->takeInRecord(PushRecords::command(QStringLiteral("rename%1").arg(++pushed), "updateGrpName", me(),
                                                       QStringLiteral("A,%1,%2").arg(kGroup, renamed)));
            } else {
                hub->getContactFromService();
            }
            ScreenFixture::settle(server);
            QTRY_COMPARE(screens.names(), QStringList{renamed});
        }
        QCOMPARE(screens.names(), QStringList{name});
        QCOMPARE(GroupSteps::nameOf(kGroup), name);
        QCOMPARE(ContactDao::getContactById(kGroup)->mNAME(), name);

        // Opened again.
        stack.reset();
        GroupScreens again = openGroupScreens();
        QCOMPARE(again.names(), QStringList{name});
        QCOMPARE(server.count("updateGrpName"), 0);
    }

    // ---- the words of a save found made --------------------------------------------------

    void aSaveFoundMadeSaysItsWords_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("done");
        QTest::newRow("an e-mail address") << "e-mail" << "修改邮箱成功";
        QTest::newRow("the name") << "name" << "信息提交成功！！";
        QTest::newRow("the friend range") << "friend range" << "设置成功!";
        QTest::newRow("a group's name") << "group name" << "修改成功！";
    }

    // A save whose answer was lost, found made by the read of the user's information,
    // says the words of a save made where its answer would have said them (the e-mail
    // editor, which leaves when told the outcome is not known, on the screen then on
    // top), once, and the value found shows.
    void aSaveFoundMadeSaysItsWords()
    {
        QFETCH(QString, editor);
        QFETCH(QString, done);
        stack = std::make_unique<ScreenFixture::Stack>();
        ScreenFixture::LostAnswers answers;
        auto *below = push(new BaseViewController);
        std::function<QString()> stored;
        QString asked;
        QString command = QStringLiteral("updateUserInfo");
        if (editor == QLatin1String("e-mail")) {
            auto *mail = push(new EditMailViewController);
            stored = [] { return ScreenFixture::global(QStringLiteral("USER_EMAIL")); };
            asked = QStringLiteral("linxiao@xyu.edu.cn");
            ScreenFixture::typeInto(mail->usermail(), asked);
            lost([mail] { mail->btnBack(); });
            QTRY_COMPARE(stack->top(), below); // the editor has gone, saying so below
        } else if (editor == QLatin1String("name")) {
            auto *names = push(new EditHeadImgViewController);
            stored = [] { return ScreenFixture::global(QStringLiteral("USER_NAME")); };
            asked = QStringLiteral("林小晓");
            ScreenFixture::typeInto(names->username(), asked);
            lost([names] { QTest::mouseClick(names->finishButton(), Qt::LeftButton); });
        } else if (editor == QLatin1String("friend range")) {
            auto *range = push(new FriendSetViewController);
            stored = [] { return ScreenFixture::global(QStringLiteral("LOGIN_USER_FRIEDNRANG")); };
            asked = QStringLiteral("TS");
            command = QStringLiteral("updateFriendConfig");
            QTest::mouseClick(range->allowTeacherSwitchBtn(), Qt::LeftButton);
            lost([range] { QTest::mouseClick(range->submitButton(), Qt::LeftButton); });
        } else {
            auto *group = new EditGroupImgViewController;
            group->setGroupId(kGroup);
            push(group);
            stored = [] { return GroupSteps::nameOf(kGroup); };
            asked = QStringLiteral("星空社二");
            command = QStringLiteral("updateGrpName");
            ScreenFixture::typeInto(group->groupName(), asked);
            lost([group] { QTest::mouseClick(group->finishButton(), Qt::LeftButton); });
        }
        QVERIFY(stored() != asked);
        QVERIFY(!said(stack->nav()).contains(done));

        ScreenFixture::settle(server); // an answer sets the finding off
        QTRY_VERIFY(said(stack->nav()).contains(done));
        QCOMPARE(said(stack->nav()).count(done), 1);
        QCOMPARE(stored(), asked);
        ScreenFixture::settle(server);
        QCOMPARE(server.count(command), 1);
    }
};

QTEST_MAIN(TestFoundOnScreens)
#include "tst_foundonscreens.moc"
