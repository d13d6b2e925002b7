// The friend detail screen against the campus-server double: the order of the checks
// before a friend request and their notices, what a reply without "result" leaves, the
// sent request and the notice on the screen below, the decision modes and the rows
// shown for staff and students.


#include "contacts/FriendDetailViewController.h"
#include "data/store/ContactDao.h"
#include "platform/ScrollView.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Needed in this source too, because the data column of failedRequestKeepsTheScreenAndNote holds a
// Reply.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
const QString kMe = QStringLiteral("u_me");

// A full record that passes the range check for staff and students alike through "TS". Tests of
// that check replace or remove "friendRange". The picture path follows the id: "u5" gives
// "/head/u5.png".
QVariantMap person(const QString &id, const QString &type)
{
    return {{"userId", id}, {"userName", "高雪"}, {"type", type}, {"sex", "女"}, {"dept", "计算机学院"},
            {"profName", "软件工程"}, {"className", "软件2201班"}, {"headImg", "/head/" + id + ".png"},
            {"friendRange", "TS"}};
}

// Makes the id a friend of the signed-in user through a row keyed "u_me_<id>_Friend" under
// "Friend". It has to run before open() so that the screen finds the row.
void storeFriend(const QString &id)
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        {QVariantMap{{"PK_ID", kMe + "_" + id + "_Friend"}, {"ID", id}, {"NAME", "高雪"}, {"REF_ID", "Friend"},
                     {"TYPE", "S"}, {"OPERATE", "U"}}},
        false));
}
} // namespace

// Two ways of using the screen are covered. With only a record it writes a new request; with a
// validation text set as well it shows someone else's request for a decision. The server double
// and the sign-in last for the whole run, while the stack is made anew by each open().
class TestFriendDetail : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;

    // The optional callback runs before the push, so mode and validation text are set by the time
    // the screen builds its rows and buttons. Returns null if the window is not exposed.
    FriendDetailViewController *open(const QVariantMap &record, const std::function<void(FriendDetailViewController *)> &more = {})
    {
        stack = std::make_unique<ScreenFixture::Stack>();
        auto *screen = new FriendDetailViewController;
        screen->setFriendInfoDic(record);
        if (more)
            more(screen);
        stack->push(screen);
        if (!QTest::qWaitForWindowExposed(screen))
            return nullptr;
        return screen;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        ScreenFixture::signIn(kMe);
    }
    // The user type is put back to "S" before every row because checks() overwrites this global,
    // in some rows with nothing at all.
    void init()
    {
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
        server.clearRequests();
        server.clearReply("sendFriendReq");
        ScreenFixture::setGlobal("LOGIN_USER_TYPE", "S");
    }
    void cleanup() { stack.reset(); }

    // The rows fix the order of the checks: own record, range, existing friend, empty note. Where
    // several would fail, the expected notice belongs to the earliest.
    void checks_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QVariant>("range"); // invalid: absent
        QTest::addColumn<QVariant>("userType");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("notice"); // empty: the request is sent

        const QString self = kMe;
        const QString notOpen = QStringLiteral("对方暂未打开好友添加功能！");
        // Ranges "" and "T" would turn a student away by themselves, so getting the own-record
        // notice for them shows that this check comes first.
        for (const char *range : {"TS", "", "T"})
            QTest::addRow("own record, range \"%s\"", range)
                << self << QVariant(range) << QVariant("S") << false << "hi" << "不能添加自己为好友！";
        // This variant is valid and holds null, so the key is sent with a null value; the next
        // row's invalid variant removes the key. Both must count as closed.
        QTest::newRow("null range") << "u5" << QVariant::fromValue(nullptr) << QVariant("S") << false << "hi" << notOpen;
        QTest::newRow("absent range") << "u5" << QVariant() << QVariant("S") << false << "hi" << notOpen;
        QTest::newRow("empty range") << "u5" << QVariant("") << QVariant("T") << false << "hi" << notOpen;
        QTest::newRow("range without letters") << "u5" << QVariant("1") << QVariant("S") << false << "hi" << notOpen;
        // Staff need a "T" in the range. Any other user, including one whose type is unset, needs
        // an "S": range "S" lets the unset type through and range "T" does not.
        const struct { const char *range; const char *type; bool passes; } cross[] = {
            {"T", "T", true}, {"T", "S", false}, {"T", nullptr, false},
            {"S", "T", false}, {"S", "S", true}, {"S", nullptr, true},
            {"TS", "T", true}, {"TS", "S", true}, {"TS", nullptr, true},
        };
        for (const auto &c : cross)
            QTest::addRow("range %s, user %s", c.range, c.type ? c.type : "unset")
                << "u5" << QVariant(c.range) << (c.type ? QVariant(c.type) : QVariant()) << false << "hi"
                << (c.passes ? QString() : notOpen);
        // The note is empty here as well, yet the notice is about the friendship, which places
        // that check before the one on the note.
        QTest::newRow("already a friend, before the note")
            << "u5" << QVariant("TS") << QVariant("S") << true << "" << "高雪已经在您的好友列表中了！";
        QTest::newRow("empty note") << "u5" << QVariant("TS") << QVariant("S") << false << "" << "好友验证消息不能为空！";
        // Only a truly empty note is refused. Three blanks pass, and the test expects them to
        // reach the server untrimmed.
        QTest::newRow("blank note is sent") << "u5" << QVariant("TS") << QVariant("S") << false << "   " << QString();
    }
    void checks()
    {
        QFETCH(QString, userId);
        QFETCH(QVariant, range);
        QFETCH(QVariant, userType);
        QFETCH(bool, isFriend);
        QFETCH(QString, note);
        QFETCH(QString, notice);

        ScreenFixture::setGlobal("LOGIN_USER_TYPE", userType);
        if (isFriend)
            storeFriend(userId);
        QVariantMap record = person(userId, "S");
        if (range.isValid())
            record.insert("friendRange", range);
        else
            record.remove("friendRange");
        // A good reply is ready even for rows that should be stopped, so a request that slipped
        // through would succeed and be noticed.
        server.setReply("sendFriendReq", Reply::success(QVariantMap{{"result", "true"}}));
        FriendDetailViewController *screen = open(record);
        QVERIFY(screen);
        QCOMPARE(shownText(screen->noteCaption()), QStringLiteral("好友验证信息："));
        QCOMPARE(screen->mainButton()->text(), QStringLiteral("添加好友"));
        QVERIFY(!screen->refuseButton()->isVisible());
        if (!note.isEmpty())
            ScreenFixture::typeInto(screen->validationText(), note);
        QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
        if (notice.isEmpty()) {
            QTRY_COMPARE(server.count("sendFriendReq"), 1);
            QCOMPARE(server.requests("sendFriendReq").first().data,
                     QVariantMap({{"receiverId", userId}, {"validateMsg", note}}));
            // Success takes the screen off the stack. From here the pointer is only compared and
            // no longer used to reach the screen, which may be gone; the notice is looked for on
            // the screen below.
            QTRY_VERIFY(stack->top() != screen);
            QTRY_VERIFY(ScreenFixture::notices(stack->top()).contains("发送好友验证消息成功!"));
        } else {
            // Comparing the complete list proves that the first failing check ends the sequence
            // and that no second notice follows.
            QCOMPARE(ScreenFixture::notices(screen), QStringList{notice});
            ScreenFixture::settle(server);
            QCOMPARE(server.count("sendFriendReq"), 0);
        }
    }

    // Without "result" even a successful reply counts as failed. A refusal adds the server's own
    // reason to the fixed text.
    void failedRequestKeepsTheScreenAndNote_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("down"); // the server is down: nothing reaches it
        QTest::addColumn<QString>("notice");
        const QString failed = QStringLiteral("发送好友验证消息失败！");
        QTest::newRow("no result") << Reply::success(QVariantMap{{"ok", "1"}}) << false << failed;
        QTest::newRow("refused") << Reply::failure(3, "对方暂未打开好友添加功能！") << false
                                 << failed + QStringLiteral("对方暂未打开好友添加功能！");
        // The successful reply set for this row is never delivered, as the server is closed before
        // the click.
        QTest::newRow("server down") << Reply::success(QVariantMap{{"result", "1"}}) << true << failed;
        // The request went and no answer came: whether it was sent is not known.
        QTest::newRow("dropped") << Reply::drop() << false << QStringLiteral("网络超时，请稍后查看结果");
    }
    void failedRequestKeepsTheScreenAndNote()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, down);
        QFETCH(QString, notice);
        server.setReply("sendFriendReq", reply);
        FriendDetailViewController *screen = open(person("u5", "S"));
        ScreenFixture::typeInto(screen->validationText(), "hello");
        // Closed only after the screen is open and the note typed, so the click alone meets the
        // dead server.
        if (down)
            server.close();
        QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::notices(screen).contains(notice));
        // The same port is taken again because configureHub() runs once for the whole class, and
        // later tests still use the address given then.
        if (down)
            QVERIFY(server.listen(server.port()));
        QCOMPARE(ScreenFixture::notices(screen), QStringList{notice});
        QCOMPARE(stack->top(), screen);
        // The typed note must survive each kind of failure, so that the person can try again
        // without retyping it.
        QCOMPARE(screen->validationText()->text(), QStringLiteral("hello"));
    }

    // Type "2" offers accepting a friend and "3" admitting to a group, each with a refuse button.
    // If the requester is already a friend, nothing is left to decide and both buttons are hidden.
    void decisionModes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<QString>("mainTitle"); // empty: hidden
        QTest::addColumn<bool>("refuseShown");
        QTest::newRow("friend request") << "2" << false << "通过好友" << true;
        QTest::newRow("request of a friend") << "2" << true << QString() << false;
        QTest::newRow("application") << "3" << false << "批准入群" << true;
        QTest::newRow("other") << "1" << false << "添加好友" << false;
    }
    void decisionModes()
    {
        QFETCH(QString, type);
        QFETCH(bool, isFriend);
        QFETCH(QString, mainTitle);
        QFETCH(bool, refuseShown);
        if (isFriend)
            storeFriend("u5");
        // Setting the validation text is what turns on decision mode: even type "1" then shows the
        // caption "验证信息：" in place of the "好友验证信息：" seen in checks().
        FriendDetailViewController *screen = open(person("u5", "S"), [type](FriendDetailViewController *s) {
            s->setValidationStr(QStringLiteral("<b>附言</b>"));
            s->setFriendtype(type);
        });
        QCOMPARE(shownText(screen->noteCaption()), QStringLiteral("验证信息："));
        QCOMPARE(screen->validationText()->text(), QStringLiteral("<b>附言</b>"));
        QCOMPARE(screen->mainButton()->isVisible(), !mainTitle.isEmpty());
        if (!mainTitle.isEmpty())
            QCOMPARE(screen->mainButton()->text(), mainTitle);
        QCOMPARE(screen->refuseButton()->isVisible(), refuseShown);
        // Decision mode never sends a request, whatever the checks would say.
        if (screen->mainButton()->isVisible()) {
            QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
            // The main button leads on to another screen instead of acting here, so a changed top
            // is the sign that the click worked.
            QVERIFY(stack->top() != screen);
        }
        ScreenFixture::settle(server);
        QCOMPARE(server.count("sendFriendReq"), 0);
    }

    // Staff get two rows and students four; the department is labelled "部门" for the one and "学院"
    // for the other.
    void rowsForStaffAndStudents()
    {
        FriendDetailViewController *staff = open(person("u5", "T"));
        QCOMPARE(shownText(staff->nameLabel()), QStringLiteral("高雪(教职工)"));
        QCOMPARE(staff->panelRows(), QStringList({"性别：女", "部门：计算机学院"}));
        // This replaces the stack that held the staff screen, so the staff pointer must not be
        // used from here on.
        FriendDetailViewController *student = open(person("u5", "S"));
        QCOMPARE(shownText(student->nameLabel()), QStringLiteral("高雪(学生)"));
        QCOMPARE(student->panelRows(),
                 QStringList({"性别：女", "学院：计算机学院", "专业：软件工程", "班级：软件2201班"}));
        // The keyboard shortens the content and gives it back.
        const int full = student->friendScrollView()->height();
        // The keyboard event is called by hand with a height of 216, and the scroll area must give
        // up exactly that much. Hiding it has to restore the full height, with no remainder left
        // over.
        student->keyboardWillShow(216);
        QCOMPARE(student->friendScrollView()->height(), full - 216);
        student->keyboardWillHide();
        QCOMPARE(student->friendScrollView()->height(), full);
    }
};

QTEST_MAIN(TestFriendDetail)
#include "tst_frienddetail.moc"
