// The profile screens of the "me" tab against the campus-server double: personal
// information (its label lookup, values too long for their rows), the e-mail and mobile editors (checks,
// visibility, saving on the way back), and the head-image and name editor with its
// upload and command.


#include "data/roads/CommandRoad.h"
#include "data/store/DataDictDao.h"
#include "data/TabRefresh.h"
#include "groups/selectLabelViewController.h"
#include "me/EditHeadImgViewController.h"
#include "me/EditMailViewController.h"
#include "me/EditMobileViewController.h"
#include "me/PersonalInforViewController.h"
#include "platform/Animations.h"
#include "platform/ImagePicker.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/ProgressHUD.h"
#include "platform/Switch.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"
#include "widgets/screen/TakePhotoController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The "result" in it matters here: the mobile, name and head-image commands count a successful
// reply without it as a failure.
const QVariantMap kSaved{{QStringLiteral("result"), QStringLiteral("1")}};

// Builds one dictionary entry. The id serves as the order too, and the value as the name. Most
// tests give the id and the value the same text. The entry "804" with the value "it's" is the one
// that shows that labels are not looked up by id.
QVariantMap label(const QString &id, const QString &value)
{
    return {{QStringLiteral("dictdataId"), id},         {QStringLiteral("dictdataName"), value},
            {QStringLiteral("dictdataOrder"), id},      {QStringLiteral("dictdataValue"), value},
            {QStringLiteral("dicttypeId"), QStringLiteral("8")}, {QStringLiteral("dictdataDesc"), QString()}};
}

// Reduces entries to their values, sorted, so that the order in which the dictionary returns them
// doesn't matter. An entry without a value counts as an empty string.
QStringList valuesOf(const QList<DataDict> &entries)
{
    QStringList values;
    for (const DataDict &d : entries)
        values.append(d.dictdataValue().value_or(QString()));
    values.sort();
    return values;
}

// Swipes right over the screen, as a user goes back.
void swipeBack(QWidget *view)
{
    // The swipe runs 180 to the right and only 5 down, so it is clearly horizontal. It starts 20
    // from the left edge, at half the height of the screen.
    const QPoint from(20, view->height() / 2);
    const QPoint to(200, view->height() / 2 + 5);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // A step half way, so that the screen sees a movement and not a single jump from the start to
    // the end.
    QTest::mouseMove(view, QPoint(110, from.y()));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}
}

// The tests share one server double and get a new stack for each data row. Several hold replies
// back or replace the upload handler, and cleanup() has to undo this or the next test would wait
// for answers that don't come.
class TestProfileEditors : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;

    // Finds the value of a row by its right alignment, which the title doesn't have. A null result
    // means that the row shows no value, and fieldsAndTheirEditors() relies on that.
    QLabel *valueLabelOf(PersonalInforViewController *screen, int row)
    {
        TableViewCell *cell = screen->tabview()->cellForRowAtIndexPath({0, row});
        // The alignment is a set of flags that can include a vertical part, so the one bit is
        // tested instead of comparing the whole.
        for (QLabel *l : cell->findChildren<QLabel *>())
            if (l->alignment() & Qt::AlignRight)
                return l;
        return nullptr;
    }

    // The picker hands back a picture of the colour, the file servlet answers `upload`
    // and the server takes the head image.
    void pickedAndTaken(Qt::GlobalColor color, const QByteArray &upload)
    {
        // The picture is already square, so its crop is the whole of it. The colour has no effect
        // on the results.
        QImage picture(400, 400, QImage::Format_RGB32);
        picture.fill(color);
        ImagePicker::setInjectedPicture(picture);
        server.setUploadReply(upload);
        // A test that wants to act while the command is out holds or delays this reply itself.
        server.setReply(QStringLiteral("updateHeadImg"), Reply::success(kSaved));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    void init()
    {
        ScreenFixture::freshStart(server);
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    // The order matters: the handler goes and the held replies are let out while the server still
    // has their requests, and then the screens are dropped. The replies set by the tests are
    // cleared last.
    void cleanup()
    {
        Animations::setEnabled(false);
        // An installed handler answers uploads in place of the upload reply. Left in place, it
        // would make the setUploadReply() calls of later tests useless.
        server.setUploadHandler({});
        // Lets out what a test held back and, after a failed check, may never have released.
        server.releaseHeldReplies();
        stack.reset();
        ImagePicker::setInjectedPicture(std::nullopt);
        server.clearReply(QStringLiteral("updateUserInfo"));
        server.clearReply(QStringLiteral("updateHeadImg"));
        server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/upload/file\"}"));
    }

    // ---- personal information ------------------------------------------------------

    void labelLookup_data()
    {
        // The stored text may use either comma, and may begin or end with one. Empty pieces are
        // dropped, so ",,，," finds nothing, and a label that isn't in the dictionary is left out
        // without an error.
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("each followed by a comma") << "801,802," << QStringList{"801", "802"};
        QTest::newRow("leading comma") << ",803" << QStringList{"803"};
        QTest::newRow("full-width commas") << "801，803" << QStringList{"801", "803"};
        // The labels are looked up in a database, where a quote pasted into a statement would end
        // the string early. This row finds its label only if the quote is treated as data.
        QTest::newRow("a quote in a label") << "it's," << QStringList{"it's"};
        QTest::newRow("an unknown label") << "999," << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("only commas") << ",,，," << QStringList();
    }

    // Checks the lookup twice: called directly, and through the labels row, where the same entries
    // must arrive in the picker as its selection.
    void labelLookup()
    {
        QFETCH(QString, tags);
        QFETCH(QStringList, found);
        // The dictionary is filled before the lookup, because the lookup returns entries of this
        // table and not the texts from the stored value.
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({label("801", "801"), label("802", "802"), label("803", "803"),
                                                          label("804", "it's")}));
        QCOMPARE(valuesOf(PersonalInforViewController::getlabelDictArr(tags)), found);

        // The labels row opens the picker with those labels ticked.
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), tags);
        // The tags have to be stored before this push and the tap that follows, which hand them on
        // to the picker.
        auto *info = stack->push(new PersonalInforViewController);
        info->tabview()->tapRowAtIndexPath({1, 0});
        auto *picker = qobject_cast<selectLabelViewController *>(stack->top());
        QVERIFY(picker);
        QCOMPARE(picker->sLabelType(), QStringLiteral("personlable"));
        QCOMPARE(valuesOf(*picker->selectedLabel()), found);
    }

    // Labels whose answer was lost show as asked in the picker opened again meanwhile,
    // and "确定" there asks the same again, which sends nothing: nothing older is sent.
    void labelsReopenedWhileFoundOut()
    {
        ScreenFixture::LostAnswers lost;
        server.setReply(QStringLiteral("updateUserInfo"), Reply::success(kSaved));
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({label("801", "801"), label("802", "802")}));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("801"));
        auto *info = stack->push(new PersonalInforViewController);
        // Taps the labels row and returns the picker on top, or null if another screen is there.
        // That is why each use is followed by a QVERIFY.
        const auto openPicker = [&] {
            info->tabview()->tapRowAtIndexPath({1, 0});
            return qobject_cast<selectLabelViewController *>(stack->top());
        };
        // The picker is left twice in this test and may be deleted then, so it is held by a
        // pointer that turns null by itself.
        QPointer<selectLabelViewController> picker = openPicker();
        QVERIFY(picker);
        picker->tabLable()->tapRowAtIndexPath({0, 1}); // 802 ticked as well
        // The server stops answering before "确定" is pressed, so the screen can't learn whether the
        // change was made.
        server.pause();
        picker->confirmBtn();
        QTRY_COMPARE(stack->top(), info); // not known: the picker goes, saying so
        server.resume();
        picker = openPicker();
        QVERIFY(picker);
        // 802 is ticked although no answer has confirmed it: the picker starts from what was asked
        // for, not from the "801" stored at the beginning.
        QCOMPARE(valuesOf(picker->workingLabel()), (QStringList{"801", "802"}));
        picker->confirmBtn();
        QTRY_COMPARE(stack->top(), info);
        // Gives requests still under way time to arrive, so that the loop below sees the late ones
        // as well.
        ScreenFixture::settle(server);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_TAGS")), QStringLiteral("801,802"));
        // How many requests went out is left open, but none may carry an older selection such as
        // "801" alone. The labels are sorted first, because their order in the text says nothing.
        for (const CampusServerDouble::Request &r : server.requests(QStringLiteral("updateUserInfo")))
            QCOMPARE(CommandRoad::sortedList(r.data.value(QStringLiteral("userTags")).toString()), QStringLiteral("801,802"));
    }

    // A value longer than its row ends in "…" after a beginning of itself, never cut
    // into another value, and the whole stays in its tooltip; one that fits shows whole.
    void longValuesEndInAnEllipsis_data()
    {
        // The row and the key have to belong together: the e-mail is in row 4 and the department
        // in row 1.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fits");
        // 25 characters don't fit into the row, while the 13 of the next address do.
        QTest::newRow("a student's e-mail") << 4 << "USER_EMAIL" << "2021010001@stu.xyu.edu.cn" << false;
        QTest::newRow("a short e-mail") << 4 << "USER_EMAIL" << "zm@xyu.edu.cn" << true;
        QTest::newRow("a long department") << 1 << "LOGIN_USER_DEPT" << "计算机科学与技术学院软件工程系" << false;
    }
    void longValuesEndInAnEllipsis()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, fits);
        ScreenFixture::setGlobal(key, value);
        auto *info = stack->push(new PersonalInforViewController);
        QLabel *label = valueLabelOf(info, row);
        QVERIFY(label);
        // The label keeps the whole value as its text. It is shortened only for display, so code
        // that reads text() still gets all of it.
        QCOMPARE(label->text(), value);
        const QString line = PlainText::elidedLine(label);
        if (fits) {
            QCOMPARE(line, value);
            // A value that is fully visible must not get a tooltip, so a tooltip tells the user
            // that something was left out.
            QVERIFY(label->toolTip().isEmpty());
        } else {
            // The last character must be "…", and what is left without it has to be the beginning
            // of the value. The size check rules out a line that is nothing but "…".
            QVERIFY2(line.size() > 1 && line.endsWith(QStringLiteral("…")) && value.startsWith(line.chopped(1)),
                     qPrintable(line));
            // Asks only that the value is in the tooltip, so the tooltip may hold more than the
            // bare text.
            QVERIFY(label->toolTip().contains(value));
        }
    }

    // Goes through the rows of section 0: which show a value, which open an editor, and which are
    // read again when the user comes back.
    void fieldsAndTheirEditors()
    {
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TYPE"), QStringLiteral("T"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_DEPT"), QStringLiteral("计算机学院"));
        ScreenFixture::setGlobal(QStringLiteral("USER_MOBILE"), QString());
        ScreenFixture::setGlobal(QStringLiteral("USER_EMAIL"), QStringLiteral("zm@xyu.edu.cn"));
        auto *info = stack->push(new PersonalInforViewController);
        // The list follows the row order and keeps an empty string for a value that is missing, so
        // the positions don't shift.
        QCOMPARE(info->userinfo(),
                 (QStringList{QStringLiteral("教职工"), QStringLiteral("计算机学院"), QString(), QString(),
                              QStringLiteral("zm@xyu.edu.cn")}));
        QCOMPARE(valueLabelOf(info, 1)->text(), QStringLiteral("计算机学院"));
        QVERIFY(!valueLabelOf(info, 2)); // no sex: the title alone
        QVERIFY(!valueLabelOf(info, 3));
        // The colours tell the rows apart: #6495ed for the e-mail, which opens an editor, and
        // #a9a9a9 for the department, which doesn't.
        QVERIFY(valueLabelOf(info, 4)->styleSheet().contains(QColor(100, 149, 237).name()));
        QVERIFY(valueLabelOf(info, 1)->styleSheet().contains(QColor(169, 169, 169).name()));

        // Taps on the first three rows must leave the screen on top, since their values can't be
        // edited here.
        for (int row = 0; row < 3; ++row) {
            info->tabview()->tapRowAtIndexPath({0, row});
            QCOMPARE(stack->top(), info);
        }
        // An empty mobile number still opens its editor; what the editor stores shows on return.
        info->tabview()->tapRowAtIndexPath({0, 3});
        QCOMPARE(stack->topClass(), QStringLiteral("EditMobileViewController"));
        // Both values change while the editor is open. On return the mobile number must be the new
        // one and the department the old one, which shows which of the two is read again.
        ScreenFixture::setGlobal(QStringLiteral("USER_MOBILE"), QStringLiteral("13800000000"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_DEPT"), QStringLiteral("教务处"));
        // Without an animation the return is complete when the call ends, so the rows can be read
        // at once.
        stack->nav()->popViewControllerAnimated(false);
        QCOMPARE(valueLabelOf(info, 3)->text(), QStringLiteral("13800000000"));
        QCOMPARE(valueLabelOf(info, 1)->text(), QStringLiteral("计算机学院")); // read at load only
        info->tabview()->tapRowAtIndexPath({0, 4});
        QCOMPARE(stack->topClass(), QStringLiteral("EditMailViewController"));

        stack->nav()->popViewControllerAnimated(false);
        // Cleared just before leaving, so that it must be btnBack() that sets it.
        TabRefresh::setNeeded(false);
        info->btnBack();
        QVERIFY(TabRefresh::needed());
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
    }

    // ---- e-mail and mobile editors ---------------------------------------------------

    void emailCheck_data()
    {
        // The rows mark out the accepted form: letters, digits and the signs . _ % + - before the
        // "@", then a domain whose last part has two to four letters. Upper case is accepted.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "zhaomin@xyu.edu.cn" << true;
        QTest::newRow("every allowed sign") << "A.b_c%d+e-f@x-y.Z9.COM" << true;
        QTest::newRow("one letter at the end") << "a@b.c" << false;
        QTest::newRow("two letters") << "a@b.cn" << true;
        QTest::newRow("four letters") << "a@b.info" << true;
        QTest::newRow("five letters") << "a@b.infos" << false;
        QTest::newRow("a blank") << "zhao min@xyu.cn" << false;
        // The text isn't trimmed before the check, so a single blank at the end makes it invalid.
        // The check for mobile numbers differs here and accepts blanks around the number.
        QTest::newRow("trailing blank") << "zm@xyu.cn " << false;
        QTest::newRow("no @") << "zhaomin.xyu.cn" << false;
        QTest::newRow("nothing before @") << "@xyu.cn" << false;
        QTest::newRow("no dot after @") << "zm@xyucn" << false;
        QTest::newRow("empty") << "" << false;
    }

    // The check is a static function, so it is called without opening a screen or storing a value.
    void emailCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(EditMailViewController::isEmail(text), valid);
    }

    void integerCheck_data()
    {
        // Accepts an integer with an optional sign and with blanks or line breaks around it.
        // Anything else between or after the digits makes it invalid, so "0731-8861" fails
        // although it is a common way to write a phone number.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("mobile number") << "13800000000" << true;
        QTest::newRow("blanks around") << "  13800000000 " << true;
        QTest::newRow("line breaks around") << "\n138\n" << true;
        QTest::newRow("leading minus") << "-12" << true;
        QTest::newRow("leading plus") << "+8613800000000" << true;
        // Twenty digits don't fit into 64 bits either. The size must not decide, since the text is
        // kept as text and never used as a number.
        QTest::newRow("beyond 32 bits") << "99999999999999999999" << true;
        QTest::newRow("blank between digits") << "138 0000" << false;
        QTest::newRow("a letter") << "138a" << false;
        QTest::newRow("a sign alone") << "+" << false;
        QTest::newRow("a dash inside") << "0731-8861" << false;
        QTest::newRow("a decimal point") << "1.5" << false;
        QTest::newRow("empty") << "" << false;
    }

    void integerCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(EditMobileViewController::isPureInt(text), valid);
    }

    void visibility_data()
    {
        // The state adds 1 for friends and 2 for groups: "2" means groups alone and "3" means
        // both. A value outside 0 to 3, an empty one or none at all counts as "3", so both
        // switches are on.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("friendOn");
        QTest::addColumn<bool>("groupOn");
        QTest::newRow("3") << QVariant("3") << true << true;
        QTest::newRow("2") << QVariant("2") << false << true;
        QTest::newRow("1") << QVariant("1") << true << false;
        QTest::newRow("0") << QVariant("0") << false << false;
        QTest::newRow("empty") << QVariant("") << true << true;
        QTest::newRow("absent") << QVariant() << true << true;
        QTest::newRow("other") << QVariant("9") << true << true;
    }

    // Both editors read the same stored state, so one row checks the two of them.
    void visibility()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, friendOn);
        QFETCH(bool, groupOn);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_LINKINFOSTATE"), stored);
        auto *mail = stack->push(new EditMailViewController);
        QCOMPARE(mail->btfriend()->isOn(), friendOn);
        QCOMPARE(mail->btgroup()->isOn(), groupOn);
        auto *mobile = stack->push(new EditMobileViewController);
        QCOMPARE(mobile->friendSwitchBtn()->isOn(), friendOn);
        QCOMPARE(mobile->groupSwitchBtn()->isOn(), groupOn);
        // The way back from the switches to the state. "0" to "3" return as they were, while "9",
        // an empty value and an absent one come back as "3": friend on and group on give 1 + 2.
        QCOMPARE(ContactInfoEditor::stateFor(friendOn, groupOn),
            stored.toString() == QLatin1String("9") || stored.toString().isEmpty() ? QStringLiteral("3")
                                                                                   : stored.toString());
    }

    // Going back saves, but only if something was changed. With the e-mail and the switches as
    // stored, the editor must close without a request and without a notice.
    void leavingUnchangedSendsNothing()
    {
        ScreenFixture::setGlobal(QStringLiteral("USER_EMAIL"), QStringLiteral("zm@xyu.edu.cn"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_LINKINFOSTATE"), QStringLiteral("3"));
        auto *info = stack->push(new PersonalInforViewController);
        auto *mail = stack->push(new EditMailViewController);
        mail->btnBack();
        QCOMPARE(stack->top(), info);
        // A count of 0 proves something only after a late request has had the time to arrive.
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("updateUserInfo")), 0);
        QVERIFY(ScreenFixture::notices(info).isEmpty());
    }

    void checkFailedClosesWithItsNotice_data()
    {
        // The rows without typed text change a switch alone. The check still runs then, because
        // the e-mail or number is sent along with the state.
        QTest::addColumn<bool>("mailEditor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no e-mail, a switch changed") << true << "" << "修改失败，请输入正确的邮箱地址";
        QTest::newRow("bad e-mail") << true << "zm@xyu" << "修改失败，请输入正确的邮箱地址";
        QTest::newRow("no mobile, a switch changed") << false << "" << "修改失败，号码只能为纯数字";
        QTest::newRow("letters in the mobile") << false << "138abc" << "修改失败，号码只能为纯数字";
    }

    // A failed check doesn't keep the user in the editor: it closes, the change is dropped, and
    // the notice shows on the screen below.
    void checkFailedClosesWithItsNotice()
    {
        QFETCH(bool, mailEditor);
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        auto *info = stack->push(new PersonalInforViewController);
        // The casts give both branches the common base type. Pointers to two different derived
        // classes don't convert to each other, so the expression wouldn't compile without them.
        ContactInfoEditor *editor = mailEditor ? static_cast<ContactInfoEditor *>(new EditMailViewController)
                                               : static_cast<ContactInfoEditor *>(new EditMobileViewController);
        stack->push(editor);
        QLineEdit *field = editor->findChild<QLineEdit *>();
        if (!typed.isEmpty())
            ScreenFixture::typeInto(field, typed);
        // Makes sure that the editor holds exactly this text, and in the rows without typing that
        // it started empty.
        QCOMPARE(field->text(), typed);
        // Makes sure that there is a change to save. Without one, going back closes silently, as
        // leavingUnchangedSendsNothing() shows.
        QTest::mouseClick(editor->findChildren<Switch *>().first(), Qt::LeftButton);
        editor->btnBack();
        QCOMPARE(stack->top(), info);
        QCOMPARE(ScreenFixture::notices(info), QStringList{notice});
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("updateUserInfo")), 0);
    }

    void saving_data()
    {
        // "saved" decides about the number and the visibility together, since both travel in one
        // command. A lost answer leaves both as they were before.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("notice");
        QTest::newRow("saved") << Reply::success(kSaved) << true << "修改手机号码成功";
        // The server reports success, but without the "result" the editor counts it as a failure
        // and adds no reason.
        QTest::newRow("no result in the reply") << Reply::success(QVariantMap{{QStringLiteral("ok"), 1}}) << false
                                                << "修改手机号码失败";
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("手机号码已被使用")) << false
                                 << "修改手机号码失败：手机号码已被使用";
        // Sent, and no answer came: whether the number was changed is not known.
        QTest::newRow("connection dropped") << Reply::drop() << false << "网络超时，请稍后查看结果";
    }

    void saving()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, saved);
        QFETCH(QString, notice);
        // The answer waits a little, so that the user can try to leave meanwhile.
        server.setReply(QStringLiteral("updateUserInfo"), Reply(reply).delayed(300));
        ScreenFixture::setGlobal(QStringLiteral("USER_MOBILE"), QStringLiteral("13800000000"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_LINKINFOSTATE"), QStringLiteral("3"));
        auto *info = stack->push(new PersonalInforViewController);
        QPointer<EditMobileViewController> mobile = stack->push(new EditMobileViewController);
        // The blank in front passes the check, and the number is sent and stored with it. The text
        // isn't trimmed on the way.
        ScreenFixture::typeInto(mobile->textmobile(), QStringLiteral(" 13911112222"));
        // Turns the group switch off, which takes the state from "3" to "1".
        QTest::mouseClick(mobile->groupSwitchBtn(), Qt::LeftButton);
        mobile->btnBack();
        // Waits until the request has arrived, so that the attempts to leave fall between the
        // request and its delayed answer.
        QTRY_COMPARE(server.count(QStringLiteral("updateUserInfo")), 1);
        // While the save is out, going back again sends nothing more and stays.
        swipeBack(mobile);
        mobile->btnBack();
        QCOMPARE(stack->top(), mobile.data());
        QCOMPARE(server.requests(QStringLiteral("updateUserInfo")).first().data,
                 (QVariantMap{{QStringLiteral("phone"), QStringLiteral(" 13911112222")},
                              {QStringLiteral("linkInfoState"), QStringLiteral("1")}}));
        QTRY_COMPARE(stack->top(), info);
        QCOMPARE(ScreenFixture::notices(info), QStringList{notice});
        // Both globals must be stored by the time the editor has closed, as nothing here waits for
        // them.
        QCOMPARE(ScreenFixture::global(QStringLiteral("USER_MOBILE")),
            saved ? QStringLiteral(" 13911112222") : QStringLiteral("13800000000"));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_LINKINFOSTATE")),
            saved ? QStringLiteral("1") : QStringLiteral("3"));
        // A command whose connection dropped may be sent a second time, while the other rows allow
        // one request. This is also what shows that the swipe and the second btnBack() sent
        // nothing more.
        QVERIFY(server.count(QStringLiteral("updateUserInfo"))
            <= (QByteArray(QTest::currentDataTag()) == "connection dropped" ? 2 : 1));
    }

    // A change in the e-mail editor shows in the mobile editor, because both use one stored state.
    // Friends off takes it from "3" to "2".
    void switchOnlyChangeIsSharedByBothEditors()
    {
        server.setReply(QStringLiteral("updateUserInfo"), Reply::success(kSaved));
        ScreenFixture::setGlobal(QStringLiteral("USER_EMAIL"), QStringLiteral("zm@xyu.edu.cn"));
        ScreenFixture::setGlobal(QStringLiteral("USER_MOBILE"), QStringLiteral("13800000000"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_LINKINFOSTATE"), QStringLiteral("3"));
        auto *info = stack->push(new PersonalInforViewController);
        auto *mail = stack->push(new EditMailViewController);
        QTest::mouseClick(mail->btfriend(), Qt::LeftButton);
        mail->btnBack();
        QTRY_COMPARE(stack->top(), info);
        // The e-mail goes along although it wasn't touched, because the command carries the value
        // and the state together.
        QCOMPARE(server.requests(QStringLiteral("updateUserInfo")).first().data,
                 (QVariantMap{{QStringLiteral("email"), QStringLiteral("zm@xyu.edu.cn")},
                              {QStringLiteral("linkInfoState"), QStringLiteral("2")}}));
        auto *mobile = stack->push(new EditMobileViewController);
        // The second editor is built after the answer was stored, so it shows "2": friends off,
        // groups on.
        QVERIFY(!mobile->friendSwitchBtn()->isOn());
        QVERIFY(mobile->groupSwitchBtn()->isOn());
    }

    // ---- head image and name -------------------------------------------------------

    void headImageRoad_data()
    {
        // Beyond the rows tested for the personal centre, a registration that succeeds without a
        // "result" is checked here. It counts as a failure and leaves the old image.
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<Reply>("registration");
        QTest::addColumn<bool>("changed");
        QTest::newRow("upload failed") << false << Reply::success(kSaved) << false;
        QTest::newRow("registration refused") << true << Reply::failure(2, QStringLiteral("头像文件不存在")) << false;
        QTest::newRow("registration without result") << true << Reply::success(QVariantMap()) << false;
        QTest::newRow("both accepted") << true << Reply::success(kSaved) << true;
    }

    void headImageRoad()
    {
        QFETCH(bool, uploaded);
        QFETCH(Reply, registration);
        QFETCH(bool, changed);
        // The square crop takes the shorter side, 800, and 30 % of it gives the 240 by 240
        // expected at the end.
        QImage picture(1000, 800, QImage::Format_RGB32);
        picture.fill(QColor(30, 140, 200));
        ImagePicker::setInjectedPicture(picture);
        if (!uploaded)
            server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"FAILED\"}"));
        else
            server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/7_pic.png\"}"));
        server.setReply(QStringLiteral("updateHeadImg"), registration);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_HEADIMG"), QStringLiteral("/head/old.png"));
        // The number of uploads is compared with what was there before, so the test doesn't depend
        // on uploads made by earlier ones.
        const int uploadsBefore = server.uploads().size();

        auto *editor = stack->push(new EditHeadImgViewController);
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QCOMPARE(editor->takephoto()->type(), 1);
        QVERIFY(editor->takephoto()->isEdit());
        QTRY_COMPARE(server.uploads().size(), uploadsBefore + 1);
        const CampusServerDouble::Upload sent = server.uploads().last();
        // The name on the server holds a whole number, which may be negative, and the id of the
        // signed-in user. The folder and the ending are fixed.
        QVERIFY(sent.fields.value(QStringLiteral("SavePath"))
                    .contains(QRegularExpression(QStringLiteral("^HEAD_IMG/pic_-?\\d+_u2021010001_iOS\\.png$"))));

        const QString message = changed ? QStringLiteral("更新头像成功!")
                                        : QStringLiteral("更新头像失败！") + ScreenFixture::reasonOf(registration);
        QTRY_VERIFY(ScreenFixture::alertWith(message));
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        // A path is registered only after the upload has returned one, so a failed upload sends no
        // command.
        QCOMPARE(server.count(QStringLiteral("updateHeadImg")), uploaded ? 1 : 0);
        if (uploaded)
            QCOMPARE(server.requests(QStringLiteral("updateHeadImg")).first().data,
                     (QVariantMap{{QStringLiteral("user_id"), QStringLiteral("u2021010001")},
                                  {QStringLiteral("headImg"), QStringLiteral("/HEAD_IMG/7_pic.png")}}));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")),
                 changed ? QStringLiteral("/HEAD_IMG/7_pic.png") : QStringLiteral("/head/old.png"));
        // Checked without waiting: the overlay must be gone when the alert shows.
        QVERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
        // The square crop of the picture, shrunk to 30 %, is what the screen now shows.
        if (changed)
            QCOMPARE(editor->headImage()->image().size(), QSize(240, 240));
    }

    void headImageScreenClosedBeforeTheReply()
    {
        TabRefresh::setNeeded(false);
        QImage picture(400, 400, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ImagePicker::setInjectedPicture(picture);
        server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/8_pic.png\"}"));
        // The delay leaves time to take the screen away after the command has arrived and before
        // it is answered.
        server.setReply(QStringLiteral("updateHeadImg"), Reply::success(kSaved).delayed(300));
        // Going back marks the tabs for a refresh.
        stack->push(new EditHeadImgViewController)->btnBack();
        QVERIFY(TabRefresh::needed());
        QCOMPARE(stack->nav()->viewControllers().size(), 1);

        // The first half has set the flag, so it is cleared again. Otherwise the check at the end
        // would pass without the answer having done anything.
        TabRefresh::setNeeded(false);
        QPointer<EditHeadImgViewController> editor = stack->push(new EditHeadImgViewController);
        editor->btHeadImgClick();
        // Once the command has arrived, the upload is over and only the delayed answer is missing.
        QTRY_COMPARE(server.count(QStringLiteral("updateHeadImg")), 1);
        // The screen goes (the stack is changed under it) before the server answers: the
        // head image is the one the server took, and the alert says so over the window.
        stack->nav()->popViewControllerAnimated(false);
        // The pointer turns null only when the editor is really deleted, so what follows can't
        // come from the editor itself.
        QTRY_VERIFY(!editor);
        QTRY_COMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/HEAD_IMG/8_pic.png"));
        QVERIFY(TabRefresh::needed());
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("更新头像成功!")));
    }

    // While "updateHeadImg" is out the loading overlay holds the editor: back does
    // nothing and the head image takes no second pick. The answer takes both away.
    void headImageCommandHoldsTheEditor()
    {
        pickedAndTaken(Qt::green, QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/9_pic.png\"}"));
        // The answer is kept back until the test releases it, so the checks in between don't
        // depend on timing as a delay would.
        server.holdReplies(QStringLiteral("updateHeadImg"));
        const int uploadsBefore = server.uploads().size();
        auto *editor = stack->push(new EditHeadImgViewController);
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(editor).size(), 1);

        // Called directly, because the function itself has to refuse while the command is out, not
        // just the button under the overlay.
        editor->btnBack();
        // A tap where the head image is, as the window delivers it, meets the overlay.
        QWindow *window = editor->window()->windowHandle();
        // A click sent straight to the button would reach it through the overlay. Sent to the
        // window at the same place, it goes to whatever lies on top there, so the position is
        // converted to window coordinates.
        const QPoint where = editor->btImage()->mapTo(editor->window(), editor->btImage()->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, {}, where);
        ScreenFixture::settle(server);
        QCOMPARE(stack->top(), editor);
        // One upload more than before, the one from the first pick: the tap on the overlay started
        // no second.
        QCOMPARE(server.uploads().size(), uploadsBefore + 1);
        QVERIFY(AlertView::visibleAlerts().isEmpty());

        server.releaseHeldReplies();
        QTRY_VERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("更新头像成功!")));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/HEAD_IMG/9_pic.png"));
        // With the overlay gone, the same call now leaves the editor.
        editor->btnBack();
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
        QCOMPARE(server.count(QStringLiteral("updateHeadImg")), 1);
    }

    void latestHeadImagePickedWins_data()
    {
        // The order of the answers is what varies. The order in which the pictures were picked
        // stays the same, so both rows expect the second.
        QTest::addColumn<bool>("reverse");
        QTest::newRow("uploads answered in order") << false;
        QTest::newRow("uploads answered in reverse order") << true;
    }

    // Two pictures picked while the first still goes up (no overlay while a file goes
    // up): the later one is the head image, whichever upload answers first; the earlier
    // one sends nothing and says nothing.
    void latestHeadImagePickedWins()
    {
        QFETCH(bool, reverse);
        // The empty upload answer is never used, because the handler installed next answers the
        // uploads.
        pickedAndTaken(Qt::cyan, QByteArray());
        // Numbers the uploads, so that the path tells which pick it belongs to: pick1.png, then
        // pick2.png. The counter is held through a shared pointer because the lambda can't change
        // its own captures and its copies have to count together.
        server.setUploadHandler([uploaded = std::make_shared<int>(0)](const CampusServerDouble::Upload &) {
            return QStringLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/pick%1.png\"}").arg(++*uploaded).toUtf8();
        });
        server.holdReplies(CampusServerDouble::kUploads);
        auto *editor = stack->push(new EditHeadImgViewController);
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        // The first upload must have arrived before the second pick, otherwise the numbers
        // wouldn't tell the order of the picks.
        QTRY_COMPARE(server.heldCount(), 1);
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(), 2);
        // Lets one upload go and then the other. In the reverse row the second pick is answered
        // first, and the first pick's answer arrives last, when it must no longer count.
        QVERIFY(reverse ? server.releaseLastHeldReply() : server.releaseFirstHeldReply());
        QVERIFY(server.releaseFirstHeldReply());
        server.releaseHeldReplies();
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("更新头像成功!")));
        // Gives the outdated pick time to send a command, so that the count of 1 below means
        // something.
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("updateHeadImg")), 1);
        QCOMPARE(server.requests(QStringLiteral("updateHeadImg")).first().data.value("headImg").toString(),
                 QStringLiteral("/HEAD_IMG/pick2.png"));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/HEAD_IMG/pick2.png"));
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QVERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
    }

    // The signed-in user changes while "updateHeadImg" is out and the editor stays: the
    // overlay goes at the answer, and nothing of it is stored for the next user.
    void headImageAnsweredForTheNextUser()
    {
        // The server accepts the image, so a refusal can't be the reason why nothing is stored.
        pickedAndTaken(Qt::magenta, QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/12_pic.png\"}"));
        server.holdReplies(QStringLiteral("updateHeadImg"));
        auto *editor = stack->push(new EditHeadImgViewController);
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(editor).size(), 1);

        // The held answer belongs to the user who sent the command. When it comes, another one is
        // signed in and has a head image that must stay.
        ScreenFixture::signIn(QStringLiteral("u2021010009"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_HEADIMG"), QStringLiteral("/head/next.png"));
        server.releaseHeldReplies();
        QTRY_VERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
        // The checks below are for things that must not happen, so the answer needs time to have
        // its full effect first.
        ScreenFixture::settle(server);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/head/next.png"));
        QVERIFY(!ScreenFixture::alertWith(QStringLiteral("更新头像成功!")));
        QCOMPARE(stack->top(), editor);
    }

    // The editor closed while the file goes up: the picture still becomes the head
    // image once the server takes it, and the alert still tells the user.
    void headImageEditorClosedDuringTheUpload()
    {
        pickedAndTaken(Qt::yellow, QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/10_pic.png\"}"));
        // Holds back the upload answer and not the command, so the editor closes one step earlier
        // than in headImageScreenClosedBeforeTheReply().
        server.holdReplies(CampusServerDouble::kUploads);
        QPointer<EditHeadImgViewController> editor = stack->push(new EditHeadImgViewController);
        QTest::mouseClick(editor->btImage(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(), 1);
        // No overlay while the file goes up: the user may leave.
        QVERIFY(ProgressHUD::allHUDsForView(editor).isEmpty());
        editor->btnBack();
        // The editor is deleted before the upload is answered, so sending the command and storing
        // the path can't depend on it.
        QTRY_VERIFY(!editor);

        server.releaseHeldReplies();
        // The command goes out only now, after the release, since it needs the path from the
        // upload answer.
        QTRY_COMPARE(server.count(QStringLiteral("updateHeadImg")), 1);
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("更新头像成功!")));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/HEAD_IMG/10_pic.png"));
    }

    void nameChange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("saved") << "林小晓" << Reply::success(kSaved) << "信息提交成功！！" << "林小晓";
        // The editor doesn't check the name: an empty one is sent, and stored if the server
        // accepts it.
        QTest::newRow("empty name saved") << "" << Reply::success(kSaved) << "信息提交成功！！" << "";
        QTest::newRow("no result") << "林小晓" << Reply::success(QVariantMap()) << "信息提交失败！！" << "林晓";
        QTest::newRow("refused") << "林小晓" << Reply::failure(2, QStringLiteral("姓名不能为空"))
                                 << "信息提交失败！！姓名不能为空" << "林晓";
        // After a lost answer the old name stays. The personal labels behave differently and are
        // kept as they were asked for.
        QTest::newRow("lost") << "林小晓" << Reply::drop() << "网络超时，请稍后查看结果" << "林晓";
    }

    // The editor reads the name when it opens, sends the typed one, and stores it only after an
    // answer that carries a "result". Whatever the answer, the editor stays open.
    void nameChange()
    {
        QFETCH(QString, typed);
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        server.setReply(QStringLiteral("updateUserInfo"), reply);
        ScreenFixture::setGlobal(QStringLiteral("USER_NAME"), QStringLiteral("林晓"));
        auto *editor = stack->push(new EditHeadImgViewController);
        QCOMPARE(editor->username()->text(), QStringLiteral("林晓"));
        ScreenFixture::typeInto(editor->username(), typed);
        QTest::mouseClick(editor->finishButton(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(message));
        // The visibility state goes along with the name. It is empty here because this test stores
        // none.
        QCOMPARE(server.requests(QStringLiteral("updateUserInfo")).first().data,
                 (QVariantMap{{QStringLiteral("userName"), typed}, {QStringLiteral("linkInfoState"), QString()}}));
        // Must be settled when the alert shows, since this read doesn't wait.
        QCOMPARE(ScreenFixture::global(QStringLiteral("USER_NAME")), stored);
        QCOMPARE(stack->top(), editor);
    }
};

QTEST_MAIN(TestProfileEditors)
#include "tst_profileeditors.moc"
