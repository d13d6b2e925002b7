// End to end through the real application objects against the local campus server
// (build/campus-sim) and a real broker: the sample counsellor 刘洋 opens the group lists,
// founds a group from the popover's form with two of his students picked on the
// students list and an official group as its parent, and finds it among the groups he
// manages when the lists show again.

#include "AppFixture.h"

#include "contacts/ShowSearchViewController.h"
#include "contacts/ShowStudentViewController.h"
#include "data/store/ContactDao.h"
#include "groups/CreateGroupView.h"
#include "groups/CreateGroupViewController.h"
#include "groups/GChatViewController.h"
#include "groups/selectAllGroupViewController.h"
#include "groups/selectMemberViewController.h"
#include "platform/AlertFeedback.h"
#include "platform/ChoiceDialog.h"
#include "platform/PopoverListView.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/MainDrawer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The one test slot needs what initTestCase leaves behind: a running campus and an application
// signed in to it. Screens reached by a tap are taken from the top of the navigation stack and
// cast to the class expected there, so each step also checks that the step before it opened the
// right screen.
class TestFoundingJourney : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    LocalCampus campus;
    // Set by initTestCase and not deleted here; null until the launch, so nav() must not be called
    // earlier.
    OrvaneAppDelegate *app = nullptr;

    NavigationController *nav() const { return app->rootNavigationController(); }

private slots:
    void initTestCase()
    {
        AlertFeedback::setSoundOutputEnabled(false);
        // The user is stored and the campus started before the launch, which signs in with the one
        // and talks to the other.
        AppFixture::storeSignedInUser(QStringLiteral("20080005"));
        QVERIFY(campus.start());
        app = campus.launchSignedIn();
        QVERIFY(app);
        // The first check-in brings the counsellor's directory.
        QTRY_VERIFY_WITH_TIMEOUT(!ContactDao::getContactByWhere("where ref_id=?", {"InstruStudent"}).isEmpty(), 15000);
    }

    // Qt Test calls this after a failed test slot too, so the campus is stopped either way.
    void cleanupTestCase() { campus.stop(); }

    // A failed check returns from the slot at once, so the pointers verified on the way are not
    // used when null.
    void counsellorFoundsAGroup()
    {
        auto *lists = new GChatViewController;
        lists->setGChatType(QStringLiteral("5"));
        nav()->pushViewController(lists, false);
        QTRY_VERIFY(lists->isVisible());
        // The managed groups count only when their section comes first. With no such section the
        // count is 0, and the check at the end then expects 1.
        const int managedBefore = lists->groupData().isEmpty() || lists->groupData().first().name != QStringLiteral("我管理的群")
                                      ? 0
                                      : int(lists->groupData().first().group.size());

        // The popover's first row opens the form.
        QTest::mouseClick(lists->rightButton(), Qt::LeftButton);
        QVERIFY(lists->popover());
        lists->popover()->tableView()->tapRowAtIndexPath({0, 0});
        auto *form = qobject_cast<CreateGroupViewController *>(nav()->topViewController());
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());

        // Two students through the member picker and the students list.
        form->viewBody()->groupUser()->addUnit()->touched();
        auto *picker = qobject_cast<selectMemberViewController *>(nav()->topViewController());
        QVERIFY(picker);
        int students = -1;
        // The section's position depends on what the picker lists, so it is looked up by key; -1
        // means it is not there.
        for (int s = 0; s < picker->alldata().size(); ++s)
            if (picker->alldata().at(s).CellKey == QLatin1String("InstruStudent"))
                students = s;
        QVERIFY(students >= 0);
        picker->doButton(students);
        auto *list = qobject_cast<ShowStudentViewController *>(nav()->topViewController());
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        // Only the class whose name holds a quote.
        QTest::mouseClick(list->btProf(), Qt::LeftButton);
        auto *values = qobject_cast<ShowSearchViewController *>(nav()->topViewController());
        QVERIFY(values);
        // A value's index in the search list is also its row in the table's single section used
        // here.
        values->tableview()->tapRowAtIndexPath({0, int(values->arrsearchlist().indexOf(QStringLiteral("软件工程")))});
        QCOMPARE(nav()->topViewController(), list);
        QTest::mouseClick(list->btClass(), Qt::LeftButton);
        values = qobject_cast<ShowSearchViewController *>(nav()->topViewController());
        QVERIFY(values);
        // A quote would end an SQL string literal early if the name were pasted into one; the
        // three students expected below show that the filter takes the name whole.
        const int quoted = int(values->arrsearchlist().indexOf(QStringLiteral("软件2202'卓越班")));
        QVERIFY(quoted >= 0);
        values->tableview()->tapRowAtIndexPath({0, quoted});
        QCOMPARE(list->orgContactList().size(), 3);
        // Two of the three students are ticked, so the count of 2 on the form shows that only
        // ticked ones are carried over.
        list->tableview()->tapRowAtIndexPath({0, 0});
        list->tableview()->tapRowAtIndexPath({0, 1});
        QTest::mouseClick(list->selectedmeberlist()->doneButton(), Qt::LeftButton);
        // Done leaves both the students list and the picker, back to the same form object.
        QTRY_COMPARE(nav()->topViewController(), form);
        QCOMPARE(form->selectedContact()->size(), 2);

        // An official group he belongs to as the parent.
        QTest::mouseClick(form->viewBody()->btnSuperGroup(), Qt::LeftButton);
        auto *parents = qobject_cast<selectAllGroupViewController *>(nav()->topViewController());
        QVERIFY(parents);
        QTRY_COMPARE_WITH_TIMEOUT(parents->allGroup().size(), 10, 10000);
        int row = -1;
        for (int i = 0; i < parents->allGroup().size(); ++i)
            if (parents->allGroup().at(i).value(QStringLiteral("groupName")).toString() == QStringLiteral("星园大学辅导员群"))
                row = i + 1;
        QVERIFY(row > 0);
        parents->tabGroup()->scrollToRowAtIndexPath({0, row}, TableView::PositionMiddle, false);
        parents->tabGroup()->tapRowAtIndexPath({0, row});
        QTRY_COMPARE(nav()->topViewController(), form);
        QCOMPARE(form->viewBody()->btnSuperGroup()->text(), QStringLiteral("星园大学辅导员群"));

        ScreenFixture::typeInto(form->viewBody()->txtGroupName(), QStringLiteral("卓越班班委"));
        QTest::mouseClick(form->doneButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(AlertView::visibleAlerts().size() == 1, 10000);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("创建成功！"));
        // Read without waiting: the new group must already be in the store when the alert shows.
        const std::optional<Contact> made = ContactDao::getContactByWhereSQL(
            "where org_type=? and operate='U' and name=?", {"Group", QStringLiteral("卓越班班委")});
        QVERIFY(made);
        QCOMPARE(made->mHAS_CHILD(), QStringLiteral("1"));
        // The two students and the counsellor himself.
        QCOMPARE(ContactDao::queryChildCount(made->mID().value_or(QString())), 3);

        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("SideDrawerController"));

        // The lists show it among the groups he manages.
        lists = new GChatViewController;
        lists->setGChatType(QStringLiteral("5"));
        nav()->pushViewController(lists, false);
        QTRY_VERIFY(lists->isVisible());
        QCOMPARE(lists->groupData().first().name, QStringLiteral("我管理的群"));
        QCOMPARE(lists->groupData().first().group.size(), managedBefore + 1);
        nav()->popToRootViewControllerAnimated(false);
    }
};

QTEST_MAIN(TestFoundingJourney)
#include "tst_foundingjourney.moc"
