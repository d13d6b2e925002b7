// The group name and head-image editor against the campus-server double: the name's
// length rule, an unchanged name, every outcome of a rename and its refresh, and the
// head image change with an injected picture (upload, "updateGrpHeadImg", the alert
// after the server's answer, the picture shown only once accepted), a discussion
// group that has no picture of its own, the back button and where notices show.


#include "data/store/ContactDao.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "data/TabRefresh.h"
#include "groups/EditGroupImgViewController.h"
#include "platform/ImagePicker.h"
#include "platform/ImageView.h"
#include "platform/ProgressHUD.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/TakePhotoController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Lets Reply travel through QVariant, which addColumn<Reply> and QFETCH rely on in the data-driven
// tests below. The macro specialises a Qt template, so it has to stay at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
const QString kMe = QStringLiteral("u_me");
const QString kGroup = QStringLiteral("usergrp_1");
// Made of "p2g_" and the value of kGroup. The two must change together, because nameLength looks
// up the renamed group's session by this id.
const QString kSession = QStringLiteral("p2g_usergrp_1");

// Builds one directory row. The same shape serves as a stored row in init() and as an update
// inside a "refreshAdBook" answer. The kind goes into ORG_TYPE: "Group" for kGroup, "Chat" for the
// discussion group.
QVariantMap group(const QString &id, const QString &name, const QString &kind)
{
    return {{"PK_ID", id}, {"ID", id}, {"NAME", name}, {"REF_ID", "usergrp"}, {"TYPE", "O"}, {"OPERATE", "U"},
            {"QP", id}, {"HEAD_IMG", "/head/" + id + ".png"}, {"ORG_TYPE", kind}, {"CREATE_USER", kMe},
            {"HAS_CHILD", "1"}};
}

// Wraps rows as the body of a "refreshAdBook" answer. With no argument the list is empty, so the
// refresh succeeds and brings no changed row.
QVariantMap txl(const QVariantList &updates = {})
{
    return {{"txl", QVariantMap{{"version", "9"}, {"updates", updates}}}};
}

// Deliberately not square, so that cropping shows in the result: the shorter side gives an 800 x
// 800 square, and 30 % of 800 is the 240 that headImage expects. Another size here changes that
// number.
QImage picked()
{
    QImage picture(1000, 800, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 200));
    return picture;
}
} // namespace

// Each case scripts the server double's answers, opens the editor over a plain screen, acts
// through its widgets, then checks the requests that arrived, the stored rows and what the screens
// show. The double lives as long as the test object, while the screen stack is built anew for each
// case, so whatever a case sets on the double or in static state has to be undone in init() or
// cleanup().
class TestGroupEditor : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // The screen under the editor. Tests look here for the notice once the editor has been left.
    // As a QPointer it turns null when the stack destroys the screen.
    QPointer<BaseViewController> below;

    // Leaves two screens on the stack, so that leaving the editor has somewhere to go and
    // stack->top() tells whether it was left. The group id is set before the push, so the editor
    // knows its group by the time it appears.
    EditGroupImgViewController *openEditor(const QString &groupId = kGroup)
    {
        below = stack->push(new BaseViewController); // the group information screen
        auto *editor = new EditGroupImgViewController;
        editor->setGroupId(groupId);
        stack->push(editor);
        // QTRY_VERIFY leaves its function with a bare return when it fails, which would not
        // compile in a function returning a pointer. The lambda confines that return: a failure is
        // still recorded, but the caller goes on with the editor.
        [&] { QTRY_VERIFY(editor->isVisible()); }();
        return editor;
    }

    void submit(EditGroupImgViewController *editor, const QString &name)
    {
        ScreenFixture::typeInto(editor->groupName(), name);
        QTest::mouseClick(editor->finishButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    // Runs before every test function and again before every data row, so rows of one table do not
    // see each other's contacts or sessions.
    void init()
    {
        ScreenFixture::freshStart(server, kMe);
        // The flag is static and outlives a case. Cleared here, it can only be set by the case
        // itself, which is what backSetsTheRefreshFlag needs in order to prove anything.
        TabRefresh::setNeeded(false);
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {group(kGroup, "项目组", "Group"), group("usergrp_c", "讨论组", "Chat")}, true));
        // renameOutcomes checks that no session is made for the group, so none may be left from an
        // earlier case.
        MessageSessionDao::deleteMessageSessionAll();
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    void cleanup()
    {
        // The stack goes first, so that answers still held are let go only after this case's
        // screens have been taken down.
        stack.reset();
        server.setUploadHandler({});
        server.releaseHeldReplies();
        ImagePicker::setInjectedPicture(std::nullopt);
        for (const char *command : {"updateGrpName", "updateGrpHeadImg", "refreshAdBook"})
            server.clearReply(QLatin1String(command));
        // The head image cases replace the upload answer. This puts the general one back for the
        // next case, just as the loop above drops the command replies.
        server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/upload/file\"}"));
    }

    void opensWithTheStoredGroup()
    {
        EditGroupImgViewController *editor = openEditor();
        QCOMPARE(editor->labelTitle()->text(), QStringLiteral("修改头像与名称"));
        QCOMPARE(editor->groupName()->text(), QStringLiteral("项目组"));
        QCOMPARE(editor->groupName()->placeholderText(), QStringLiteral("请填写群名称(2-10个字)"));
        QCOMPARE(editor->sOldName(), QStringLiteral("项目组"));
        QCOMPARE(editor->headImage()->size(), QSize(46, 46));
        // Half of the 46-pixel side, so the picture is drawn as a full circle. The radius has to
        // follow if the size changes.
        QCOMPARE(editor->headImage()->cornerRadius(), 23.0);
        QCOMPARE(editor->headImage()->parentWidget(), editor->btImage());
        QCOMPARE(editor->finishButton()->text(), QStringLiteral("完成"));
    }

    // ---- name ----

    void nameLength_data()
    {
        // The rows sit on both sides of each limit and show that characters are counted, not
        // bytes: five letters and five Chinese characters make 10 and pass, though they take 20
        // bytes in UTF-8, while a single Chinese character takes three bytes and is still refused.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sent");
        QTest::newRow("1") << "甲" << false;
        QTest::newRow("2") << "甲乙" << true;
        QTest::newRow("10") << "abcde一二三四五" << true;
        QTest::newRow("11") << "abcdef一二三四五" << false;
    }
    void nameLength()
    {
        QFETCH(QString, name);
        QFETCH(bool, sent);
        // A stored session lets the case check that a rename reaches the session's title as well
        // as the contact row.
        MessageSession session;
        session.setSess_id(kSession);
        session.setTitle(QStringLiteral("项目组"));
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session));
        server.setReply("updateGrpName", Reply::success(QVariantMap{{"result", "1"}}));
        // The refresh answers with the group's row under its new name, as a server would after the
        // rename, so the contact read at the end agrees with it.
        server.setReply("refreshAdBook", Reply::success(txl({group(kGroup, name, "Group")})));
        // Held weakly because a successful rename leaves the editor, which may then be destroyed.
        QPointer<EditGroupImgViewController> editor = openEditor();
        submit(editor, name);
        if (!sent) {
            QTRY_VERIFY(ScreenFixture::notices(editor).contains(QStringLiteral("群名称需要2-10个字符")));
            // Gives a request that was wrongly sent time to arrive. Without this wait a count of 0
            // could merely mean that it was read too early.
            ScreenFixture::settle(server);
            QCOMPARE(server.count("updateGrpName"), 0);
            QCOMPARE(stack->top(), editor.data());
            return;
        }
        // The editor is gone after success, so the notice is expected on the screen beneath it.
        QTRY_VERIFY(ScreenFixture::notices(below).contains(QStringLiteral("修改成功！")));
        QCOMPARE(stack->top(), below.data());
        QCOMPARE(server.requests("updateGrpName").first().data,
                 (QVariantMap{{"groupId", kGroup}, {"groupName", name}}));
        QCOMPARE(MessageSessionDao::queryMsgSessionById(kSession)->title(), name);
        QCOMPARE(ContactDao::getContactById(kGroup)->mNAME(), name);
    }

    void unchangedNameSendsNothing()
    {
        EditGroupImgViewController *editor = openEditor();
        // Types one more character and deletes it again. The field has been edited, yet its text
        // equals the old name, so the case shows that the text is compared and not whether the
        // user touched the field.
        ScreenFixture::typeInto(editor->groupName(), QStringLiteral("x"), false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(editor->groupName()->text(), QStringLiteral("项目组"));
        QTest::mouseClick(editor->finishButton(), Qt::LeftButton);
        // Leaving the name as it was still counts as success for the user: the same notice and the
        // same return as after a real rename, only without any request.
        QTRY_VERIFY(ScreenFixture::notices(below).contains(QStringLiteral("修改成功！")));
        QCOMPARE(stack->top(), below.data());
        ScreenFixture::settle(server);
        QCOMPARE(server.count("updateGrpName"), 0);
        QCOMPARE(server.count("refreshAdBook"), 0);
    }

    void renameOutcomes_data()
    {
        // One row for each way a rename can fall short: the command refused, the refresh refused,
        // the refresh answer not storable, the command's answer lost. The refresh reply matters
        // only where the command was accepted.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Reply>("refresh");
        QTest::addColumn<QString>("notice");
        const Reply ok = Reply::success(QVariantMap{{"result", "1"}});
        QTest::newRow("refused") << Reply::failure(3, "只有群主可以修改群组名称") << Reply::success(txl())
                                 << "修改失败！只有群主可以修改群组名称";
        QTest::newRow("refresh refused") << ok << Reply::failure(2, "忙") << "修改成功：服务器同步失败！";
        // The answer reports success, but "updates" is a number where a list of rows belongs. The
        // rename therefore stands on the server while the local update fails, and the notice says
        // both.
        QTest::newRow("rows not stored") << ok << Reply::success(QVariantMap{{"txl", QVariantMap{{"updates", 5}}}})
                                         << "修改成功:本地更新失败！";
        QTest::newRow("lost") << Reply::drop() << Reply::success(txl()) << "网络超时，请稍后查看结果";
    }
    void renameOutcomes()
    {
        QFETCH(Reply, reply);
        QFETCH(Reply, refresh);
        QFETCH(QString, notice);
        server.setReply("updateGrpName", reply);
        server.setReply("refreshAdBook", refresh);
        EditGroupImgViewController *editor = openEditor();
        submit(editor, QStringLiteral("新名字"));
        QTRY_VERIFY(ScreenFixture::notices(editor).contains(notice));
        // The editor stays open in all four rows, including the two where the server did accept
        // the new name.
        QCOMPARE(stack->top(), editor);
        QVERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
        // No session was stored: none is made.
        QVERIFY(!MessageSessionDao::queryMsgSessionById(kSession));
    }

    void noticesAreCentredOnTheView()
    {
        EditGroupImgViewController *editor = openEditor();
        editor->showAlertHUD(QStringLiteral("群名称需要2-10个字符"));
        const QList<NoticeOverlay *> shown = NoticeOverlay::noticesInView(editor);
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->imageName().isEmpty());
        // The centre of a QRect is rounded to whole pixels, so the two centres may differ
        // slightly. The distance is the sum of both offsets: one pixel across and one down still
        // passes.
        QVERIFY((shown.first()->geometry().center() - editor->rect().center()).manhattanLength() <= 2);
        QVERIFY(editor->rect().contains(shown.first()->geometry()));
    }

    void backSetsTheRefreshFlag()
    {
        EditGroupImgViewController *editor = openEditor();
        editor->btnBack();
        // Checked at once, because the flag has to be set by the time btnBack() returns. Leaving
        // the screen may take longer, so the next line waits.
        QVERIFY(TabRefresh::needed());
        QTRY_COMPARE(stack->top(), below.data());
    }

    // ---- head image ----

    void headImage_data()
    {
        // The registration column is the answer to "updateGrpHeadImg", which the "upload failed"
        // row never gets as far as sending. The alert column also selects the branch in headImage,
        // so its texts must match the ones compared there.
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<Reply>("registration");
        QTest::addColumn<QString>("alert");
        QTest::newRow("upload failed") << false << Reply::success() << "更新头像失败！";
        QTest::newRow("command refused") << true << Reply::failure(3, "只有群主可以修改群组头像")
                                         << "更新头像失败！只有群主可以修改群组头像";
        // Sent, and no answer came: not known; found out by the directory read.
        QTest::newRow("command lost") << true << Reply::drop() << "网络超时，请稍后查看结果";
        QTest::newRow("accepted") << true << Reply::success(QVariantMap{{"result", "1"}}) << "更新头像成功!";
        // The success flag alone decides: no "result" is asked of the answer.
        QTest::newRow("accepted without result") << true << Reply::success() << "更新头像成功!";
    }
    void headImage()
    {
        QFETCH(bool, uploaded);
        QFETCH(Reply, registration);
        QFETCH(QString, alert);
        const bool accepted = alert == QStringLiteral("更新头像成功!");
        const bool known = alert != QStringLiteral("网络超时，请稍后查看结果");
        ImagePicker::setInjectedPicture(picked());
        server.setUploadReply(uploaded ? QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/7_pic.png\"}")
                                       : QByteArrayLiteral("{\"STATUS\":\"FAILED\"}"));
        server.setReply("updateGrpHeadImg", registration);
        server.setReply("refreshAdBook", Reply::success(txl()));
        // Held back so that the state between sending the command and its answer can be looked at.
        // Otherwise the overlay might be gone before it was checked.
        server.holdReplies("updateGrpHeadImg");
        const int uploadsBefore = server.uploads().size();
        // A command whose answer is lost is found out by reads two transfer timeouts after
        // it went: short ones here, soon asked again, so that the case ends with its road.
        std::optional<ScreenFixture::LostAnswers> lost;
        // Only the lost row needs the short times. The optional is declared outside the condition
        // so that they last to the end of the function, through the long wait in the last branch.
        if (!known)
            lost.emplace(300, 20, 40);

        EditGroupImgViewController *editor = openEditor();
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QVERIFY(editor->takephoto());
        QCOMPARE(editor->takephoto()->type(), 1);
        QVERIFY(editor->takephoto()->isEdit());
        QTRY_COMPARE(server.uploads().size(), uploadsBefore + 1);
        QVERIFY(server.uploads().last().fields.value(QStringLiteral("SavePath")).startsWith("HEAD_IMG/"));
        if (uploaded) {
            // The command is out: the loading overlay holds the editor until its answer.
            QTRY_COMPARE(server.heldCount(), 1);
            QCOMPARE(ProgressHUD::allHUDsForView(editor).size(), 1);
            // Going back is tried while the overlay is up and must have no effect: the editor is
            // still on top and no alert has appeared yet.
            editor->btnBack();
            QCOMPARE(stack->top(), editor);
            QVERIFY(AlertView::visibleAlerts().isEmpty());
        }
        server.releaseHeldReplies();

        QTRY_VERIFY(ScreenFixture::alertWith(alert));
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(ScreenFixture::alertWith(alert)->title(), QStringLiteral("提示"));
        QCOMPARE(server.count("updateGrpHeadImg"), uploaded ? 1 : 0);
        if (uploaded)
            QCOMPARE(server.requests("updateGrpHeadImg").first().data,
                     (QVariantMap{{"groupId", kGroup}, {"headImg", "/HEAD_IMG/7_pic.png"}}));
        QVERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
        if (accepted) {
            // The square crop, shrunk to 30 %, is what the editor now shows; then the refresh.
            QCOMPARE(editor->headImage()->image().size(), QSize(240, 240));
            // Waited for, since the refresh may reach the server after the alert is already up.
            QTRY_COMPARE(server.count("refreshAdBook"), 1);
        } else if (known) {
            QVERIFY(editor->headImage()->image().size() != QSize(240, 240));
            ScreenFixture::settle(server);
            QCOMPARE(server.count("refreshAdBook"), 0);
            // 1 where the upload worked and the server refused the command, 0 where the upload
            // itself failed: a definite refusal is not sent again. The cast gives both sides of
            // QCOMPARE the same type.
            QCOMPARE(server.count("updateGrpHeadImg"), int(uploaded));
        } else {
            QVERIFY(editor->headImage()->image().size() != QSize(240, 240));
            // What an outcome not known owes: the directory read, which tells whether the
            // picture is the group's. One begun two timeouts after the command went finds
            // it is not: it goes once more (lost again here), then never again, and the
            // alert says it failed in the place of the one that said it was not known.
            QTRY_VERIFY_WITH_TIMEOUT(ScreenFixture::alertWith(QStringLiteral("更新头像失败！")), 10000);
            QCOMPARE(AlertView::visibleAlerts().size(), 1);
            QVERIFY(server.count("refreshAdBook") >= 1);
            QCOMPARE(server.count("updateGrpHeadImg"), 2);
            // Once the second attempt has been settled, nothing may stay in the list of outcomes
            // still to be found out.
            QCOMPARE(DataEngine::getInstance()->owedFindings()->owedCount(), 0);
            QVERIFY(editor->headImage()->image().size() != QSize(240, 240));
        }
        QCOMPARE(stack->top(), editor);
    }

    // Two pictures picked while the first still goes up: the later one is the group's
    // picture, whichever upload answers first; the earlier sends nothing, says nothing.
    void latestHeadImagePickedWins()
    {
        ImagePicker::setInjectedPicture(picked());
        // Numbers the uploads in order of arrival, so g2 is the second pick even though its answer
        // is let go first. Both picks use the same picture, so only this address tells them apart.
        // The count sits behind a shared pointer because a lambda's captures are constant in its
        // body.
        server.setUploadHandler([uploaded = std::make_shared<int>(0)](const CampusServerDouble::Upload &) {
            return QStringLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/g%1.png\"}").arg(++*uploaded).toUtf8();
        });
        server.setReply("updateGrpHeadImg", Reply::success(QVariantMap{{"result", "1"}}));
        server.setReply("refreshAdBook", Reply::success(txl()));
        server.holdReplies(CampusServerDouble::kUploads);
        EditGroupImgViewController *editor = openEditor();
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(), 1);
        // Tapped again only after the first upload is known to be held, which fixes the order of
        // the two and proves that an upload under way does not block another pick.
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(), 2);
        QVERIFY(server.releaseLastHeldReply()); // the later upload answers first
        server.releaseHeldReplies();
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("更新头像成功!")));
        QTRY_COMPARE(server.count("refreshAdBook"), 1);
        // Leaves time for the earlier upload's answer to do harm, so that the count of one command
        // and one alert below covers both uploads.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("updateGrpHeadImg"), 1);
        QCOMPARE(server.requests("updateGrpHeadImg").first().data.value("headImg").toString(),
                 QStringLiteral("/HEAD_IMG/g2.png"));
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QVERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
    }

    // The signed-in user changes while "updateGrpHeadImg" is out and the editor stays:
    // the overlay goes at the answer, and no refresh follows for the next user.
    void headImageAnsweredForTheNextUser()
    {
        ImagePicker::setInjectedPicture(picked());
        server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/8_pic.png\"}"));
        server.setReply("updateGrpHeadImg", Reply::success(QVariantMap{{"result", "1"}}));
        server.setReply("refreshAdBook", Reply::success(txl()));
        server.holdReplies("updateGrpHeadImg");
        EditGroupImgViewController *editor = openEditor();
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(editor).size(), 1);

        // The switch has to fall between the command's arrival at the server and the release of
        // its answer: the request belongs to the first user, the answer finds the second.
        ScreenFixture::signIn(QStringLiteral("u2021010009"));
        server.releaseHeldReplies();
        // The overlay must go even though the answer is otherwise ignored, or the editor would
        // stay blocked for the user who is now signed in.
        QTRY_VERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
        ScreenFixture::settle(server);
        QCOMPARE(server.count("refreshAdBook"), 0);
        QVERIFY(!ScreenFixture::alertWith(QStringLiteral("更新头像成功!")));
        QCOMPARE(stack->top(), editor);
    }

    void discussionGroupIgnoresHeadImageTaps()
    {
        ImagePicker::setInjectedPicture(picked());
        const int uploadsBefore = server.uploads().size();
        // This row was stored with the kind "Chat". A picture is injected all the same, so a tap
        // that did get through would show up as an upload.
        EditGroupImgViewController *editor = openEditor("usergrp_c");
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QVERIFY(!editor->takephoto());
        ScreenFixture::settle(server);
        QCOMPARE(server.uploads().size(), uploadsBefore);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGroupEditor)
#include "tst_groupeditor.moc"
