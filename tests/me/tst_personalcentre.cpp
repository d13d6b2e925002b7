// The personal centre laid out in code, against the campus-server double: the header
// (with no user type stored the name shows an empty pair of parentheses), the "+"
// add menu shown, hidden and left by an entry or a touch beside it, the head-image
// change (upload failure, a refused registration, both accepted), the forced directory
// reload, sign-out whatever the server answers, and exit.


#include "base/NotificationCenter.h"
#include "base/Process.h"
#include "data/MsgEngine.h"
#include "data/store/ContactDao.h"
#include "data/TabRefresh.h"
#include "me/PersonalCenterViewController.h"
#include "platform/ImagePicker.h"
#include "platform/ImageView.h"
#include "platform/ProgressHUD.h"
#include "platform/ScrollView.h"
#include "platform/ViewTags.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/TakePhotoController.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// Stands for an accepting answer. The forced-reload rows also use it as a reply that carries no
// directory, because it has no "txl" key.
const QVariantMap kSaved{{QStringLiteral("result"), QStringLiteral("1")}};

// Builds one directory entry as the server would send it. PK_ID and ID get the same value, so two
// calls with different pk make two separate contacts. REF_ID must stay "Friend", because
// storedNames() selects by it and would otherwise come back empty.
QVariantMap person(const QString &pk, const QString &name)
{
    return {{QStringLiteral("PK_ID"), pk},           {QStringLiteral("ID"), pk},
            {QStringLiteral("NAME"), name},          {QStringLiteral("REF_ID"), QStringLiteral("Friend")},
            {QStringLiteral("TYPE"), QStringLiteral("S")}, {QStringLiteral("OPERATE"), QStringLiteral("U")}};
}

// Reads the names straight from the contact store, so a test sees what was written and not what a
// screen shows. A contact without a name counts as an empty string instead of being skipped.
QStringList storedNames()
{
    QStringList names;
    for (const Contact &c : ContactDao::getContactByWhere("where ref_id=?", {QStringLiteral("Friend")}))
        names.append(c.mNAME().value_or(QString()));
    // The query asks for no order, so the names are sorted before they are compared. An expected
    // list with several names has to be sorted the same way.
    names.sort();
    return names;
}
}

// One server double serves the whole run, while the screen stack is built anew by open() and
// thrown away in cleanup(). Whatever a test sets on the server or in a static hook therefore
// outlives it unless cleanup() takes it back.
class TestPersonalCentre : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // Owned by the stack, not by the test. The QPointer turns null if the screen is deleted, so it
    // can't dangle after cleanup() has dropped the stack.
    QPointer<PersonalCenterViewController> centre;

    // Pushes the centre onto a new stack that already has a root screen, which is why the tests
    // count two controllers while the centre is on top. Globals the header shows have to be set
    // before this call.
    void open()
    {
        stack = std::make_unique<ScreenFixture::Stack>();
        centre = stack->push(new PersonalCenterViewController);
        // Mouse clicks and the isVisible() checks of the tests need a screen that is really shown,
        // so this waits for it.
        QTRY_VERIFY(centre->isVisible());
    }

private slots:
    // Runs once. If the hub can't be served, the QVERIFY here fails and Qt Test runs none of the
    // test functions.
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    // Runs before each data row, not just before each function. The tests rely on it for a
    // signed-in user "u2021010001" and for request counts that start at zero.
    void init()
    {
        ScreenFixture::freshStart(server);
    }

    // Runs after a failed row too, so resets belong here and not at the end of a test, where a
    // failing check would jump over them. The stack goes first, so that the centre is gone before
    // its replies and hooks change.
    void cleanup()
    {
        stack.reset();
        // The hook set in confirmations() writes to a local variable of that test. Left in place,
        // it would write to a variable that no longer exists.
        Process::setExitHook(nullptr);
        ImagePicker::setInjectedPicture(std::nullopt);
        server.clearReply(QStringLiteral("updateHeadImg"));
        server.clearReply(QStringLiteral("refreshAdBookForced"));
        server.clearReply(QStringLiteral("loginOut"));
        // The upload answer is restored by setting a successful one again. Otherwise the FAILED
        // answer of headImageRoad() would still be there for the next test.
        server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/upload/file\"}"));
    }

    // An invalid QVariant means that the value is absent, which is not the same as an empty
    // string. "T" gives staff, any other stored type gives student, and no type leaves the
    // parentheses empty.
    void header_data()
    {
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QVariantList>("details"); // department, major, class; invalid: absent
        QTest::addColumn<QString>("name");
        QTest::newRow("no type stored") << QVariant() << QVariantList{"信息学院", "软件工程", "软件2101"}
                                        << "林晓()";
        QTest::newRow("staff") << QVariant("T") << QVariantList{"信息学院", QVariant(), QVariant()} << "林晓(教职工)";
        QTest::newRow("any other type") << QVariant("S") << QVariantList{QVariant(), QVariant(), "软件2101"}
                                        << "林晓(学生)";
    }

    void header()
    {
        QFETCH(QVariant, type);
        QFETCH(QVariantList, details);
        QFETCH(QString, name);
        // These values are set before open(), so that they are there when the header is first
        // filled.
        ScreenFixture::setGlobal(QStringLiteral("USER_NAME"), QStringLiteral("林晓"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TYPE"), type);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_DEPT"), details.at(0));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_PROFNAME"), details.at(1));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_CLASS"), details.at(2));
        open();
        QCOMPARE(shownText(centre->nameLabel()), name);
        const QList<QLabel *> labels{centre->collegeDetailLabel(), centre->majorDetailLabel(),
                                     centre->classDetailLabel()};
        // The lines start at 30, 50 and 70 and are 20 high, so the third ends at 90, exactly where
        // the table begins.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(shownText(labels.at(i)), details.at(i).isValid() ? details.at(i).toString() : QString());
            // An absent value leaves its line empty; the lines keep their places.
            QCOMPARE(labels.at(i)->geometry(), QRect(95, 30 + 20 * i, 200, 20));
        }
        // isVisible() is true only if the parents are visible too, so this also proves that the
        // scroll view shows its content. A line with empty text still has to count as visible.
        for (QWidget *part : std::initializer_list<QWidget *>{centre->headImage(), centre->nameLabel(),
                                                              labels.at(0), labels.at(1), labels.at(2),
                                                              centre->setTableview()})
            QVERIFY(part->isVisible());
        QCOMPARE(centre->setTableview()->geometry().top(), 90);
        // The content is 265 high in total, of which the first 90 lie above the table.
        QCOMPARE(centre->scrollView()->contentSize(), QSizeF(320, 90 + 165 + 10));
        QCOMPARE(centre->setTableview()->numberOfSections(), 3);
    }

    // The tag is also the position of the entry in buttons(), so the rows have to follow the order
    // of the menu. The screen is given by its class name, as topClass() returns it.
    void addMenu_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("screen");
        QTest::newRow("create group") << 0 << "CreateGroupViewController";
        QTest::newRow("discussion group") << 1 << "selectMemberViewController";
        QTest::newRow("add contact") << 2 << "AddFriendViewController";
        QTest::newRow("scan") << 3 << "ZbarReaderViewController";
        QTest::newRow("feedback") << 4 << "FeedbackViewController";
    }

    // Goes through the ways to open and close the menu before choosing an entry, so that the
    // choice is made on a menu that has already been closed twice.
    void addMenu()
    {
        QFETCH(int, tag);
        QFETCH(QString, screen);
        open();
        AddButtonPullDownView *menu = centre->addbuttonview();
        QVERIFY(!menu->isVisible());
        // The "+" shows and hides it.
        QTest::mouseClick(centre->addButton(), Qt::LeftButton);
        // The flag and the widget are two separate states that have to change together, so they
        // are checked as a pair after each click.
        QVERIFY(centre->ispulldown() && menu->isVisible());
        QTest::mouseClick(centre->addButton(), Qt::LeftButton);
        QVERIFY(!centre->ispulldown() && !menu->isVisible());
        // A touch beside the entries closes it, and the "+" opens it again.
        QTest::mouseClick(centre->addButton(), Qt::LeftButton);
        // The point lies on the menu widget itself but on none of its buttons, so it is the menu
        // that receives the click.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(40, 300));
        QVERIFY(!centre->ispulldown() && !menu->isVisible());
        // Still the root and the centre: the closing touch must not have opened an entry's screen.
        QCOMPARE(stack->nav()->viewControllers().size(), 2);
        QTest::mouseClick(centre->addButton(), Qt::LeftButton);
        QVERIFY(menu->isVisible());

        QTest::mouseClick(menu->buttons().at(tag), Qt::LeftButton);
        QCOMPARE(stack->topClass(), screen);
        QVERIFY(!centre->ispulldown());
        // Another screen now covers the centre, so isVisible() would be false even for a menu left
        // open. isVisibleTo() asks whether the menu itself was hidden, whatever happens to the
        // centre.
        QVERIFY(!menu->isVisibleTo(centre));
    }

    // Hands chooseBtn() a button that isn't in the menu. An unknown tag must neither close the
    // menu nor push a screen, so the flag stays set and the stack stays at two.
    void addMenuIgnoresOtherEntries()
    {
        open();
        QTest::mouseClick(centre->addButton(), Qt::LeftButton);
        QPushButton stray;
        // The entries use tags 0 to 4, so 5 is the first value beyond them.
        ViewTags::setTag(&stray, 5);
        centre->chooseBtn(&stray);
        QVERIFY(centre->ispulldown());
        QCOMPARE(stack->nav()->viewControllers().size(), 2);
    }

    // Section 1 is left out because its row opens no screen. It starts the directory reload that
    // forcedReload() tests.
    void entries_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("screen");
        QTest::newRow("personal information") << 0 << "PersonalInforViewController";
        QTest::newRow("settings") << 2 << "SetViewController";
    }

    void entries()
    {
        QFETCH(int, section);
        QFETCH(QString, screen);
        open();
        // With a single row in the section, row 0 is the whole of it, and the tap below can't miss
        // another entry.
        QCOMPARE(centre->setTableview()->numberOfRowsInSection(section), 1);
        centre->setTableview()->tapRowAtIndexPath({section, 0});
        QCOMPARE(stack->topClass(), screen);
    }

    // The two answers come one after the other: the upload first, then the registration of the
    // returned path. The "upload failed" row keeps an accepting registration, so that the upload
    // alone can cause the failure.
    void headImageRoad_data()
    {
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<Reply>("registration");
        QTest::addColumn<bool>("changed");
        QTest::newRow("upload failed") << false << Reply::success(kSaved) << false;
        QTest::newRow("registration refused") << true << Reply::failure(2, QStringLiteral("头像文件不存在")) << false;
        QTest::newRow("both accepted") << true << Reply::success(kSaved) << true;
    }

    void headImageRoad()
    {
        QFETCH(bool, uploaded);
        QFETCH(Reply, registration);
        QFETCH(bool, changed);
        // The shorter side, 500, sets the square crop, and 30 % of it gives the 150 by 150
        // expected at the end.
        QImage picture(600, 500, QImage::Format_RGB32);
        picture.fill(QColor(200, 80, 40));
        ImagePicker::setInjectedPicture(picture);
        server.setUploadReply(uploaded ? QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/HEAD_IMG/9_pic.png\"}")
                                       : QByteArrayLiteral("{\"STATUS\":\"FAILED\"}"));
        server.setReply(QStringLiteral("updateHeadImg"), registration);
        // A known old path makes it visible that a failed change leaves the stored one alone.
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_HEADIMG"), QStringLiteral("/head/old.png"));
        // Cleared first, so that a set flag later on can only come from this head-image change.
        TabRefresh::setNeeded(false);
        open();
        const QImage before = centre->headImage()->image();

        QTest::mouseClick(centre->headImageBtn(), Qt::LeftButton);
        QCOMPARE(centre->takephoto()->type(), 1);
        QVERIFY(centre->takephoto()->isEdit());
        const QString message = changed ? QStringLiteral("更新头像成功!")
                                        : QStringLiteral("更新头像失败！") + ScreenFixture::reasonOf(registration);
        // Two round trips may lie between the click and the alert, so the test waits here. The
        // checks after it don't wait: what they look at must be settled by the time the alert
        // shows.
        QTRY_VERIFY(ScreenFixture::alertWith(message));
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        // The path can't be registered before the upload has returned it, so a failed upload must
        // send no "updateHeadImg" at all.
        QCOMPARE(server.count(QStringLiteral("updateHeadImg")), uploaded ? 1 : 0);
        // The guard is needed because first() may not be called on an empty list. The path sent
        // has to be the URL from the upload answer, unchanged.
        if (uploaded)
            QCOMPARE(server.requests(QStringLiteral("updateHeadImg")).first().data,
                     (QVariantMap{{QStringLiteral("user_id"), QStringLiteral("u2021010001")},
                                  {QStringLiteral("headImg"), QStringLiteral("/HEAD_IMG/9_pic.png")}}));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")),
                 changed ? QStringLiteral("/HEAD_IMG/9_pic.png") : QStringLiteral("/head/old.png"));
        QCOMPARE(TabRefresh::needed(), changed);
        QVERIFY(ProgressHUD::allHUDsForView(centre).isEmpty());
        // The square crop, shrunk to 30 %, once the server has taken it.
        if (changed)
            QCOMPARE(centre->headImage()->image().size(), QSize(150, 150));
        else
            QCOMPARE(centre->headImage()->image(), before);
    }

    // The test starts with one contact, 林晓, and version 3. A directory in the reply replaces both,
    // and a reply without one still counts as a success but leaves them as they were.
    void forcedReload_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("message");
        // The directory as it is nested in the reply: its new version and the entries. The new
        // person has another id than the stored one, so finding 冯雨 alone shows that the old
        // contact was removed and not merely joined.
        const QVariantMap txl{{QStringLiteral("version"), QStringLiteral("12")},
                              {QStringLiteral("updates"), QVariantList{person("p7", "冯雨")}}};
        QTest::newRow("whole directory")
            << Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}, {QStringLiteral("txl"), txl}})
            << QStringList{"冯雨"} << "12" << "更新通讯录成功！";
        QTest::newRow("no directory in the reply") << Reply::success(kSaved) << QStringList{"林晓"} << "3"
                                                   << "更新通讯录成功！";
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("失败")) << QStringList{"林晓"} << "3"
                                 << "更新通讯录失败！";
    }

    void forcedReload()
    {
        QFETCH(Reply, reply);
        QFETCH(QStringList, names);
        QFETCH(QString, version);
        QFETCH(QString, message);
        // A contact has to be there beforehand, otherwise "kept" and "never stored" would look the
        // same.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({person("p1", "林晓")}, true));
        DataEngine *hub = DataEngine::getInstance();
        hub->setGlobalVar(hub->addressBookVersionKey(), QStringLiteral("3"));
        server.setReply(QStringLiteral("refreshAdBookForced"), reply);
        open();
        centre->setTableview()->tapRowAtIndexPath({1, 0});
        // Checked without waiting: the overlay must be up as soon as the tap returns, before any
        // answer can be handled.
        QCOMPARE(ProgressHUD::allHUDsForView(centre).size(), 1);
        QTRY_VERIFY(ScreenFixture::alertWith(message));
        QCOMPARE(server.requests(QStringLiteral("refreshAdBookForced")).first().data, QVariantMap());
        QCOMPARE(storedNames(), names);
        QCOMPARE(ScreenFixture::global(hub->addressBookVersionKey()), version);
        // Waits, because the overlay may go a little later than the alert comes.
        QTRY_VERIFY(ProgressHUD::allHUDsForView(centre).isEmpty());
        QCOMPARE(stack->top(), centre.data());
    }

    // There is no column for an expected result, because the three answers must all end in the
    // same signed-out state.
    void signOut_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("accepted") << Reply::success(kSaved);
        QTest::newRow("refused") << Reply::failure(1, QStringLiteral("登录状态已经失效，请重新登录！"));
        QTest::newRow("connection dropped") << Reply::drop();
    }

    void signOut()
    {
        QFETCH(Reply, reply);
        server.setReply(QStringLiteral("loginOut"), reply);
        // Gives the message engine a state other than 0, so that the 0 checked at the end is a
        // real change.
        DataEngine::getInstance()->msgEngine()->setMqttState(2);
        open();
        QTest::mouseClick(centre->cancellationButton(), Qt::LeftButton);
        AlertView *alert = AlertView::visibleAlertWithTag(PersonalCenterViewController::kSignOutAlertTag);
        QVERIFY(alert);
        QCOMPARE(alert->message(), QStringLiteral("您确定退出当前登录账号?"));
        // Button 1 is "确定" and button 0 is "取消", the order that confirmations() checks.
        alert->pressButtonAtIndex(1);
        QCOMPARE(ProgressHUD::allHUDsForView(centre).first()->labelText(), QStringLiteral("正在登出..."));

        QTRY_COMPARE(stack->topClass(), QStringLiteral("TouristViewController"));
        // The stack holds the tourist screen alone, so there is no way back to the centre of the
        // user who left.
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
        // The tourist screen asks for its news at once.
        QTRY_COMPARE(server.count(QStringLiteral("queryNews")), 1);
        // At least one and not exactly one, because a command whose connection dropped may be sent
        // again.
        QVERIFY(server.count(QStringLiteral("loginOut")) >= 1);
        QCOMPARE(server.requests(QStringLiteral("loginOut")).first().data, QVariantMap());
        DataEngine *hub = DataEngine::getInstance();
        // The user has to be gone both from the hub's own field and from the stored globals. If
        // the stored id or password stayed, the sign-out would be only half done.
        QCOMPARE(hub->userId(), QString());
        QCOMPARE(ScreenFixture::global(QStringLiteral("USER_ID")), QString());
        QCOMPARE(ScreenFixture::global(QStringLiteral("USER_PASSWORD")), QString());
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        QVERIFY(!MainDrawer::current());
    }

    // Button 1 confirms and button 0 cancels. Confirmed sign-out isn't among the rows, since
    // signOut() covers it.
    void confirmations_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("status"); // the exit status; -1: the process goes on
        QTest::newRow("exit confirmed") << false << 1 << 1;
        QTest::newRow("exit cancelled") << false << 0 << -1;
        QTest::newRow("sign-out cancelled") << true << 0 << -1;
    }

    void confirmations()
    {
        QFETCH(bool, signOut);
        QFETCH(int, button);
        QFETCH(int, status);
        // Means that no exit was asked for. The confirmed row expects 1, so the two outcomes can't
        // be confused.
        int exitStatus = -1;
        // The hook takes the place of the real exit, which would end the test program. It keeps a
        // reference to the local variable, so it has to be removed in cleanup().
        Process::setExitHook([&exitStatus](int s) { exitStatus = s; });
        open();
        QTest::mouseClick(signOut ? centre->cancellationButton() : centre->exitButton(), Qt::LeftButton);
        AlertView *alert = AlertView::visibleAlertWithTag(signOut ? PersonalCenterViewController::kSignOutAlertTag
                                                                   : PersonalCenterViewController::kExitAlertTag);
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("提示"));
        QCOMPARE(alert->buttonTitles(), (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
        alert->pressButtonAtIndex(button);
        // Read without waiting, so the exit has to be asked for within the button press itself.
        QCOMPARE(exitStatus, status);
        // Gives a request that was wrongly sent the time to arrive. It sends a marker of its own,
        // which is the one request counted below.
        ScreenFixture::settle(server);
        // Nothing was sent (only the marker) and the user is still signed in.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(DataEngine::getInstance()->userId(), QStringLiteral("u2021010001"));
        QCOMPARE(stack->top(), centre.data());
    }
};

// Supplies main() with an application object. The moc file is included after it because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPersonalCentre)
#include "tst_personalcentre.moc"
