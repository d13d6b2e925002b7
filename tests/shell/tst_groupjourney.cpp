// End to end through the real application objects against the local campus server
// (build/campus-sim) and a real broker: the creator of a sample group opens its chat,
// the chat's info button opens the group's detail screen with the QR code the server
// draws, and the creator renames the group, silences it and dissolves it; each change
// reaches the local directory through the refresh that follows it.

#include "AppFixture.h"

#include "data/store/ContactDao.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "groups/GroupDetailController.h"
#include "messaging/MessageViewController.h"
#include "platform/AlertFeedback.h"
#include "platform/ChoiceDialog.h"
#include "platform/ImageView.h"
#include "platform/PictureButton.h"
#include "platform/ScrollView.h"
#include "platform/Switch.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
const QString kGroup = QStringLiteral("usergrp_1001");
} // namespace

class TestGroupJourney : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    LocalCampus campus;
    OrvaneAppDelegate *app = nullptr;

private slots:
    void initTestCase()
    {
        AlertFeedback::setSoundOutputEnabled(false);
        AppFixture::storeSignedInUser(QStringLiteral("20100006"));
        QVERIFY(campus.start());
        app = campus.launchSignedIn();
        QVERIFY(app);
        // The first check-in brings the directory with the group.
        QTRY_VERIFY_WITH_TIMEOUT(ContactDao::getContactById(kGroup).has_value(), 15000);
    }

    void cleanupTestCase() { campus.stop(); }

    void creatorManagesTheGroup()
    {
        MessageSession session;
        session.setSess_id(QStringLiteral("p2g_") + kGroup);
        session.setTitle(QStringLiteral("星园摄影协会"));
        session.setSessionType(QStringLiteral("p2g"));
        session.setOppositeId(kGroup);
        session.setIsremind(QStringLiteral("1"));
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session));
        auto *chat = new MessageViewController;
        chat->setSessionId(QStringLiteral("p2g_") + kGroup);
        app->rootNavigationController()->pushViewController(chat, false);
        QTRY_VERIFY(chat->isVisible());
        QTest::mouseClick(chat->rightInfoBtn(), Qt::LeftButton);
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("GroupDetailController"));
        auto *detail = qobject_cast<GroupDetailController *>(app->rootNavigationController()->topViewController());
        QTRY_VERIFY(detail->isVisible());
        QVERIFY(detail->isCreator());
        QVERIFY(!detail->dropGroupButton()->isHidden());
        // The server draws the group's QR code; the screen shows it.
        QTRY_VERIFY_WITH_TIMEOUT(detail->qrCodeUrl().endsWith(QStringLiteral("/fe/qrcode/usergrp_1001.png")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(detail->qrCodeImage()->image().width() > 100, 10000);

        // Renamed: the refresh stores the new name and retitles the chat too.
        ScreenFixture::typeInto(detail->setGroupName(), QStringLiteral("光影社"));
        QTest::mouseClick(detail->renameButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ScreenFixture::notices(detail).contains(QStringLiteral("修改群组名称成功！")), 10000);
        QCOMPARE(ContactDao::getContactById(kGroup)->mNAME(), QStringLiteral("光影社"));
        QCOMPARE(chat->labelTitle()->text(), QStringLiteral("光影社"));

        // Silenced.
        QTest::mouseClick(detail->muteSwitch(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ScreenFixture::notices(detail).contains(QStringLiteral("设置成功！")), 10000);
        QCOMPARE(ContactDao::getContactById(kGroup)->mIS_ACTIVATED(), QStringLiteral("0"));

        // Dissolved, after the confirmation: the group leaves the directory.
        detail->page()->setContentOffset(QPointF(0, 200));
        QTest::mouseClick(detail->dropGroupButton(), Qt::LeftButton);
        QVERIFY(AlertView::visibleAlertWithTag(GroupDetailController::kDropConfirmTag));
        AlertView::visibleAlertWithTag(GroupDetailController::kDropConfirmTag)->pressButtonAtIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(AlertView::visibleAlerts().size() == 1
                                     && AlertView::visibleAlerts().first()->message() == QStringLiteral("解散群组成功！"),
                                 10000);
        QVERIFY(ContactDao::getContactByWhere("where ID=? and OPERATE='U'", {kGroup}).isEmpty());
        QVERIFY(!MessageSessionDao::queryMsgSessionById(QStringLiteral("p2g_") + kGroup));
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QTRY_COMPARE(app->rootNavigationController()->viewControllers().size(), 1);
    }
};

QTEST_MAIN(TestGroupJourney)
#include "tst_groupjourney.moc"
