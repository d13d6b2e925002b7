// The work state, settings, reminder, friend-setting, feedback and about screens of
// the "me" tab against the campus-server double and a real store: marking and saving
// the work state, clearing messages by date with an injected clock, the forced
// directory reload, the reminder switches, the friend range, and feedback with the
// reload of the apps that follows it.


#include "base/Clock.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/TabRefresh.h"
#include "me/AboutViewController.h"
#include "me/FeedbackViewController.h"
#include "me/FriendSetViewController.h"
#include "me/MessageRemindViewController.h"
#include "me/SetViewController.h"
#include "me/WorkStateViewController.h"
#include "base/BroadcastNames.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/Animations.h"
#include "platform/NoticeOverlay.h"
#include "platform/ProgressHUD.h"
#include "platform/Switch.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The body the double sends when a save is accepted. The friend settings need result "1" and
// report a failure without it, while the work state goes by the success flag alone, so tests for
// both can share this map.
const QVariantMap kSaved{{QStringLiteral("result"), QStringLiteral("1")}};

// Builds one dictionary row as the server sends it. The id doubles as the sort order and the value
// doubles as the name, so a list ordered by either id or order comes out the same. Type "7" holds
// the work states and type "6" the app categories in these tests.
QVariantMap dictEntry(const QString &id, const QString &value, const QString &type)
{
    return {{QStringLiteral("dictdataId"), id},      {QStringLiteral("dictdataName"), value},
            {QStringLiteral("dictdataOrder"), id},   {QStringLiteral("dictdataValue"), value},
            {QStringLiteral("dicttypeId"), type},    {QStringLiteral("dictdataDesc"), QString()}};
}

// The same key fills PK_ID and ID. REF_ID is fixed to "Friend" because forcedReload() reads the
// stored contacts back with that value in its where clause; a person with another REF_ID would not
// be counted there.
QVariantMap person(const QString &pk, const QString &name)
{
    return {{QStringLiteral("PK_ID"), pk},           {QStringLiteral("ID"), pk},
            {QStringLiteral("NAME"), name},          {QStringLiteral("REF_ID"), QStringLiteral("Friend")},
            {QStringLiteral("TYPE"), QStringLiteral("S")}, {QStringLiteral("OPERATE"), QStringLiteral("U")}};
}

QVariantMap app(const QString &id)
{
    return {
        {QStringLiteral("appId"), id}, {QStringLiteral("appName"), id}, {QStringLiteral("type"), QStringLiteral("1")}};
}

// Messages of one session dated by their wire time stamps.
void storeMessagesAt(const QStringList &times)
{
    // Ids run m1, m2, ... and start again at m1 with a new call, so a second call in one test
    // would reuse them. Sender and receiver are the same for each message, which puts them all in
    // one session.
    int n = 0;
    for (const QString &time : times) {
        QVariantMap record = PushRecords::text(QStringLiteral("m%1").arg(++n), QStringLiteral("u2021010002"),
                                               QStringLiteral("u2021010001"));
        record.insert(QStringLiteral("update_time"), time);
        // A failing QVERIFY returns from this helper and not from the test that called it. The
        // caller therefore has to check the stored count itself, as clearing() does right after
        // the call.
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record));
    }
}

// Probes the ids m1 to m10 one by one, matching the numbering of storeMessagesAt(). Messages
// beyond the tenth would not be counted, so raise the bound if a test stores more.
int storedMessages()
{
    int n = 0;
    for (int i = 1; i <= 10; ++i)
        n += MessageDao::queryMsgByID(QStringLiteral("m%1").arg(i)) ? 1 : 0;
    return n;
}

// Returns how many rows carry a check mark and writes the marked row to *row, the last one if
// there are several. Without a mark *row is left as it was, so callers start it at -1 to read
// "none" from it.
int checkMarks(WorkStateViewController *screen, int *row)
{
    int marks = 0;
    for (int r = 0; r < screen->titles().size(); ++r) {
        // A row that has no cell gives null here and counts as unmarked.
        TableViewCell *cell = screen->tabview()->cellForRowAtIndexPath({0, r});
        if (cell && cell->findChild<ImageView *>(QStringLiteral("checkMark"))) {
            ++marks;
            *row = r;
        }
    }
    return marks;
}
}

// Slots ending in _data supply the rows for the slot of the same name, and init() and cleanup()
// run around each of those rows. The server double lives for the whole run, while the user, the
// clock time and the screen stack are set anew for each row.
class TestSettings : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // Shared by all tests, so a reply set in one of them would still be there in the next if
    // cleanup() did not clear it.
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // The time the injected clock reports. Assigning to it moves the clock for the code under test
    // at once.
    QDateTime now;
    int userSeq = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
        // The lambda reads the member at each call instead of copying a time, which is why
        // clearing() can change the date after the clock was installed.
        Clock::setNowProvider([this] { return now; });
    }

    // The provider holds a pointer to this object, so it has to be taken out before the object is
    // destroyed.
    void cleanupTestCase() { Clock::reset(); }

    // Numbers the users so that no row sees what another one stored: the counter is padded to
    // three digits, giving u9001, u9002 and so on.
    void init()
    {
        // A store of its own for every test.
        ScreenFixture::freshStart(server, QStringLiteral("u9%1").arg(++userSeq, 3, 10, QLatin1Char('0')));
        // feedback() depends on this exact time: 1 March 2024, 10:00 becomes the refresh stamp
        // 20240301100000000. Change both together.
        now = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    // Runs after a failed test too, so animations switched on by a test cannot leak into the next
    // one. The screens go before the replies are cleared.
    void cleanup()
    {
        Animations::setEnabled(false);
        stack.reset();
        // These are the commands that tests here give a reply of their own. A test that sets a
        // reply for another command has to add it to this list.
        for (const char *command :
            {"updateUserInfo", "refreshAdBookForced", "updateFriendConfig", "submitFeedBack", "queryApps"})
            server.clearReply(QLatin1String(command));
    }

    // ---- work state ----------------------------------------------------------------

    void workStateMarking_data()
    {
        // A QVariant column, unlike a QString one, can also express that no state is stored.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("marked"); // -1: none
        QTest::newRow("third entry") << QVariant("会议中") << 2;
        // Entries 702 and 704 share this value, and the earlier one, row 1, must win so that a
        // single row is ticked.
        QTest::newRow("first of two equal entries") << QVariant("出差") << 1;
        QTest::newRow("no entry of that value") << QVariant("外出") << -1;
        QTest::newRow("none stored") << QVariant() << -1;
    }

    void workStateMarking()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, marked);
        // Five entries go in and four titles are expected: 801 has type "8" and must stay out of
        // the list although its text equals that of 701.
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({dictEntry("701", "在岗", "7"), dictEntry("702", "出差", "7"),
                                                          dictEntry("703", "会议中", "7"), dictEntry("704", "出差", "7"),
                                                          dictEntry("801", "在岗", "8")}));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_WORKSTATUS"), stored);
        ScreenFixture::setGlobal(QStringLiteral("USER_NAME"), QStringLiteral("赵敏"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TYPE"), QStringLiteral("T"));
        auto *screen = stack->push(new WorkStateViewController);
        QCOMPARE(screen->titles().size(), 4);
        QCOMPARE(screen->username()->text(), QStringLiteral("赵敏(教职工)"));
        // The stored text is shown even if no entry matches it, as with 外出. An invalid variant
        // turns into an empty string, so the label must be empty when nothing is stored.
        QCOMPARE(screen->userstate()->text(), stored.toString());
        QCOMPARE(screen->currentIndex(), marked);
        // Starts at -1, the same value the data uses for "no mark", so the comparison with marked
        // holds for both cases.
        int row = -1;
        QCOMPARE(checkMarks(screen, &row), marked < 0 ? 0 : 1);
        QCOMPARE(row, marked);

        // A tap moves the mark and the state text at once; leaving sends that value.
        screen->tabview()->tapRowAtIndexPath({0, 0});
        QCOMPARE(checkMarks(screen, &row), 1);
        QCOMPARE(row, 0);
        QCOMPARE(screen->userstate()->text(), QStringLiteral("在岗"));
        // The save starts on leaving, not on the tap. The request travels through the event loop,
        // hence the waiting comparison that follows.
        screen->btnBack();
        QTRY_COMPARE(server.count(QStringLiteral("updateUserInfo")), 1);
        QCOMPARE(server.requests(QStringLiteral("updateUserInfo")).first().data,
                 (QVariantMap{{QStringLiteral("workStatus"), QStringLiteral("在岗")}}));
    }

    void workStateSaving_data()
    {
        // The starting state is 在岗 and the user picks 出差, so the stored column tells whether the
        // pick was kept (出差) or the old state stayed (在岗).
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("stored");
        QTest::newRow("saved") << Reply::success(kSaved) << "工作状态修改成功" << "出差";
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("失败")) << "工作状态修改失败" << "在岗";
        // The work state counts the success flag alone.
        QTest::newRow("no result") << Reply::success(QVariantMap()) << "工作状态修改成功" << "出差";
        // Sent, and no answer came: whether the state was changed is not known, and the
        // state asked is kept (no read tells it; a lost answer is most often a change made).
        QTest::newRow("connection dropped") << Reply::drop() << "网络超时，请稍后查看结果" << "出差";
    }

    void workStateSaving()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        QFETCH(QString, stored);
        // The delay keeps the save unanswered while the second back and the second tap below are
        // made. With an immediate answer the screen could be gone before they are tried.
        server.setReply(QStringLiteral("updateUserInfo"), Reply(reply).delayed(200));
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({dictEntry("701", "在岗", "7"), dictEntry("702", "出差", "7")}));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_WORKSTATUS"), QStringLiteral("在岗"));
        // Has to exist before the save is answered, since it records the broadcasts sent during
        // its lifetime.
        BroadcastRecorder told(BroadcastNames::kWorkStatusChange);
        // Gives the work-state screen something to return to. If two backs popped two screens,
        // this one would be missing from the top at the end.
        auto *below = stack->push(new BaseViewController);
        // The screen is taken off the stack during the test, and a QPointer becomes null when its
        // object is deleted instead of dangling.
        QPointer<WorkStateViewController> screen = stack->push(new WorkStateViewController);
        screen->tabview()->tapRowAtIndexPath({0, 1});
        screen->btnBack();
        // A second back while the save is out is ignored, and the screen stays meanwhile;
        // the list takes no other pick, which the save would not carry.
        screen->btnBack();
        QCOMPARE(stack->top(), screen.data());
        screen->tabview()->tapRowAtIndexPath({0, 0});
        int marked = -1;
        QCOMPARE(checkMarks(screen, &marked), 1);
        QCOMPARE(marked, 1);
        // The broadcast carries the notice text as its object. The global is compared right after
        // it without waiting, so it has to be written by the time the broadcast is heard.
        QTRY_COMPARE(told.objects.size(), 1);
        QCOMPARE(told.objects.first().toString(), notice);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_WORKSTATUS")), stored);
        QTRY_COMPARE(stack->top(), below); // only the work-state screen went
        QCOMPARE(stack->nav()->viewControllers().size(), 2);
        // One request, although back was pressed twice.
        QCOMPARE(server.count(QStringLiteral("updateUserInfo")), 1);
    }

    // A state whose answer was lost is kept as asked: the screen opened again shows it,
    // and nothing older is ever sent.
    void workStateReopenedWhileFoundOut()
    {
        ScreenFixture::LostAnswers lost;
        server.setReply(QStringLiteral("updateUserInfo"), Reply::success(kSaved));
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({dictEntry("701", "在岗", "7"), dictEntry("702", "离开", "7")}));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_WORKSTATUS"), QStringLiteral("在岗"));
        auto *below = stack->push(new BaseViewController);
        QPointer<WorkStateViewController> screen = stack->push(new WorkStateViewController);
        screen->tabview()->tapRowAtIndexPath({0, 1});
        // Pausing before the back leaves the save without an answer. The double is resumed only
        // after the screen has gone, so the reopened screen meets a server that answers again.
        server.pause();
        screen->btnBack();
        QTRY_COMPARE(stack->top(), below); // not known: the screen goes, saying so
        server.resume();
        screen = stack->push(new WorkStateViewController);
        // Row 1 is 离开, the state whose save was never answered. Had the screen fallen back to the
        // earlier state, the index would be 0.
        QCOMPARE(screen->currentIndex(), 1);
        QCOMPARE(screen->userstate()->text(), QStringLiteral("离开"));
        screen->btnBack();
        QTRY_COMPARE(stack->top(), below);
        ScreenFixture::settle(server);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_WORKSTATUS")), QStringLiteral("离开"));
        // How many requests arrive is left open. What is fixed is the content: whichever were sent
        // carry 离开 and none puts 在岗 back.
        for (const CampusServerDouble::Request &r : server.requests(QStringLiteral("updateUserInfo")))
            QCOMPARE(r.data.value(QStringLiteral("workStatus")).toString(), QStringLiteral("离开"));
    }

    // With the overlay fading as on a device: the screen leaves at the answer, while its
    // overlay is still on its way out.
    void workStateLeavesAtTheAnswerWithAnimations()
    {
        server.setReply(QStringLiteral("updateUserInfo"), Reply::success(kSaved));
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({dictEntry("701", "在岗", "7"), dictEntry("702", "出差", "7")}));
        // The other tests run without animations. Here they are switched on before the screens are
        // pushed, and cleanup() switches them off again.
        Animations::setEnabled(true);
        auto *below = stack->push(new BaseViewController);
        QPointer<WorkStateViewController> screen = stack->push(new WorkStateViewController);
        screen->tabview()->tapRowAtIndexPath({0, 1});
        screen->btnBack();
        QTRY_COMPARE(stack->top(), below);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_WORKSTATUS")), QStringLiteral("出差"));
    }

    // A look sends nothing: the stored state may be older than the server's (set on
    // another device), and leaving without a tap must not put it back. A tap, on the
    // ticked row too, is the user's one send.
    void workStateLeftWithoutChoosing_data()
    {
        // The list in this test has two entries, so 会议中 is row 1. The sent column is the total
        // over both visits.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("tapped"); // -1: no row
        QTest::addColumn<int>("sent");
        QTest::newRow("looked at twice") << "会议中" << -1 << 0;
        QTest::newRow("a stored state no entry holds") << "外出" << -1 << 0;
        QTest::newRow("the ticked row tapped") << "会议中" << 1 << 1;
    }

    void workStateLeftWithoutChoosing()
    {
        QFETCH(QString, stored);
        QFETCH(int, tapped);
        QFETCH(int, sent);
        server.setReply(QStringLiteral("updateUserInfo"), Reply::success(kSaved));
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({dictEntry("701", "在岗", "7"), dictEntry("703", "会议中", "7")}));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_WORKSTATUS"), stored);
        BroadcastRecorder told(BroadcastNames::kWorkStatusChange);
        auto *below = stack->push(new BaseViewController);
        // The tap is made on the first visit only. The second visit shows that a choice already
        // sent is not sent again when the screen is merely opened and left.
        for (int visit = 0; visit < 2; ++visit) {
            QPointer<WorkStateViewController> screen = stack->push(new WorkStateViewController);
            if (visit == 0 && tapped >= 0)
                screen->tabview()->tapRowAtIndexPath({0, tapped});
            screen->btnBack();
            QTRY_COMPARE(stack->top(), below);
        }
        // A count of zero cannot be waited for, because it holds from the start. Letting the
        // traffic settle first gives an unwanted request time to show up.
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("updateUserInfo")), sent);
        // One broadcast goes with one save, so a visit that sends nothing must also tell nothing.
        QCOMPARE(told.objects.size(), sent);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_WORKSTATUS")), stored);
    }

    // ---- settings --------------------------------------------------------------------

    void cutOffDays_data()
    {
        // The week cut-off is the date minus seven days; the month cut-off is the same day of the
        // previous month, limited to that month's last day. From 31 March this gives 29 February
        // in 2016 and 28 February in 2015. The times 23:59 and 00:01 show that the time of day
        // does not shift the date.
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("month");
        QTest::newRow("early January") << QDateTime(QDate(2016, 1, 5), QTime(9, 0)) << "2015-12-29" << "2015-12-05";
        QTest::newRow("end of March, leap year") << QDateTime(QDate(2016, 3, 31), QTime(9, 0)) << "2016-03-24"
                                                 << "2016-02-29";
        QTest::newRow("end of March") << QDateTime(QDate(2015, 3, 31), QTime(23, 59)) << "2015-03-24" << "2015-02-28";
        QTest::newRow("last week of the year") << QDateTime(QDate(2024, 12, 30), QTime(0, 1)) << "2024-12-23"
                                               << "2024-11-30";
    }

    void cutOffDays()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, week);
        QFETCH(QString, month);
        // Both helpers are static and work from the time passed in, so neither a screen nor the
        // injected clock is involved.
        QCOMPARE(SetViewController::weekDayText(at), week);
        QCOMPARE(SetViewController::monthDayText(at), month);
    }

    void clearing_data()
    {
        // The button column is the index in the action sheet: 0 week, 1 month, 2 all, 4 cancel. On
        // 5 January 2016 the week cut-off is 29 December 2015, so the message of 28 December 23:59
        // goes and the one of 29 December 00:01 stays, leaving two. On 31 March the month cut-off
        // is 29 February, which leaves the message of 1 March. The session disappears only when
        // all messages are cleared.
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("sessionsLeft");
        QTest::addColumn<QString>("notice");
        // The messages are dated 28 and 29 December 2015 and 1 March 2016.
        QTest::newRow("a week before 5 January")
            << QDateTime(QDate(2016, 1, 5), QTime(9, 0)) << 0 << 2 << 1 << "清除一周前消息成功！";
        QTest::newRow("a month before 31 March")
            << QDateTime(QDate(2016, 3, 31), QTime(9, 0)) << 1 << 1 << 1 << "清除一月前消息成功！";
        QTest::newRow("all") << QDateTime(QDate(2016, 3, 31), QTime(9, 0)) << 2 << 0 << 0 << "清除所有消息成功！";
        QTest::newRow("cancel") << QDateTime(QDate(2016, 3, 31), QTime(9, 0)) << 4 << 3 << 1 << "";
    }

    void clearing()
    {
        QFETCH(QDateTime, at);
        QFETCH(int, button);
        QFETCH(int, left);
        QFETCH(int, sessionsLeft);
        QFETCH(QString, notice);
        storeMessagesAt({QStringLiteral("20151228235900000"), QStringLiteral("20151229000100000"),
                         QStringLiteral("20160301120000000")});
        // Confirms the starting point, because a failed insert inside the helper does not stop
        // this test.
        QCOMPARE(storedMessages(), 3);
        now = at;
        // This flag lives outside the test object and may still be set from before. Lowering it
        // here makes the check at the end speak for the clearing alone.
        TabRefresh::setNeeded(false);
        auto *settings = stack->push(new SetViewController);
        settings->setTableview()->tapRowAtIndexPath({0, 1});
        // value(0) yields null when no sheet is open, so the next check fails cleanly instead of
        // reading past the end of an empty list.
        ActionSheet *sheet = ActionSheet::visibleSheets().value(0);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("将清空所有系统和个人的消息记录"));
        QCOMPARE(sheet->buttonTitles(),
                 (QStringList{QStringLiteral("清除一周前的消息"), QStringLiteral("清除一月前的消息"),
                              QStringLiteral("清空消息记录"), QStringLiteral("清除本地图片缓存"), QStringLiteral("取消")}));
        sheet->pressButtonAtIndex(button);
        QCOMPARE(storedMessages(), left);
        QCOMPARE(MessageSessionDao::getAllMessageSession().size(), sessionsLeft);
        // An empty notice in the data stands for "no notice at all", which is the cancel case. The
        // same test decides below whether the tabs are asked to refresh.
        QCOMPARE(ScreenFixture::notices(settings), notice.isEmpty() ? QStringList() : QStringList{notice});
        QCOMPARE(TabRefresh::needed(), !notice.isEmpty());
    }

    void clearingReportsAStoreFailure()
    {
        // A user whose database cannot be opened: a folder stands where the file should be.
        ScreenFixture::signIn(QStringLiteral("u9broken"));
        // SQLite cannot open a directory as a database file. The path is asked for after the
        // sign-in, and the user id is not one init() can produce, so the other tests keep working
        // stores.
        QVERIFY(QDir().mkpath(DateBaseHelper::databasePath()));
        auto *settings = stack->push(new SetViewController);
        // The handler is called directly, without a sheet; the button index is enough to choose
        // the action.
        settings->actionSheet(nullptr, 0);
        QCOMPARE(ScreenFixture::notices(settings), QStringList{QStringLiteral("清除一周前消息失败！")});
        settings->actionSheet(nullptr, 2);
        QCOMPARE(ScreenFixture::notices(settings).last(), QStringLiteral("清除所有消息失败！"));
    }

    void imageCacheIsCleared()
    {
        auto *settings = stack->push(new SetViewController);
        // The file is put where the loader would keep the image of this address, so the cache can
        // be filled without any download.
        const QString cached = ImageLoader::sharedManager().diskCachePath(QStringLiteral("http://127.0.0.1:1/x.png"));
        QVERIFY(QDir().mkpath(QFileInfo(cached).absolutePath()));
        QFile file(cached);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("cached");
        // Closing writes the data out and releases the file; some platforms refuse to delete a
        // file that is still open.
        file.close();
        settings->actionSheet(nullptr, 3);
        QVERIFY(!QFileInfo::exists(cached));
        QCOMPARE(ScreenFixture::notices(settings), QStringList{QStringLiteral("清除图片缓存成功！")});
    }

    void forcedReload_data()
    {
        QTest::addColumn<Reply>("reply");
        // Given in sorted order, because the test sorts the stored names before comparing. In the
        // first row 林晓 is missing: a full directory replaces the old contacts and is not merged
        // with them.
        QTest::addColumn<QStringList>("names"); // the directory afterwards
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("broadcasts");
        const QVariantMap txl{{QStringLiteral("version"), QStringLiteral("7")},
                              {QStringLiteral("updates"), QVariantList{person("p2", "马骏"), person("p3", "冯雨")}}};
        QTest::newRow("whole directory") << Reply::success(
            QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}, {QStringLiteral("txl"), txl}})
                                         << QStringList{"冯雨", "马骏"} << "7"
                                         << "更新通讯录成功！" << 1;
        // A reply without a directory still counts as a success, but nothing is stored, the
        // version stays at 3 and no change is broadcast.
        QTest::newRow("no directory in the reply")
            << Reply::success(kSaved) << QStringList{"林晓"} << "3" << "更新通讯录成功！" << 0;
        // Version 8 must not be taken over when no rows came with it, or the stored version would
        // claim contacts that were never written.
        QTest::newRow("a directory without rows") << Reply::success(
            QVariantMap{{QStringLiteral("txl"), QVariantMap{{QStringLiteral("version"), QStringLiteral("8")}}}})
                                                  << QStringList{"林晓"} << "3"
                                                  << "更新通讯录失败！" << 0;
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("失败")) << QStringList{"林晓"} << "3"
                                 << "更新通讯录失败！" << 0;
    }

    void forcedReload()
    {
        QFETCH(Reply, reply);
        QFETCH(QStringList, names);
        QFETCH(QString, version);
        QFETCH(QString, message);
        QFETCH(int, broadcasts);
        // The state before the reload is one contact at version 3. The rows that change nothing
        // are recognised by exactly these values.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({person("p1", "林晓")}));
        DataEngine *hub = DataEngine::getInstance();
        hub->setGlobalVar(hub->addressBookVersionKey(), QStringLiteral("3"));
        server.setReply(QStringLiteral("refreshAdBookForced"), reply);
        BroadcastRecorder changed(BroadcastNames::kContactChange);
        auto *settings = stack->push(new SetViewController);
        settings->setTableview()->tapRowAtIndexPath({2, 0});
        QTRY_VERIFY(ScreenFixture::alertWith(message));
        // The request carries no data, not even the stored version.
        QCOMPARE(server.requests(QStringLiteral("refreshAdBookForced")).first().data, QVariantMap());
        QStringList stored;
        for (const Contact &c : ContactDao::getContactByWhere("where ref_id=?", {QStringLiteral("Friend")}))
            stored.append(c.mNAME().value_or(QString()));
        stored.sort();
        QCOMPARE(stored, names);
        QCOMPARE(ScreenFixture::global(hub->addressBookVersionKey()), version);
        QCOMPARE(changed.objects.size(), broadcasts);
        // The progress overlay must already be gone when the result alert is up.
        QVERIFY(ProgressHUD::allHUDsForView(settings).isEmpty());
    }

    void settingsRows_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("screen");
        QTest::newRow("friend settings") << 0 << 0 << "FriendSetViewController";
        QTest::newRow("reminders") << 1 << 0 << "MessageRemindViewController";
    }

    void settingsRows()
    {
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(QString, screen);
        auto *settings = stack->push(new SetViewController);
        QCOMPARE(settings->setTableview()->numberOfSections(), 3);
        settings->setTableview()->tapRowAtIndexPath({section, row});
        QCOMPARE(stack->topClass(), screen);
    }

    // ---- reminders and friend settings -------------------------------------------------

    void reminders_data()
    {
        QTest::addColumn<QVariantList>("stored"); // issound, isvibrate, iswifiloadpic; invalid: absent
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("first launch") << QVariantList{QVariant(), QVariant(), QVariant()}
                                      << QList<bool>{true, true, false};
        QTest::newRow("all off") << QVariantList{"OFF", "OFF", "OFF"} << QList<bool>{false, false, false};
        QTest::newRow("all on") << QVariantList{"ON", "ON", "ON"} << QList<bool>{true, true, true};
        // The switches read unknown texts differently. Sound and vibration are on unless the text
        // is OFF, so "x" and an empty text show as on. The picture switch is on only for exactly
        // ON, so lower-case "on" shows as off.
        QTest::newRow("other texts") << QVariantList{"x", "", "on"} << QList<bool>{true, true, false};
    }

    void reminders()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QList<bool>, shown);
        // The order has to match the switches below and the columns of the data, since all three
        // are walked with one index.
        const QStringList keys{QStringLiteral("issound"), QStringLiteral("isvibrate"), QStringLiteral("iswifiloadpic")};
        for (int i = 0; i < 3; ++i)
            ScreenFixture::setGlobal(keys[i], stored[i]);
        auto *screen = stack->push(new MessageRemindViewController);
        const QList<Switch *> switches{screen->voiceRemindSwitchBtn(), screen->vibrationRemindSwitchBtn(),
                                       screen->pictureRemindSwitchBtn()};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(switches[i]->isOn(), shown[i]);
        // Any switch writes all three.
        QTest::mouseClick(switches[1], Qt::LeftButton);
        // Switch 1 was clicked, so its expected value is the opposite of what was shown, and the
        // others keep theirs. This also replaces odd texts: "x", "", "on" become ON, OFF, OFF.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ScreenFixture::global(keys[i]),
                (i == 1 ? !shown[i] : shown[i]) ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }

    void friendRange_data()
    {
        // The range is a text with T for teachers and S for students, T first when both are
        // allowed. Turning teachers on for a stored "S" therefore sends "TS", and turning them off
        // for "TS" sends "S". Unknown text shows both switches off and is sent back as an empty
        // text.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("teachers");
        QTest::addColumn<bool>("students");
        QTest::addColumn<bool>("flipTeachers");
        QTest::addColumn<QString>("sent");
        QTest::newRow("TS, teachers turned off") << QVariant("TS") << true << true << true << "S";
        QTest::newRow("T unchanged") << QVariant("T") << true << false << false << "T";
        QTest::newRow("S, teachers turned on") << QVariant("S") << false << true << true << "TS";
        QTest::newRow("other text unchanged") << QVariant("1") << false << false << false << "";
        QTest::newRow("absent, teachers on") << QVariant() << false << false << true << "T";
    }

    void friendRange()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, teachers);
        QFETCH(bool, students);
        QFETCH(bool, flipTeachers);
        QFETCH(QString, sent);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_FRIEDNRANG"), stored);
        server.setReply(QStringLiteral("updateFriendConfig"), Reply::success(kSaved));
        auto *screen = stack->push(new FriendSetViewController);
        QCOMPARE(screen->allowTeacherSwitchBtn()->isOn(), teachers);
        QCOMPARE(screen->allowStudentSwitchBtn()->isOn(), students);
        if (flipTeachers)
            QTest::mouseClick(screen->allowTeacherSwitchBtn(), Qt::LeftButton);
        // Submitting sends the range even when no switch was touched, as the unchanged rows show.
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("设置成功!")));
        QCOMPARE(server.requests(QStringLiteral("updateFriendConfig")).first().data,
                 (QVariantMap{{QStringLiteral("friendRange"), sent}}));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_FRIEDNRANG")), sent);
        // Unlike the work-state screen, this one stays open after a successful save.
        QCOMPARE(stack->top(), screen);
    }

    void friendRangeNotSaved_data()
    {
        // An answer without a result counts as a failure here. A dropped connection gets its own
        // message, because it is not known whether the server made the change.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("alert");
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("失败")) << "设置失败!";
        QTest::newRow("no result") << Reply::success(QVariantMap()) << "设置失败!";
        QTest::newRow("lost") << Reply::drop() << "网络超时，请稍后查看结果";
    }

    void friendRangeNotSaved()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, alert);
        // Both groups start as allowed, so the click below turns students off and the range asked
        // for would be "T".
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_FRIEDNRANG"), QStringLiteral("TS"));
        server.setReply(QStringLiteral("updateFriendConfig"), reply);
        auto *screen = stack->push(new FriendSetViewController);
        QTest::mouseClick(screen->allowStudentSwitchBtn(), Qt::LeftButton);
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(alert));
        // The stored range stays as it was in all three cases, a lost answer included; the work
        // state, by contrast, keeps what was asked.
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_FRIEDNRANG")), QStringLiteral("TS"));
        QVERIFY(!screen->allowStudentSwitchBtn()->isOn()); // the user's choice stays on screen
    }

    // ---- feedback and about ------------------------------------------------------------

    void emptyFeedbackIsRefused()
    {
        auto *screen = stack->push(new FeedbackViewController);
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        QCOMPARE(ScreenFixture::notices(screen), QStringList{QStringLiteral("请输入内容！")});
        // Gives a request sent by mistake time to arrive before none is expected.
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("submitFeedBack")), 0);
    }

    void feedback_data()
    {
        QTest::addColumn<Reply>("submitted");
        QTest::addColumn<Reply>("apps");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QStringList>("storedApps");
        QTest::addColumn<QStringList>("categories");
        // Tells whether the refresh time is written and the broadcast sent. Both depend on an apps
        // list being in the reply; a dict list alone does not cause them.
        QTest::addColumn<bool>("stamped");
        const QVariantList newApps{app("a2"), app("a3")};
        const QVariantList newCategories{dictEntry("611", "新闻", "6")};
        QTest::newRow("both lists")
            << Reply::success(kSaved)
            << Reply::success(QVariantMap{{QStringLiteral("apps"), newApps}, {QStringLiteral("dict"), newCategories}})
            << QStringList{"提交成功！"} << QStringList{"a2", "a3"} << QStringList{"新闻"} << true;
        // The two lists are handled independently: the categories are replaced although the apps
        // are missing, and a1 stays.
        QTest::newRow("no apps list")
            << Reply::success(kSaved) << Reply::success(QVariantMap{{QStringLiteral("dict"), newCategories}})
            << QStringList{"提交成功！"} << QStringList{"a1"} << QStringList{"新闻"} << false;
        QTest::newRow("no dict list")
            << Reply::success(kSaved) << Reply::success(QVariantMap{{QStringLiteral("apps"), newApps}})
            << QStringList{"提交成功！"} << QStringList{"a2", "a3"} << QStringList{"学习"} << true;
        // An empty list is not the same as a missing one. It replaces what is stored with nothing,
        // and it still counts as a refresh.
        QTest::newRow("empty lists") << Reply::success(kSaved)
                                     << Reply::success(QVariantMap{{QStringLiteral("apps"), QVariantList()},
                                            {QStringLiteral("dict"), QVariantList()}})
                                     << QStringList{"提交成功！"} << QStringList() << QStringList() << true;
        // The reload's failure is said after the submission's success, in its place.
        QTest::newRow("reload refused") << Reply::success(kSaved) << Reply::failure(2, QStringLiteral("失败"))
                                        << QStringList{"提交失败！"} << QStringList{"a1"}
                                        << QStringList{"学习"} << false;
        QTest::newRow("reload not answered") << Reply::success(kSaved) << Reply::httpError()
                                             << QStringList{"提交失败！"} << QStringList{"a1"}
                                             << QStringList{"学习"} << false;
        // The reload reply in this row goes unused, since a refused submission must not start the
        // reload.
        QTest::newRow("submission refused") << Reply::failure(2, QStringLiteral("失败")) << Reply::success(QVariantMap())
                                            << QStringList{"提交失败！"} << QStringList{"a1"} << QStringList{"学习"} << false;
    }

    void feedback()
    {
        QFETCH(Reply, submitted);
        QFETCH(Reply, apps);
        QFETCH(QStringList, notices);
        QFETCH(QStringList, storedApps);
        QFETCH(QStringList, categories);
        QFETCH(bool, stamped);
        QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({app("a1")}));
        // The entry of type "7" is there to survive: replacing the categories of type "6" must
        // leave the work states alone, which is checked near the end.
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({dictEntry("601", "学习", "6"), dictEntry("701", "在岗", "7")}));
        server.setReply(QStringLiteral("submitFeedBack"), submitted);
        server.setReply(QStringLiteral("queryApps"), apps);
        BroadcastRecorder broadcast(BroadcastNames::kPublicAttention);
        auto *screen = stack->push(new FeedbackViewController);
        // White space is accepted and sent untrimmed. Only a text with no characters at all is
        // refused, as emptyFeedbackIsRefused() shows.
        ScreenFixture::typeInto(screen->feedbackTextView(), QStringLiteral("  \n"));
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(server.count(QStringLiteral("submitFeedBack")), 1);
        QCOMPARE(server.requests(QStringLiteral("submitFeedBack")).first().data,
                 (QVariantMap{{QStringLiteral("content"), QStringLiteral("  \n")}}));
        const bool accepted = submitted.kind == Reply::Success;
        if (accepted) {
            QTRY_COMPARE(server.count(QStringLiteral("queryApps")), 1);
            QCOMPARE(server.requests(QStringLiteral("queryApps")).first().data,
                     (QVariantMap{{QStringLiteral("user_id"), DataEngine::getInstance()->userId()}}));
        }
        // The overlay's end marks the end of the last step, be it the refused submission or the
        // reload. Settling afterwards brings in stray requests before the zero count is checked.
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
        ScreenFixture::settle(server);
        QCOMPARE(ScreenFixture::notices(screen), notices);
        if (!accepted)
            QCOMPARE(server.count(QStringLiteral("queryApps")), 0);
        QStringList ids;
        for (const PublicAccount &a : PublicAccountDao::getPublicAccountWhere({}))
            ids.append(a.appId().value_or(QString()));
        ids.sort();
        QCOMPARE(ids, storedApps);
        QStringList names;
        for (const DataDict &d : DataDictDao::queryDataDict("where dicttypeId =?", {QStringLiteral("6")}))
            names.append(d.dictdataName().value_or(QString()));
        QCOMPARE(names, categories);
        QCOMPARE(DataDictDao::queryDataDict("where dicttypeId =?", {QStringLiteral("7")}).size(), 1);
        // The stamp is the injected time written as year to milliseconds: 2024-03-01 10:00 gives
        // 20240301 100000 000 without the gaps. "<missing>" is what the fixture returns for a
        // global that was never set.
        QCOMPARE(ScreenFixture::global(QStringLiteral("LAST_REFRESH_PUBLIC_TIME")),
                 stamped ? QStringLiteral("20240301100000000") : QStringLiteral("<missing>"));
        QCOMPARE(broadcast.objects.size(), stamped ? 1 : 0);
        // The text stays in the field whatever the outcome, so the user can send it again after a
        // failure.
        QCOMPARE(screen->feedbackTextView()->toPlainText(), QStringLiteral("  \n"));
    }

    // The reload's overlay comes up under the success notice, which stays in sight.
    void feedbackNoticeShowsAboveTheReload()
    {
        server.setReply(QStringLiteral("submitFeedBack"), Reply::success(kSaved));
        server.setReply(QStringLiteral("queryApps"), Reply::success(QVariantMap()));
        // Holding the reload's answer keeps its overlay up, so that overlay and notice can be
        // examined together. This must be arranged before the click that starts the chain.
        server.holdReplies(QStringLiteral("queryApps"));
        auto *screen = stack->push(new FeedbackViewController);
        ScreenFixture::typeInto(screen->feedbackTextView(), QStringLiteral("好"));
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        // One held reply means that the submission was accepted and the reload request has reached
        // the double.
        QTRY_COMPARE(server.heldCount(), 1);
        const QList<ProgressHUD *> overlays = ProgressHUD::allHUDsForView(screen);
        const QList<NoticeOverlay *> notices = NoticeOverlay::noticesInView(screen);
        QCOMPARE(overlays.size(), 1);
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first()->isVisible());
        // Positions in a child list can be compared only if both widgets have the same parent, so
        // this is checked first.
        QCOMPARE(notices.first()->parentWidget(), overlays.first()->parentWidget());
        const QObjectList stacking = overlays.first()->parentWidget()->children(); // the last is drawn on top
        QVERIFY(stacking.indexOf(notices.first()) > stacking.indexOf(overlays.first()));
        // Lets the reload finish within the test, so that no reply is left waiting for a screen
        // that cleanup() destroys.
        server.releaseHeldReplies();
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
    }

    void aboutPage()
    {
        auto *about = stack->push(new AboutViewController);
        QCOMPARE(about->versionLabel()->text(), QStringLiteral("掌上星园(v2.02)"));
        // The label is placed from the bottom edge, 100 pixels up, so the check holds for any page
        // height.
        QCOMPARE(about->versionLabel()->y(), about->height() - 100);
    }
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
