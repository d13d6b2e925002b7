// End to end through the real application objects against the local campus server
// (build/campus-sim) and a real broker: a signed-in sample student opens the
// information screen of a group she belongs to (labels, members, role, QR code,
// mute), of a group she does not (administrators, "申请入群"), and answers an
// invitation that arrived by push: the detail screen hands the answer to its
// listener, which accepts at the server and refreshes the directory.

#include "AppFixture.h"

#include "data/DirectoryRefresh.h"
#include "data/MsgEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/MessageDao.h"
#include "groups/GroupInfoViewController.h"
#include "groups/JoinGrpValidateViewController.h"
#include "groups/QRcodeViewController.h"
#include "platform/AlertFeedback.h"
#include "platform/ChoiceDialog.h"
#include "platform/NoticeOverlay.h"
#include "platform/PictureButton.h"
#include "platform/Switch.h"
#include "platform/ViewTags.h"
#include "support/MosquittoBroker.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString kStudent = QStringLiteral("u2021010001");

// What the verification inbox does with an accepted invitation.
class AcceptingListener : public QObject, public OnOperateButtonClick
{
public:
    // Sets its flags at three separate moments: answered during the click itself, accepted when
    // the server replies, refreshed when the directory refresh that follows has ended. A refusal
    // stops after the first, and nothing goes to the server.
    void onOperateButtonClick(const Message &message, bool acceptOrNot) override
    {
        answered = true;
        if (!acceptOrNot)
            return;
        // The push carries its detail as JSON text inside one message field. Text that doesn't
        // parse gives an empty map, so both ids below would go out as invalid values.
        const QVariantMap detail = ORMRecord::parseJsonObject(
                                       message.getValue(QStringLiteral("detail")).toString())
                                       .value_or(QVariantMap());
        // The reply handler and the refresh it starts both hold a bare pointer to this listener,
        // so the listener has to live until both have ended.
        DataEngine::getInstance()->serverCall(
            QStringLiteral("acceptJoinGrpRequest"),
            {{QStringLiteral("groupId"), detail.value(QStringLiteral("groupId"))},
             {QStringLiteral("inviteUserId"), detail.value(QStringLiteral("userId"))}},
            [this](bool success, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
                accepted = success;
                // The refresh waits for the server's yes, so that the directory it fetches can
                // already count the student as a member.
                if (success)
                    DirectoryRefresh::start(this, [this](DirectoryRefresh::Outcome o, const QString &) {
                        // Any outcome other than Done leaves the flag false, and the waiting test
                        // then times out instead of passing.
                        refreshed = o == DirectoryRefresh::Outcome::Done;
                    });
            });
    }
    bool answered = false;
    bool accepted = false;
    bool refreshed = false;
};

// Gathers the texts of all notices in the view, so a caller can look for one without depending on
// how many are up or in which order.
QStringList noticesOf(QWidget *view)
{
    QStringList texts;
    for (NoticeOverlay *n : NoticeOverlay::noticesInView(view))
        texts.append(n->text());
    return texts;
}
} // namespace

// Qt Test runs the slots in the order they are declared, and the three tests share one
// application, server process and broker. Each test therefore ends back at the root screen, where
// the next one starts.
class TestGroupInfoRoad : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    MosquittoBroker broker;
    QProcess sim;
    std::unique_ptr<OrvaneAppDelegate> app;
    // Known only once the server process has printed it; the expected QR address is built from it
    // as well.
    QString port;

    // The group id and kind are set before the push, so they are in place when the screen loads.
    // The tests use the returned pointer only to look at and click the screen; they never delete
    // it.
    GroupInfoViewController *openInfo(const QString &groupId, const QString &kind)
    {
        auto *screen = new GroupInfoViewController;
        screen->setGroupid(groupId);
        screen->setGrouptype(kind);
        app->rootNavigationController()->pushViewController(screen, false);
        return screen;
    }

private slots:
    // The order matters: the user is stored before the launch so that the application starts
    // signed in, the broker starts before the server, which is told its port, and the server
    // starts before the application, which needs both ports.
    void initTestCase()
    {
        AlertFeedback::setSoundOutputEnabled(false);
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        QVERIFY(broker.start());
        // With both channels merged, the line announcing the port is found whether it goes to
        // standard output or to standard error.
        sim.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system pick a free port, so the real number has to be read from the
        // output.
        sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/campus-sim"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--push"),
                   QStringLiteral("127.0.0.1:%1").arg(broker.port())});
        QVERIFY(sim.waitForStarted(10000));
        QString log;
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        // readAll hands over each piece of output once, so every poll appends to the log and
        // matches against all that has come so far.
        QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromUtf8(sim.readAll()), listening.match(log).hasMatch()), 20000);
        port = listening.match(log).captured(1);

        StartupOptions options;
        options.serverHost = QStringLiteral("127.0.0.1");
        options.serverPort = port;
        options.pushHost = QStringLiteral("127.0.0.1");
        options.pushPort = QString::number(broker.port());
        options.filesUrl = QStringLiteral("http://127.0.0.1:%1/fe").arg(port);
        app = AppFixture::launch(options);
        QVERIFY(QTest::qWaitForWindowActive(app->window()));
        QTRY_COMPARE_WITH_TIMEOUT(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"), 15000);
        // The first check-in brings the student's directory with her groups.
        QTRY_VERIFY_WITH_TIMEOUT(ContactDao::getContactById(QStringLiteral("orggrp_3001")).has_value(), 15000);
        // A sign-in at the server brings the dictionary (the group labels among it) and
        // the sign-in pushes.
        DataEngine::getInstance()->serverCall(
            QStringLiteral("loginCheck"),
            {{QStringLiteral("USER_NAME"), QStringLiteral("2021010001")}, {QStringLiteral("USER_PASSWORD"), QStringLiteral("xingyuan")},
             {QStringLiteral("AddressBookVersion"), DataEngine::getInstance()->addressBookVersion()}},
            [](bool, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {});
        // The sign-in's reply handler is empty, so the stored rows are the sign that the
        // dictionary has landed. The label texts compared in the tests depend on it.
        QTRY_VERIFY_WITH_TIMEOUT(
            !DataDictDao::queryDataDict(QStringLiteral("where dicttypeId =?"), {QStringLiteral("8")}).isEmpty(), 15000);
        // The pushes that reached the session the sign-in replaced come with a check-in.
        DataEngine::getInstance()->checkin();
    }

    void cleanupTestCase()
    {
        // The client side goes first, the application and then the message engine, while the
        // server and broker they talk to are still up.
        app.reset();
        DataEngine::getInstance()->msgEngine()->shutdown();
        // A process that never started or has already ended is passed over; a running one gets
        // five seconds to finish before it is killed.
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(5000))
                sim.kill();
        }
        broker.stop();
    }

    void aMembersView()
    {
        GroupInfoViewController *screen = openInfo(QStringLiteral("orggrp_3001"), GroupInfoViewController::kPutong);
        // The leave button's text is the one to wait for; the comparisons after it read the screen
        // at once.
        QTRY_COMPARE_WITH_TIMEOUT(screen->btOperate()->text(), QStringLiteral("退群"), 10000);
        QCOMPARE(shownText(screen->Groupname()), QStringLiteral("计算机学院学生会"));
        QCOMPARE(shownText(screen->groupnumber()), QStringLiteral("  群成员（5人）"));
        QCOMPARE(shownText(screen->taglabel1()), QStringLiteral("编程"));
        QCOMPARE(shownText(screen->taglabel2()), QStringLiteral("音乐"));
        // isVisibleTo asks about the button's own state within the screen, whether or not the
        // screen itself is showing.
        QVERIFY(!screen->btaddtag()->isVisibleTo(screen));

        // The group's QR code, from the server's picture.
        QTest::mouseClick(screen->btqrcode(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->presentedViewController(), 10000);
        auto *qr = qobject_cast<QRcodeViewController *>(screen->presentedViewController());
        QVERIFY(qr);
        QCOMPARE(qr->imageUrl(), QStringLiteral("http://127.0.0.1:%1/fe/qrcode/orggrp_3001.png").arg(port));
        // The guarded pointer turns null when the object is destroyed, so the wait below proves
        // that a click on the picture deletes the screen, not merely hides it.
        QPointer<QRcodeViewController> guard(qr);
        QTest::mouseClick(qr, Qt::LeftButton);
        QTRY_VERIFY(!guard);

        // Muted at the server and in the store.
        QTest::mouseClick(screen->btswitch(), Qt::LeftButton);
        // The notice marks the end of the change, so the store is read right after it without
        // another wait.
        QTRY_VERIFY_WITH_TIMEOUT(noticesOf(screen).contains(QStringLiteral("设置成功！")), 10000);
        QCOMPARE(ContactDao::getContactById(QStringLiteral("orggrp_3001"))->mIS_ACTIVATED(), std::optional<QString>("0"));
        app->rootNavigationController()->popToRootViewControllerAnimated(false);
    }

    void aStrangersApplication()
    {
        GroupInfoViewController *screen = openInfo(QStringLiteral("usergrp_1006"), GroupInfoViewController::kOrganization);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(screen->Groupname()), QStringLiteral("星园文学社"), 10000);
        // For an outsider the same label counts administrators instead of members, and the list
        // below it holds that one person.
        QCOMPARE(shownText(screen->groupnumber()), QStringLiteral("  群管理员（1人）"));
        QCOMPARE(screen->groupUser()->unitList().first()->contact()->mNAME(), std::optional<QString>("郑丽"));
        QTest::mouseClick(screen->btOperate(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(AlertView::visibleAlerts().size() == 1, 10000);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("申请入群成功！"));
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
    }

    void anInvitationAccepted()
    {
        // Without this check, finding the group at the end would not show that accepting brought
        // it.
        QVERIFY(!ContactDao::getContactById(QStringLiteral("usergrp_1005")));
        // The sign-in at the server brought the sample university's invitation.
        QTRY_VERIFY_WITH_TIMEOUT(!MessageDao::queryMessageBySessionId(QStringLiteral("cmd_sendJoinGrpRequest")).isEmpty(),
                                 15000);
        const Message invitation = MessageDao::queryMessageBySessionId(QStringLiteral("cmd_sendJoinGrpRequest")).first();
        const QVariantMap detail
            = ORMRecord::parseJsonObject(invitation.getValue(QStringLiteral("detail")).toString()).value_or(QVariantMap());
        QCOMPARE(detail.value(QStringLiteral("groupId")).toString(), QStringLiteral("usergrp_1005"));

        AcceptingListener listener;
        auto *screen = new JoinGrpValidateViewController;
        screen->setGroupInfoDic(detail);
        screen->setMessage(invitation);
        screen->setOnOperateListener(&listener);
        app->rootNavigationController()->pushViewController(screen, false);
        // The name is there without waiting because it comes from the push's detail; the labels on
        // the next line have to be waited for.
        QCOMPARE(shownText(screen->GrpName()), QStringLiteral("星园围棋社"));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(screen->GrpTags()), QStringLiteral("读书"), 10000);
        QCOMPARE(screen->GrpUsers()->unitList().size(), 1);

        QTest::mouseClick(screen->acceptButton(), Qt::LeftButton);
        // No wait here: the listener is called within the click.
        QVERIFY(listener.answered);
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        // The refresh starts only in the success branch, so once this flag is set, accepted is set
        // too.
        QTRY_VERIFY_WITH_TIMEOUT(listener.refreshed, 10000);
        QVERIFY(listener.accepted);
        const std::optional<Contact> group = ContactDao::getContactById(QStringLiteral("usergrp_1005"));
        QVERIFY(group);
        QCOMPARE(group->mOPERATE(), std::optional<QString>("U"));
        QCOMPARE(group->mORG_TYPE(), std::optional<QString>("Group"));
    }
};

QTEST_MAIN(TestGroupInfoRoad)
#include "tst_groupinforoad.moc"
