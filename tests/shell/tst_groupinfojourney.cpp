// End to end through the real application objects against the local campus server
// (build/campus-sim) and a real broker: a signed-in sample student opens the
// information screen of a group she belongs to (labels, members, role, QR code,
// mute), of a group she does not (administrators, "申请入群"), and answers an
// invitation that arrived by push: from the messages tab to the verification inbox
// and the invitation's detail screen, whose acceptance the inbox sends to the server
// before it refreshes the directory.

#include "AppFixture.h"
#include "support/ScreenFixture.h"

#include "contacts/ABookViewController.h"
#include "contacts/FriendVerifyViewController.h"
#include "contacts/SearchGroupViewController.h"
#include "data/roads/FriendRoads.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/MessageDao.h"
#include "groups/GroupInfoViewController.h"
#include "groups/JoinGrpValidateViewController.h"
#include "groups/QRcodeViewController.h"
#include "messaging/MessageListViewController.h"
#include "messaging/MessageViewController.h"
#include "platform/AlertFeedback.h"
#include "platform/ChoiceDialog.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/SearchBar.h"
#include "platform/SideDrawerController.h"
#include "platform/Switch.h"
#include "platform/TableView.h"
#include "platform/ViewTags.h"
#include "shell/TabbarViewController.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
const QString kStudent = QStringLiteral("u2021010001");
const QString kInvitations = QStringLiteral("cmd_sendJoinGrpRequest");
constexpr int kAddressBookTab = 2;
} // namespace

class TestGroupInfoJourney : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    LocalCampus campus;
    OrvaneAppDelegate *app = nullptr;

    static int rowOf(MessageListViewController *list, const QString &sessionId)
    {
        for (int i = 0; i < list->sessions().size(); ++i)
            if (list->sessions().at(i).sess_id() == sessionId)
                return i;
        return -1;
    }

    GroupInfoViewController *openInfo(const QString &groupId, const QString &kind)
    {
        auto *screen = new GroupInfoViewController;
        screen->setGroupid(groupId);
        screen->setGrouptype(kind);
        app->rootNavigationController()->pushViewController(screen, false);
        return screen;
    }

private slots:
    void initTestCase()
    {
        AlertFeedback::setSoundOutputEnabled(false);
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        QVERIFY(campus.start());
        app = campus.launchSignedIn();
        QVERIFY(app);
        // The first check-in brings the student's directory with her groups.
        QTRY_VERIFY_WITH_TIMEOUT(ContactDao::getContactById(QStringLiteral("orggrp_3001")).has_value(), 15000);
        // A sign-in at the server brings the dictionary (the group labels among it) and
        // the sign-in pushes.
        DataEngine::getInstance()->serverCall(
            QStringLiteral("loginCheck"),
            {{QStringLiteral("USER_NAME"), QStringLiteral("2021010001")}, {QStringLiteral("USER_PASSWORD"), QStringLiteral("xingyuan")},
             {QStringLiteral("AddressBookVersion"), DataEngine::getInstance()->addressBookVersion()}},
            [](bool, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {});
        QTRY_VERIFY_WITH_TIMEOUT(
            !DataDictDao::queryDataDict("where dicttypeId =?", {QStringLiteral("8")}).isEmpty(), 15000);
        // The pushes that reached the sign-in this one replaced come with a check-in.
        DataEngine::getInstance()->reload();
    }

    void cleanupTestCase() { campus.stop(); }

    void aMembersView()
    {
        GroupInfoViewController *screen = openInfo(QStringLiteral("orggrp_3001"), GroupInfoViewController::kPutong);
        QTRY_COMPARE_WITH_TIMEOUT(screen->btOperate()->text(), QStringLiteral("退群"), 10000);
        QCOMPARE(shownText(screen->Groupname()), QStringLiteral("计算机学院学生会"));
        QCOMPARE(shownText(screen->groupnumber()), QStringLiteral("  群成员（5人）"));
        QCOMPARE(shownText(screen->taglabel1()), QStringLiteral("编程"));
        QCOMPARE(shownText(screen->taglabel2()), QStringLiteral("音乐"));
        QVERIFY(!screen->btaddtag()->isVisibleTo(screen));

        // The group's QR code, from the server's picture.
        QTest::mouseClick(screen->btqrcode(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->presentedViewController(), 10000);
        auto *qr = qobject_cast<QRcodeViewController *>(screen->presentedViewController());
        QVERIFY(qr);
        QCOMPARE(qr->imageUrl(), QStringLiteral("http://127.0.0.1:%1/fe/qrcode/orggrp_3001.png").arg(campus.port()));
        QPointer<QRcodeViewController> guard(qr);
        QTest::mouseClick(qr, Qt::LeftButton);
        QTRY_VERIFY(!guard);

        // Muted at the server and in the store.
        QTest::mouseClick(screen->btswitch(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ScreenFixture::notices(screen).contains(QStringLiteral("设置成功！")), 10000);
        QCOMPARE(ContactDao::getContactById(QStringLiteral("orggrp_3001"))->mIS_ACTIVATED(), std::optional<QString>("0"));
        app->rootNavigationController()->popToRootViewControllerAnimated(false);
    }

    void aUnitsView_data()
    {
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("shownNames");
        QTest::newRow("a unit of people") << "xyu_cs" << "计算机学院" << QStringList() << QStringList();
        QTest::newRow("a unit of units")
            << "xyu" << "星园大学"
            << QStringList{"教务处", "网络信息中心", "计算机学院", "数学与统计学院", "文学院"}
            << QStringList{"教务处", "网络…", "计算…", "数学…", "文学院"};
    }

    void aUnitsView()
    {
        QFETCH(QString, unitId);
        QFETCH(QString, name);
        QFETCH(QStringList, members);
        QFETCH(QStringList, shownNames);
        // As a user goes: the address book's search bar, the unit found there, its chat,
        // and the chat's information button.
        QTest::mouseClick(campus.tabs()->tabbar()->tabbar()->itemAtIndex(kAddressBookTab), Qt::LeftButton);
        ABookViewController *book = campus.tabs()->second();
        QTRY_VERIFY(book->isVisible());
        QLineEdit *field = book->searchLinkman()->textField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("SearchGroupViewController"));
        auto *search = qobject_cast<SearchGroupViewController *>(campus.top());
        QTRY_VERIFY(search->isVisible());
        ScreenFixture::typeInto(search->searchField(), name);
        QTRY_VERIFY(!search->searchArr().isEmpty());
        const auto &groups = search->searchArr().last();
        QCOMPARE(groups.name, QStringLiteral("群组"));
        int unitRow = -1;
        for (int i = 0; i < groups.list.size(); ++i)
            if (groups.list.at(i).mID() == unitId)
                unitRow = i;
        QVERIFY(unitRow >= 0);
        search->tablistview()->tapRowAtIndexPath({int(search->searchArr().size()) - 1, unitRow});
        auto *chat = qobject_cast<MessageViewController *>(campus.top());
        QVERIFY(chat);
        QTRY_VERIFY(chat->isVisible());
        QCOMPARE(shownText(chat->labelTitle()), name);
        QTest::mouseClick(chat->rightInfoBtn(), Qt::LeftButton);
        auto *screen = qobject_cast<GroupInfoViewController *>(campus.top());
        QVERIFY(screen);
        QCOMPARE(screen->grouptype(), GroupInfoViewController::kPutong);
        QCOMPARE(screen->groupid(), unitId);

        // The campus server answers for the unit: nobody made it, so the user may leave.
        QTRY_COMPARE_WITH_TIMEOUT(screen->btOperate()->text(), QStringLiteral("退群"), 10000);
        QVERIFY(screen->btOperate()->isVisible());
        QVERIFY(!ScreenFixture::notices(screen).contains(QStringLiteral("查询群信息失败！")));
        QCOMPARE(shownText(screen->Groupname()), name);
        // The unit's rows are its members: its people, or its own units.
        const QList<Contact> rows = ContactDao::getContactByWhere("where ref_id=? and operate='U'", {unitId});
        QVERIFY(!rows.isEmpty());
        QCOMPARE(shownText(screen->groupnumber()), QStringLiteral("  群成员（%1人）").arg(rows.size()));
        const QList<UnitCell *> cells = screen->groupUser()->unitList();
        QCOMPARE(cells.size(), rows.size());
        if (!members.isEmpty()) {
            // The strip keeps the store's order, which means nothing: name -> line drawn.
            QMap<QString, QString> drawn, expected;
            for (UnitCell *cell : cells)
                drawn.insert(shownText(cell->nameLabel()), PlainText::elidedLine(cell->nameLabel()));
            for (int i = 0; i < members.size(); ++i)
                expected.insert(members.at(i), shownNames.at(i));
            QCOMPARE(drawn, expected); // a long name ends with "…", never cut at both ends
        }

        // Silenced at the server and in the store, as a group is.
        QTest::mouseClick(screen->btswitch(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ScreenFixture::notices(screen).contains(QStringLiteral("设置成功！")), 10000);
        QCOMPARE(ContactDao::getContactById(unitId)->mIS_ACTIVATED(), std::optional<QString>("0"));
        app->rootNavigationController()->popToRootViewControllerAnimated(false);
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("SideDrawerController"));
    }

    void aStrangersApplication()
    {
        GroupInfoViewController *screen = openInfo(QStringLiteral("usergrp_1006"), GroupInfoViewController::kOrganization);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(screen->Groupname()), QStringLiteral("星园文学社"), 10000);
        QCOMPARE(shownText(screen->groupnumber()), QStringLiteral("  群管理员（1人）"));
        QCOMPARE(screen->groupUser()->unitList().first()->contact()->mNAME(), std::optional<QString>("郑丽"));
        QTest::mouseClick(screen->btOperate(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(AlertView::visibleAlerts().size() == 1, 10000);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("申请入群成功！"));
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("SideDrawerController"));
    }

    void anInvitationAccepted()
    {
        QVERIFY(!ContactDao::getContactById(QStringLiteral("usergrp_1005")));
        // The sign-in at the server brought the sample university's invitation; the
        // messages tab lists its session, whose tap opens the verification inbox.
        QTest::mouseClick(campus.tabs()->tabbar()->tabbar()->itemAtIndex(TabbarViewController::kBadgeTab), Qt::LeftButton);
        MessageListViewController *messages = campus.tabs()->first();
        QTRY_VERIFY(messages->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(messages, kInvitations) >= 0, 15000);
        messages->tableView()->tapRowAtIndexPath({0, rowOf(messages, kInvitations)});
        auto *inbox = qobject_cast<FriendVerifyViewController *>(campus.top());
        QVERIFY(inbox);
        QTRY_VERIFY(inbox->isVisible());
        int row = -1;
        for (int i = 0; i < inbox->msgList().size(); ++i)
            if (FriendRoads::requestDetail(inbox->msgList().at(i)).value_or(QVariantMap()).value("groupId")
                == QStringLiteral("usergrp_1005"))
                row = i;
        QVERIFY(row >= 0);

        // Its detail screen shows the group and accepts.
        inbox->friendVerifyTableView()->tapRowAtIndexPath({0, row});
        auto *screen = qobject_cast<JoinGrpValidateViewController *>(campus.top());
        QVERIFY(screen);
        QCOMPARE(shownText(screen->GrpName()), QStringLiteral("星园围棋社"));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(screen->GrpTags()), QStringLiteral("读书"), 10000);
        QCOMPARE(screen->GrpUsers()->unitList().size(), 1);
        QTest::mouseClick(screen->acceptButton(), Qt::LeftButton);
        QCOMPARE(campus.top(), inbox);

        // The inbox accepts at the campus server and refreshes the directory.
        QTRY_VERIFY_WITH_TIMEOUT(AlertView::visibleAlerts().size() == 1, 10000);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("同意邀请入群成功！！"));
        QVERIFY(campus.log().contains(QStringLiteral("acceptJoinGrpRequest \"%1\"").arg(kStudent)));
        QVERIFY(campus.log().contains(QStringLiteral("into \"usergrp_1005\"")));
        const std::optional<Contact> group = ContactDao::getContactById(QStringLiteral("usergrp_1005"));
        QVERIFY(group);
        QCOMPARE(group->mOPERATE(), std::optional<QString>("U"));
        QCOMPARE(group->mORG_TYPE(), std::optional<QString>("Group"));
        // The answered invitation left the inbox.
        for (const Message &m : MessageDao::queryMessageBySessionId(kInvitations))
            QVERIFY(FriendRoads::requestDetail(m).value_or(QVariantMap()).value("groupId")
                    != QStringLiteral("usergrp_1005"));

        // The alert's button closes the inbox.
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("SideDrawerController"));
    }
};

QTEST_MAIN(TestGroupInfoJourney)
#include "tst_groupinfojourney.moc"
