// End to end through the real application objects against the local campus server
// (build/campus-sim) and a real broker: a signed-in sample student opens the member
// picker on the main stack, ticks two friends and founds a discussion group; the
// campus server makes it, the directory refresh brings its rows, and the next picker
// lists it among the student's discussion groups.

#include "AppFixture.h"

#include "data/store/ContactDao.h"
#include "data/TabRefresh.h"
#include "groups/selectMemberViewController.h"
#include "platform/AlertFeedback.h"
#include "platform/ChoiceDialog.h"
#include "support/TestDataFolder.h"
#include "widgets/members/PickerCompletion.h"

#include <QPushButton>
#include <QtTest>

class TestDiscussionJourney : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    LocalCampus campus;
    OrvaneAppDelegate *app = nullptr;

    selectMemberViewController *openPicker()
    {
        auto *picker = new selectMemberViewController;
        picker->setSelectedContact(MemberSelection::make());
        picker->setCreateType(PickerCompletion::kCreateChat);
        app->rootNavigationController()->pushViewController(picker, false);
        return picker;
    }

    static int sectionOf(selectMemberViewController *picker, const QString &key)
    {
        for (int s = 0; s < picker->alldata().size(); ++s)
            if (picker->alldata().at(s).CellKey == key)
                return s;
        return -1;
    }

private slots:
    void initTestCase()
    {
        AlertFeedback::setSoundOutputEnabled(false);
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        QVERIFY(campus.start());
        app = campus.launchSignedIn();
        QVERIFY(app);
        // The first check-in brings the student's directory.
        QTRY_VERIFY_WITH_TIMEOUT(!ContactDao::getContactByWhere("where ref_id=?", {"Friend"}).isEmpty(), 15000);
    }

    void cleanupTestCase() { campus.stop(); }

    void twoFriendsFoundADiscussionGroup()
    {
        const int chatsBefore = int(ContactDao::getContactByWhere("where org_type=? and operate='U'", {"Chat"}).size());
        selectMemberViewController *picker = openPicker();
        QTRY_VERIFY(picker->isVisible());
        const int friends = sectionOf(picker, QStringLiteral("Friend"));
        QVERIFY(friends >= 0);
        picker->doButton(friends);
        QVERIFY(picker->tabContacts()->numberOfRowsInSection(friends) >= 2);
        QStringList picked;
        for (int row : {0, 1}) {
            picker->tabContacts()->scrollToRowAtIndexPath({friends, row}, TableView::PositionMiddle, false);
            picker->tabContacts()->tapRowAtIndexPath({friends, row});
            picked.append(picker->alldata().at(friends).Celllist.at(row).mID().value_or(QString()));
        }
        QCOMPARE(picker->selectedContact()->size(), 2);
        QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(AlertView::visibleAlerts().size() == 1, 10000);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("创建成功！"));

        // The refresh stored the new discussion group, made by the student, with the
        // student and the two friends as its members.
        const QList<Contact> chats = ContactDao::getContactByWhere("where org_type=? and operate='U'", {"Chat"});
        QCOMPARE(chats.size(), chatsBefore + 1);
        std::optional<Contact> made;
        for (const Contact &c : chats)
            if (c.mCREATE_USER() == QStringLiteral("u2021010001") && c.mHAS_CHILD() == QStringLiteral("1")
                && ContactDao::queryChildCount(c.mID().value_or(QString())) == 3)
                made = c;
        QVERIFY(made);
        QStringList members;
        for (const Contact &m : ContactDao::getContactByWhere("where ref_id=?", {*made->mID()}))
            members.append(m.mID().value_or(QString()));
        members.sort();
        QStringList expected = picked + QStringList{QStringLiteral("u2021010001")};
        expected.sort();
        QCOMPARE(members, expected);

        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        // Back on the main tabs, which reload at once for the flag the alert set.
        QCOMPARE(AppFixture::topClass(app), QStringLiteral("SideDrawerController"));
        QVERIFY(!TabRefresh::needed());

        // The next picker counts it among the student's discussion groups.
        picker = openPicker();
        QTRY_VERIFY(picker->isVisible());
        const int section = sectionOf(picker, QStringLiteral("Chat"));
        QVERIFY(section >= 0);
        QCOMPARE(picker->alldata().at(section).Celllist.size(), chatsBefore + 1);
        app->rootNavigationController()->popToRootViewControllerAnimated(false);
    }
};

QTEST_MAIN(TestDiscussionJourney)
#include "tst_discussionjourney.moc"
