// Finding people on the server and face-to-face adding, against the campus-server
// double: the search and its notices, what a failure or an empty answer leaves, the
// rows and where they lead; the code, its countdown tick by tick, leaving mid-countdown,
// a failed request, and sending a typed code with each kind of answer.


#include "contacts/AddFriendViewController.h"
#include "contacts/FaceAddFriendViewController.h"
#include "contacts/FriendDetailViewController.h"
#include "contacts/SearchinforTableViewCell.h"
#include "platform/SearchBar.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// QTest::addColumn and QFETCH carry the reply through a QVariant, so its type has to be known to
// the meta-type system. The declaration must stand at global scope, ahead of the first use in
// typedCodeIsSent_data.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// One entry of the "users" array that findUser answers with. The row shows type "T" as 教职工 and "S"
// as 学生 behind the name, and joins dept and profName with a slash. rowsAndButtonLeadOn compares
// the whole map with what the detail screen received, so it also covers the fields a row does not
// show.
QVariantMap personRecord(const QString &id, const QString &name, const QString &type)
{
    return {{"userId", id}, {"userName", name}, {"type", type}, {"dept", "计算机学院"}, {"profName", "软件工程"},
            {"headImg", "/head/p.png"}, {"friendRange", "TS"}};
}
} // namespace

// The server double is shared by all the tests, so init() wipes what it recorded and what it was
// told to answer. The screens belong to the stack, which is built anew by each open helper and
// dropped in cleanup().
class TestAddFriend : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;

    // Returns null when the window is not exposed in time. QVERIFY cannot be used in here, since
    // it returns without a value, so the check is left to the calling test. The pointer holds only
    // until the stack is reset.
    AddFriendViewController *openFinder()
    {
        stack = std::make_unique<ScreenFixture::Stack>();
        auto *screen = stack->push(new AddFriendViewController);
        if (!QTest::qWaitForWindowExposed(screen))
            return nullptr;
        return screen;
    }

    FaceAddFriendViewController *openFace()
    {
        stack = std::make_unique<ScreenFixture::Stack>();
        auto *screen = stack->push(new FaceAddFriendViewController);
        if (!QTest::qWaitForWindowExposed(screen))
            return nullptr;
        return screen;
    }

    // Return goes to whichever widget has the focus, as a real key press does, so this relies on
    // typeInto having left the focus in the search field.
    void search(AddFriendViewController *screen, const QString &text)
    {
        ScreenFixture::typeInto(screen->searchBar()->textField(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    // Reads the names from the table's cells and not from listArr, so a list that changed without
    // its table being reloaded is noticed. A row without a cell of the expected class adds a null
    // string: the length still equals the row count and the comparison fails at that position.
    QStringList rowNames(AddFriendViewController *screen)
    {
        QStringList names;
        for (int r = 0; r < screen->searchInfoTableview()->numberOfRowsInSection(0); ++r) {
            auto *cell = qobject_cast<SearchinforTableViewCell *>(
                screen->searchInfoTableview()->cellForRowAtIndexPath({0, r}));
            names.append(cell ? shownText(cell->nameLabel()) : QString());
        }
        return names;
    }

private slots:
    // A failure here makes Qt Test skip all the tests. The id signed in is the one
    // rowsAndButtonLeadOn finds as a search result.
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        ScreenFixture::signIn(QStringLiteral("u_me"));
    }

    // Request counts such as the three findUser calls in searchAndItsAnswers hold only if the
    // record starts empty, and a reply left by one test would answer the next one's request.
    void init()
    {
        server.clearRequests();
        for (const char *command : {"findUser", "createFriendNumber", "validateFriendNumber"})
            server.clearReply(QLatin1String(command));
        // The interval is static and outlives the screen. leavingMidCountdownStopsIt lowers it to
        // 5 ms, which would fail the check for 1000 in codeAndCountdown and let real ticks mix
        // with the manual ones.
        FaceAddFriendViewController::setTickInterval(1000);
    }

    // Qt Test calls this after a failed test as well, so no screen with a running timer is carried
    // into the next one.
    void cleanup() { stack.reset(); }

    // ---- finding people ----

    void emptyFieldSendsNothing()
    {
        AddFriendViewController *screen = openFinder();
        QVERIFY(screen);
        QCOMPARE(shownText(screen->labelTitle()), QStringLiteral("添加好友"));
        QCOMPARE(screen->searchBar()->placeholder(), QStringLiteral("学工号/姓名"));
        search(screen, QString());
        QCOMPARE(ScreenFixture::notices(screen), QStringList{"请输入学工号或者姓名！"});
        // A request sent by mistake needs time to reach the double; counted at once, zero would
        // prove nothing.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("findUser"), 0);
    }

    // One screen goes through four answers in a row: two people, a refusal, an HTTP error and a
    // success without "users". Each step starts from the list the one before left, so their order
    // matters.
    void searchAndItsAnswers()
    {
        AddFriendViewController *screen = openFinder();
        server.queueReply("findUser", Reply::success(QVariantMap{{"users", QVariantList{
            personRecord("u1", "王建国", "T"), personRecord("u2", "林晓", "S")}}}));
        // The keyword goes as typed, blanks and all.
        search(screen, QStringLiteral(" 2021 "));
        // The answer arrives through the event loop, hence the retrying comparison. The plain
        // checks after it may follow directly, as the rows are then in place.
        QTRY_COMPARE(rowNames(screen), QStringList({"王建国(教职工)", "林晓(学生)"}));
        QCOMPARE(server.requests("findUser").first().data, QVariantMap({{"keyword", " 2021 "}}));
        QCOMPARE(screen->searchInfoTableview()->rectForRowAtIndexPath({0, 0}).height(), 64.0);
        auto *cell = qobject_cast<SearchinforTableViewCell *>(screen->searchInfoTableview()->cellForRowAtIndexPath({0, 1}));
        QCOMPARE(shownText(cell->detailLabel()), QStringLiteral("计算机学院/软件工程"));

        // Typing alone leaves the list as it is.
        ScreenFixture::typeInto(screen->searchBar()->textField(), QStringLiteral("别的"));
        // Still the two people of the first answer: a search starts with Return and not with a
        // change of text. The focus stays in the field for the key press below.
        QCOMPARE(screen->listArr().size(), 2);

        // A failure keeps what the list showed.
        server.queueReply("findUser", Reply::failure(1, "busy"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // A refusal puts the server's own message behind the screen's words: "查找人失败：" and "busy".
        QTRY_VERIFY(ScreenFixture::notices(screen).contains("查找人失败：busy"));
        QCOMPARE(rowNames(screen), QStringList({"王建国(教职工)", "林晓(学生)"}));
        server.queueReply("findUser", Reply::httpError(502));
        search(screen, QStringLiteral("再找"));
        // The first search, the bare Return and this one make three. An answer that did not come
        // back as a success is not asked for again.
        QTRY_COMPARE(server.count("findUser"), 3);
        // Not reached: the screen's words alone, in the place of the refusal's notice.
        QTRY_COMPARE(ScreenFixture::notices(screen), QStringList{"查找人失败"});
        // The two people have now outlasted both kinds of failure, so the empty list further down
        // can only come from the last answer.
        QCOMPARE(screen->listArr().size(), 2);

        // A success without "users" clears the list, without a notice.
        server.queueReply("findUser", Reply::success(QVariantMap{{"result", "1"}}));
        search(screen, QStringLiteral("没有人"));
        QTRY_VERIFY(screen->listArr().isEmpty());
        QCOMPARE(screen->searchInfoTableview()->numberOfRowsInSection(0), 0);
    }

    // Where a found person and the face-to-face button lead. The server may return the signed-in
    // user too, and that row opens the detail screen like another.
    void rowsAndButtonLeadOn()
    {
        AddFriendViewController *screen = openFinder();
        server.queueReply("findUser", Reply::success(QVariantMap{{"users", QVariantList{personRecord("u_me", "我", "S")}}}));
        search(screen, QStringLiteral("我"));
        QTRY_COMPARE(screen->listArr().size(), 1);
        screen->searchInfoTableview()->tapRowAtIndexPath({0, 0});
        auto *detail = qobject_cast<FriendDetailViewController *>(stack->top());
        QVERIFY(detail);
        // The record reaches the detail screen whole, with headImg and friendRange, which the row
        // does not display.
        QCOMPARE(detail->friendInfoDic(), personRecord("u_me", "我", "S"));
        // The tap does not leave the row selected, so nothing is highlighted on coming back.
        QVERIFY(!screen->searchInfoTableview()->indexPathForSelectedRow());
        // Without animation the finder is on top again at once and its button can be clicked. The
        // finder lay beneath the detail screen all the while, so the pointer still holds.
        stack->nav()->popViewControllerAnimated(false);
        QTest::mouseClick(screen->faceButton(), Qt::LeftButton);
        QCOMPARE(stack->topClass(), QStringLiteral("FaceAddFriendViewController"));
    }

    // ---- face-to-face adding ----

    void codeAndCountdown()
    {
        // Follows the create button through one whole countdown and into a second. The ticks are
        // made by calling timeFireMethod directly, so five minutes pass in no time.
        FaceAddFriendViewController *screen = openFace();
        QVERIFY(screen);
        QPushButton *create = screen->creatorCodeButton();
        QPushButton *lower = screen->writeCodeButton();
        QCOMPARE(create->text(), QStringLiteral("生成验证码"));
        QVERIFY(screen->codeImage()->isVisible() && !screen->codeLabel()->isVisible());
        server.setReply("createFriendNumber", Reply::success(QVariantMap{{"number", "482913"}}));
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_VERIFY(screen->codeLabel()->isVisible());
        // The request for a code carries no parameters at all.
        QCOMPARE(server.requests("createFriendNumber").first().data, QVariantMap());
        QCOMPARE(shownText(screen->codeLabel()), QStringLiteral("482913"));
        QVERIFY(!screen->codeImage()->isVisible() && !lower->isVisible());
        // Once there is a code, the create button takes the place of the lower button, which is
        // hidden. Its own text is empty because the time label now carries the words.
        QCOMPARE(create->geometry(), lower->geometry());
        QVERIFY(create->text().isEmpty());
        QVERIFY(!create->isEnabled());
        QVERIFY(screen->timeLabel()->isVisible());
        // The label shows the full 300 before a tick has happened; the first tick makes it 299.
        QCOMPARE(shownText(screen->timeLabel()), QStringLiteral("300秒后重新生成"));
        QVERIFY(screen->countDownTimer()->isActive());
        QCOMPARE(screen->countDownTimer()->interval(), 1000);

        // 300 ticks, one second each: disabled for exactly that long.
        screen->timeFireMethod();
        QCOMPARE(shownText(screen->timeLabel()), QStringLiteral("299秒后重新生成"));
        // Ticks 2 to 299 are 298 calls; with the one above that makes 299, and 300 - 299 leaves 1.
        // The event loop does not run inside this loop, so the real timer cannot add a tick of its
        // own.
        for (int tick = 2; tick < 300; ++tick)
            screen->timeFireMethod();
        QCOMPARE(shownText(screen->timeLabel()), QStringLiteral("1秒后重新生成"));
        QVERIFY(!create->isEnabled());
        // The 300th tick brings the count to nought: it stops the timer, enables the button and
        // puts the first wording back, now in the time label.
        screen->timeFireMethod();
        QVERIFY(create->isEnabled());
        QCOMPARE(shownText(screen->timeLabel()), QStringLiteral("生成验证码"));
        QVERIFY(!screen->countDownTimer()->isActive());

        // A second code: "生成验证码" on the disabled button until the first tick.
        server.setReply("createFriendNumber", Reply::success(QVariantMap{{"number", "000777"}}));
        QTest::mouseClick(create, Qt::LeftButton);
        // The leading zeros show that the code is handled as text. Turned into a number it would
        // read 777.
        QTRY_COMPARE(shownText(screen->codeLabel()), QStringLiteral("000777"));
        QVERIFY(!create->isEnabled());
        QCOMPARE(shownText(screen->timeLabel()), QStringLiteral("生成验证码"));
        screen->timeFireMethod();
        // The count did start from 300 again, although the label had not shown it: one tick gives
        // 299, as in the first round.
        QCOMPARE(shownText(screen->timeLabel()), QStringLiteral("299秒后重新生成"));
        QVERIFY(!lower->isVisible());
    }

    void leavingMidCountdownStopsIt()
    {
        // At 5 ms a tick the whole count lasts about 1.5 seconds, long enough to leave in the
        // middle of it. Set before the screen exists, so that its timer runs at this pace.
        FaceAddFriendViewController::setTickInterval(5);
        FaceAddFriendViewController *screen = openFace();
        server.setReply("createFriendNumber", Reply::success(QVariantMap{{"number", "123456"}}));
        QTest::mouseClick(screen->creatorCodeButton(), Qt::LeftButton);
        // The code is there (the count stands at nought until the answer), and ticking.
        QTRY_COMPARE(shownText(screen->codeLabel()), QStringLiteral("123456"));
        // Below 298 means at least three ticks have run (300, 299, 298, 297). Waiting for the code
        // first is necessary: the count of nought before the answer would pass this check at once.
        QTRY_VERIFY(screen->secondsCountDown() < 298);
        // Both are guarded pointers, which turn null when their object is destroyed, so they can
        // be asked after the screen is gone.
        QPointer<QTimer> timer = screen->countDownTimer();
        QPointer<FaceAddFriendViewController> gone(screen);
        stack->nav()->popViewControllerAnimated(false);
        // The screen may be deleted only when the event loop runs again, hence the retry. The
        // timer has to go with it, or it would go on ticking for a screen that no longer exists.
        QTRY_VERIFY(!gone);
        QVERIFY(!timer);
        // The event loop runs on with nothing left to tick.
        QTest::qWait(30);
        // Only the screen at the bottom of the stack is left.
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
    }

    void failedCreateLeavesTheScreenUsable()
    {
        FaceAddFriendViewController *screen = openFace();
        // Success moves the button onto the lower one's place, so its place beforehand is kept to
        // show that a failure does not move it.
        const QRect place = screen->creatorCodeButton()->geometry();
        server.queueReply("createFriendNumber", Reply::failure(1, "busy"));
        QTest::mouseClick(screen->creatorCodeButton(), Qt::LeftButton);
        // The notice is the sign that the failure has been handled; the checks after it then look
        // at the settled state and not at the one before the answer.
        QTRY_VERIFY(ScreenFixture::notices(screen).contains("获取验证码失败！busy"));
        QCOMPARE(screen->creatorCodeButton()->geometry(), place);
        QCOMPARE(screen->creatorCodeButton()->text(), QStringLiteral("生成验证码"));
        QVERIFY(screen->creatorCodeButton()->isEnabled());
        QVERIFY(screen->writeCodeButton()->isVisible());
        QVERIFY(!screen->countDownTimer()->isActive());
        // Asking again works.
        server.setReply("createFriendNumber", Reply::success(QVariantMap{{"number", "654321"}}));
        QTest::mouseClick(screen->creatorCodeButton(), Qt::LeftButton);
        QTRY_COMPARE(shownText(screen->codeLabel()), QStringLiteral("654321"));
    }

    // Each row is a typed text, the server's answer and the notice expected. The notice is the
    // server's resultInfo whether "result" is "true", "false" or absent; only when no proper
    // answer comes does the screen use words of its own.
    void typedCodeIsSent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::newRow("friends made") << "482913"
                                      << Reply::success(QVariantMap{{"result", "true"}, {"resultInfo", "已添加林晓为好友"}})
                                      << "已添加林晓为好友";
        QTest::newRow("wrong code") << "111111"
                                    << Reply::success(QVariantMap{{"result", "false"}, {"resultInfo", "验证码错误或已过期"}})
                                    << "验证码错误或已过期";
        // An empty code is sent and the server is left to object, unlike the empty search field,
        // which is stopped on the screen.
        QTest::newRow("empty field") << ""
                                     << Reply::success(QVariantMap{{"resultInfo", "请输入验证码"}}) << "请输入验证码";
        // An HTTP error and a dropped connection must read differently: the second tells the
        // person to look at the result later instead of calling it a failure.
        QTest::newRow("connection lost") << "482913" << Reply::httpError(500) << "连接失败";
        // Sent, and no answer came: whether the friends were made is not known.
        QTest::newRow("answer lost") << "482913" << Reply::drop() << "网络超时，请稍后查看结果";
    }
    // The lower button has two roles. The first tap turns the screen into one for typing and sends
    // nothing; the second sends what stands in the field.
    void typedCodeIsSent()
    {
        QFETCH(QString, typed);
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        FaceAddFriendViewController *screen = openFace();
        QPushButton *lower = screen->writeCodeButton();
        // The first tap only switches to typing.
        QTest::mouseClick(lower, Qt::LeftButton);
        QVERIFY(screen->writeCodeText()->isVisible());
        // A braced list in a for loop needs one element type, hence the casts to QWidget.
        for (QWidget *w : {screen->codeImage(), static_cast<QWidget *>(screen->codeLabel()),
                           static_cast<QWidget *>(screen->promptLabel1()), static_cast<QWidget *>(screen->promptLabel2()),
                           static_cast<QWidget *>(screen->creatorCodeButton())})
            QVERIFY(!w->isVisible());
        QCOMPARE(lower->text(), QStringLiteral("添加好友"));
        // Gives a request wrongly sent by the first tap time to arrive, so that the zero below
        // means something.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("validateFriendNumber"), 0);

        if (!typed.isEmpty())
            ScreenFixture::typeInto(screen->writeCodeText(), typed);
        server.queueReply("validateFriendNumber", reply);
        QTest::mouseClick(lower, Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::notices(screen).contains(notice));
        // Exactly one request in every row, the lost answer included: the screen does not send the
        // code a second time by itself.
        QCOMPARE(server.count("validateFriendNumber"), 1);
        QCOMPARE(server.requests("validateFriendNumber").first().data, QVariantMap({{"number", typed}}));
        // The screen stays as it is, the text with it.
        QCOMPARE(stack->top(), static_cast<ViewController *>(screen));
        // The typed code stays in the field after a success as well as after a failure.
        QCOMPARE(screen->writeCodeText()->text(), typed);
        QVERIFY(screen->writeCodeText()->isVisible());
    }
};

// Supplies main() with a QApplication. The moc include below is needed because the class with
// Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestAddFriend)
#include "tst_addfriend.moc"
