// The students lists on a fixture directory, offscreen: the grade, major and class
// filters with their value picker and route line, the clearing of dependent filters,
// a class name with a quote, the name search, chats opened in browse mode, and in pick
// mode the ticks, the strip and the shared completion.


#include "contacts/ShowSearchViewController.h"
#include "contacts/ShowStudentTableViewCell.h"
#include "contacts/ShowStudentViewController.h"
#include "data/store/ContactDao.h"
#include "data/TabRefresh.h"
#include "messaging/MessageViewController.h"
#include "platform/ImageView.h"
#include "platform/NoticeOverlay.h"
#include "platform/PlainLabel.h"
#include "platform/SearchBar.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/members/UnitView.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The signed-in user. Its id begins each fixture row's primary key and has to appear among the
// members when a chat is created.
const QString kMe = QStringLiteral("u_t");
// The single quote is the character that ends a string in SQL, so this class is found only if the
// name reaches the query as a value and not as part of the statement.
const QString kQuoted = QStringLiteral("软件2202'卓越班");

// The primary key is joined from the user, the student and the list, for example
// u_t_s2_InstruStudent, which browseOpensAChat expects to find again on the chat. By default a row
// is a live member of the instructed students.
QVariantMap student(const QString &id, const QString &name, const QString &nj, const QString &prof,
                    const QString &klass, const QString &refId = QStringLiteral("InstruStudent"),
                    const QString &operate = QStringLiteral("U"))
{
    return {{"PK_ID", QStringLiteral("%1_%2_%3").arg(kMe, id, refId)}, {"ID", id}, {"NAME", name},
            {"REF_ID", refId}, {"TYPE", "S"}, {"OPERATE", operate}, {"NJ", nj}, {"PROF_NAME", prof},
            {"CLASS_NAME", klass}, {"HEAD_IMG", "/head/" + id + ".png"}, {"QP", id}};
}

// Five rows belong to the list. s6 carries operation "D" and s7 belongs to "Friend", so neither
// may appear among the students. Grades, majors and classes overlap so that each filter narrows
// the list by a known amount: 2022 gives s3, s4 and s5, and 软件 within it s3 and s4.
QVariantList fixtureRows()
{
    return {student("s1", "张一", "2021", "计算机", "计算机2101班"),
            student("s2", "李二", "2021", "计算机", "计算机2102班"),
            student("s3", "王三", "2022", "软件", "软件2201班"),
            student("s4", "赵四", "2022", "软件", kQuoted),
            student("s5", "钱五", "2022", "数学", "数学2201班"),
            student("s6", "孙六", "2021", "计算机", "计算机2101班", "InstruStudent", "D"),
            student("s7", "周七", "2023", "物理", "物理2301班", "Friend")};
}

// Id and name suffice for a picked member: a list row counts as ticked when its id is in the
// selection, as "s3" shows in pickTicksAndStrip.
Contact person(const QString &id)
{
    Contact c;
    c.setMID(id);
    c.setMNAME(id);
    return c;
}

// Keeps the order, so the comparisons check sorting as well as membership. A contact without an id
// gives an empty string instead of vanishing, which would hide it from the comparison.
QStringList idsOf(const QList<Contact> &contacts)
{
    QStringList ids;
    for (const Contact &c : contacts)
        ids.append(c.mID().value_or(QString()));
    return ids;
}
} // namespace

// Each test gets a fresh store and a fresh stack, while the server double is shared by all of
// them. The tests act through buttons, taps and typed text, then compare the list, the route line
// and the shared selection.
class TestStudentLists : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;

    ShowStudentViewController *open(const QString &type, const MemberSelection::Shared &set = {},
                                    const QString &createType = QString())
    {
        // A plain controller lies underneath, so the list is opened as a pushed screen and not as
        // the root.
        stack->push(new BaseViewController);
        auto *screen = new ShowStudentViewController;
        screen->setSref_id(QStringLiteral("InstruStudent"));
        screen->setMyStudentType(type);
        screen->setSelectedContact(set);
        screen->setCreateType(createType);
        // Pushed last, so that list, mode, selection and completion type are all in place by the
        // time the screen appears.
        stack->push(screen);
        return screen;
    }

    // Opens the picker with the button and chooses the value; false when it is not listed.
    bool choose(ShowStudentViewController *screen, QPushButton *button, const QString &value)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        // The cast gives null when the click opened no picker, as happens for the class button
        // without a major; the caller then gets false instead of a crash.
        auto *picker = qobject_cast<ShowSearchViewController *>(stack->top());
        if (!picker)
            return false;
        // The row is looked up by its value, so the tests do not depend on the order in which the
        // picker lists the values.
        const int row = int(picker->arrsearchlist().indexOf(value));
        if (row < 0)
            return false;
        picker->tableview()->tapRowAtIndexPath({0, row});
        // The tap itself has to bring the list back on top; a picker left open counts as a failed
        // choice.
        return stack->top() == screen;
    }

    static QString route(ShowStudentViewController *screen) { return shownText(screen->routeLabel()); }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    void init()
    {
        ScreenFixture::freshStart(server, kMe);
        // The rows are written anew before each test, so nothing a test changes in the directory
        // carries over.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(fixtureRows(), true));
        // The createGrp failure set by createChat stays on the shared server until it is cleared
        // here.
        for (const char *command : {"createGrp", "refreshAdBook"})
            server.clearReply(QLatin1String(command));
        // This flag is static and outlives the screens, so it is put back by hand.
        TabRefresh::setNeeded(false);
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    void cleanup() { stack.reset(); }

    // The route label has to be visible, not just filled with text, once the screen is pushed into
    // a window already showing.
    void routeShownWhenOpenedInAShownWindow()
    {
        // As the address book opens it: pushed into a window already on screen.
        auto *screen = open(ShowStudentViewController::kShowMyStudent);
        QTRY_VERIFY(screen->isVisible());
        QVERIFY(screen->routeLabel()->isVisible());
        QCOMPARE(route(screen), QStringLiteral("我辅导的学生"));
    }

    void freshList()
    {
        auto *screen = open(ShowStudentViewController::kShowMyStudent);
        QCOMPARE(idsOf(screen->orgContactList()), (QStringList{"s1", "s2", "s3", "s4", "s5"}));
        // This caption is not a filter: students of 2021 and 2022 are listed and the route line
        // names no grade.
        QCOMPARE(screen->btGrade()->text(), QStringLiteral("2014级"));
        QCOMPARE(route(screen), QStringLiteral("我辅导的学生"));
        QVERIFY(!screen->selectedmeberlist()->isVisible());
        // The first value lists hold every row of the list, live or not.
        const QStringList grades = screen->arrlistnj();
        // Compared as sets, so the order of the values is left open. 2023 is missing because its
        // one row, s7, belongs to another list.
        QCOMPARE(QSet<QString>(grades.begin(), grades.end()), (QSet<QString>{"2021", "2022"}));
        auto *cell = qobject_cast<ShowStudentTableViewCell *>(screen->tableview()->cellForRowAtIndexPath({0, 0}));
        QVERIFY(cell);
        QCOMPARE(shownText(cell->username()), QStringLiteral("张一"));
        QVERIFY(cell->username()->font().bold());
    }

    void gradeThenMajor()
    {
        auto *screen = open(ShowStudentViewController::kShowMyStudent);
        QTest::mouseClick(screen->btGrade(), Qt::LeftButton);
        auto *picker = qobject_cast<ShowSearchViewController *>(stack->top());
        QVERIFY(picker);
        QCOMPARE(picker->labelTitle()->text(), QStringLiteral("年级"));
        QCOMPARE(picker->heightForRowAtIndexPath(picker->tableview(), {0, 0}), 55.0);
        // With nothing chosen yet, no row may carry the mark.
        for (int row = 0; row < picker->arrsearchlist().size(); ++row)
            QVERIFY(!picker->tableview()->cellForRowAtIndexPath({0, row})->findChild<ImageView *>("mark"));
        picker->btnBack(); // back without a choice changes nothing
        QTRY_COMPARE(stack->top(), screen);
        // -1 stands for no choice, so leaving the picker with the back button must not turn into a
        // selection of row 0.
        QCOMPARE(screen->curIndexnj(), -1);

        QVERIFY(choose(screen, screen->btGrade(), "2022"));
        QCOMPARE(screen->btGrade()->text(), QStringLiteral("2022"));
        QCOMPARE(idsOf(screen->orgContactList()), (QStringList{"s3", "s4", "s5"}));
        QCOMPARE(route(screen), QStringLiteral("我辅导的学生>2022"));

        QTest::mouseClick(screen->btProf(), Qt::LeftButton);
        picker = qobject_cast<ShowSearchViewController *>(stack->top());
        QVERIFY(picker);
        QCOMPARE(picker->labelTitle()->text(), QStringLiteral("专业"));
        const QStringList majors = picker->arrsearchlist();
        // The majors offered are those within the chosen grade: 2022 has 软件 from s3 and s4 and 数学
        // from s5, while 计算机 occurs only in 2021 and is left out.
        QCOMPARE(QSet<QString>(majors.begin(), majors.end()), (QSet<QString>{"软件", "数学"}));
        picker->tableview()->tapRowAtIndexPath({0, int(picker->arrsearchlist().indexOf("软件"))});
        QTRY_COMPARE(stack->top(), screen);
        QCOMPARE(screen->btProf()->text(), QStringLiteral("软件"));
        QCOMPARE(idsOf(screen->orgContactList()), (QStringList{"s3", "s4"}));
        QCOMPARE(route(screen), QStringLiteral("我辅导的学生>2022>软件"));

        // The picker opened again marks the choice.
        QTest::mouseClick(screen->btGrade(), Qt::LeftButton);
        picker = qobject_cast<ShowSearchViewController *>(stack->top());
        const int marked = int(picker->arrsearchlist().indexOf("2022"));
        QVERIFY(picker->tableview()->cellForRowAtIndexPath({0, marked})->findChild<ImageView *>("mark"));
        // The mark is 12 high in a row of 55, which leaves 43; starting at 22 puts 21 below it, so
        // it sits in the middle to within a pixel.
        QCOMPARE(picker->tableview()->cellForRowAtIndexPath({0, marked})->findChild<ImageView *>("mark")->geometry(),
                 QRect(15, 22, 15, 12));
    }

    // Follows the dependency from grade to major to class: changing one clears those that hang on
    // it. Otherwise 2021 combined with the old 软件 would match no student and leave an empty list.
    void changedGradeClearsTheMajorAtOnce()
    {
        auto *screen = open(ShowStudentViewController::kShowMyStudent);
        QVERIFY(choose(screen, screen->btGrade(), "2022"));
        QVERIFY(choose(screen, screen->btProf(), "软件"));
        QVERIFY(choose(screen, screen->btClass(), "软件2201班"));
        QCOMPARE(idsOf(screen->orgContactList()), QStringList{"s3"});

        QVERIFY(choose(screen, screen->btGrade(), "2021"));
        // The stored choices are checked apart from the captions below, because the query and the
        // buttons could otherwise disagree.
        QCOMPARE(screen->curIndexprof(), -1);
        QCOMPARE(screen->curIndexclass(), -1);
        // The buttons no longer show the cleared choices.
        QCOMPARE(screen->btProf()->text(), QStringLiteral("专业"));
        QCOMPARE(screen->btClass()->text(), QStringLiteral("班级"));
        QCOMPARE(idsOf(screen->orgContactList()), (QStringList{"s1", "s2"}));
        QCOMPARE(route(screen), QStringLiteral("我辅导的学生>2021"));
        // The major picker lists this grade's majors with none marked.
        QTest::mouseClick(screen->btProf(), Qt::LeftButton);
        auto *picker = qobject_cast<ShowSearchViewController *>(stack->top());
        QCOMPARE(picker->arrsearchlist(), QStringList{"计算机"});
        QCOMPARE(picker->curIndex(), -1);
        // Picks 计算机, the single row. A major has to be set before the class picker can be opened
        // again below.
        picker->tableview()->tapRowAtIndexPath({0, 0});
        QTRY_COMPARE(stack->top(), screen);

        // A new major clears the class; the same major keeps it.
        QVERIFY(choose(screen, screen->btClass(), "计算机2102班"));
        QCOMPARE(idsOf(screen->orgContactList()), QStringList{"s2"});
        // Choosing the value already set is no change, so the class survives and the list stays at
        // s2 instead of widening to s1 and s2.
        QVERIFY(choose(screen, screen->btProf(), "计算机"));
        QCOMPARE(idsOf(screen->orgContactList()), QStringList{"s2"});
        QCOMPARE(route(screen), QStringLiteral("我辅导的学生>2021>计算机>计算机2102班"));
    }

    void classNeedsAMajor()
    {
        auto *screen = open(ShowStudentViewController::kShowMyStudent);
        QTest::mouseClick(screen->btClass(), Qt::LeftButton);
        // The click must not push a picker; a notice on the list itself tells the user what to
        // choose first.
        QCOMPARE(stack->top(), screen);
        const QList<NoticeOverlay *> shown = NoticeOverlay::noticesInView(screen);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->text(), QStringLiteral("请先选择专业"));
        QCOMPARE(shown.first()->imageName(), QStringLiteral("icon_warning"));
    }

    void quotedClassName()
    {
        auto *screen = open(ShowStudentViewController::kShowMyStudent);
        QVERIFY(choose(screen, screen->btProf(), "软件"));
        QVERIFY(choose(screen, screen->btClass(), kQuoted));
        QCOMPARE(screen->btClass()->text(), kQuoted);
        QCOMPARE(idsOf(screen->orgContactList()), QStringList{"s4"});
        // No grade was chosen, so the route line goes straight from the list's name to the major:
        // parts that are not set are skipped and leave no empty step.
        QCOMPARE(route(screen), QStringLiteral("我辅导的学生>软件>") + kQuoted);
    }

    void searchIgnoresTheFilters()
    {
        auto *screen = open(ShowStudentViewController::kShowMyStudent);
        QVERIFY(choose(screen, screen->btGrade(), "2022"));
        // s1 is in grade 2021 while the filter stands at 2022, so finding it shows that the search
        // covers the whole list.
        ScreenFixture::typeInto(screen->searchbar()->textField(), QStringLiteral("张"));
        QCOMPARE(idsOf(screen->orgContactList()), QStringList{"s1"});
        ScreenFixture::typeInto(screen->searchbar()->textField(), QStringLiteral("无此人"));
        QVERIFY(screen->orgContactList().isEmpty());
        // Back from a picker the filtered list shows again.
        QTest::mouseClick(screen->btGrade(), Qt::LeftButton);
        qobject_cast<BaseViewController *>(stack->top())->btnBack();
        QTRY_COMPARE(stack->top(), screen);
        // The grade filter was kept during the search and applies again on return, although the
        // picker was left without a choice.
        QCOMPARE(idsOf(screen->orgContactList()), (QStringList{"s3", "s4", "s5"}));
    }

    void browseOpensAChat()
    {
        auto *screen = open(ShowStudentViewController::kShowMyStudent);
        // Row 1 is s2 in the unfiltered order. The chat must carry the session id, which is the
        // student's id after "p2p_", together with the directory's primary key and the plain id.
        screen->tableview()->tapRowAtIndexPath({0, 1});
        auto *chat = qobject_cast<MessageViewController *>(stack->top());
        QVERIFY(chat);
        QTRY_COMPARE(chat->sessionId(), QStringLiteral("p2p_s2"));
        QCOMPARE(chat->dbrecordDBPKID(), QStringLiteral("u_t_s2_InstruStudent"));
        QCOMPARE(chat->dbrecordID(), QStringLiteral("s2"));
    }

    void pickTicksAndStrip()
    {
        auto set = MemberSelection::make();
        // The opener has already picked s3, the third student, so row 2 must be ticked and the
        // strip must hold one cell before anything is touched.
        set->insert(person("s3"));
        auto *screen = open(ShowStudentViewController::kSelectMyStudent, set, PickerCompletion::kCreateGroup);
        QVERIFY(screen->selectedmeberlist()->isVisible());
        TableView *table = screen->tableview();
        // The table has to end 50 pixels above the bottom of the strip's parent, leaving room for
        // the strip. QRect::bottom() gives the last row inside the rectangle, y + height - 1,
        // hence the + 1 on both sides.
        QCOMPARE(table->geometry().bottom() + 1 + 50, screen->selectedmeberlist()->parentWidget()->geometry().bottom() + 1);
        // Fetches the cell anew on each call, so a reload after a tap cannot leave the test
        // looking at an old one. The static_cast relies on pick mode, where the rows are of this
        // cell type.
        const auto ticked = [table](int row) {
            return static_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({0, row}))->isContactSelected();
        };
        UnitView *strip = screen->selectedmeberlist();
        QCOMPARE(strip->unitList().size(), 1);
        QVERIFY(ticked(2));
        table->tapRowAtIndexPath({0, 0});
        QVERIFY(ticked(0));
        QCOMPARE(strip->unitList().size(), 2);
        QCOMPARE(idsOf(set->contacts()), (QStringList{"s3", "s1"})); // the opener sees the picks
        // A second tap on a picked row takes it out again, even though the pick was made by the
        // opener and not on this screen.
        table->tapRowAtIndexPath({0, 2});
        QVERIFY(!ticked(2));
        QCOMPARE(idsOf(set->contacts()), QStringList{"s1"});
        QCOMPARE(strip->unitList().size(), 1);
        // A touch on the strip cell unticks the row.
        strip->unitList().first()->touched();
        // Row, shared selection and strip must agree whichever side the change comes from. The
        // strip may drop its own cell a little later, hence the wait further down.
        QVERIFY(!ticked(0));
        QVERIFY(set->isEmpty());
        QTRY_COMPARE(strip->unitList().size(), 0);
    }

    // The limits are 2 and 200 picked members, both allowed, so each is tested together with its
    // neighbour just outside.
    void createChat_data()
    {
        QTest::addColumn<int>("picked");
        QTest::addColumn<bool>("sent");
        QTest::newRow("1") << 1 << false;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << false;
    }

    void createChat()
    {
        QFETCH(int, picked);
        QFETCH(bool, sent);
        // A refusal is enough to see what was sent, and it keeps the list open so that the
        // selection can be checked afterwards.
        server.setReply("createGrp", Reply::failure(2, QStringLiteral("失败")));
        auto set = MemberSelection::make();
        // These ids are not in the directory. The strip shows every member of the selection,
        // whether or not the list has a row for it, which lets the test reach 201 without that
        // many students.
        for (int i = 0; i < picked; ++i)
            set->insert(person(QStringLiteral("p%1").arg(i)));
        auto *screen = open(ShowStudentViewController::kSelectMyStudent, set, PickerCompletion::kCreateChat);
        QCOMPARE(screen->selectedmeberlist()->unitList().size(), picked);
        QTest::mouseClick(screen->selectedmeberlist()->doneButton(), Qt::LeftButton);
        if (!sent) {
            const QList<NoticeOverlay *> shown = NoticeOverlay::noticesInView(screen);
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first()->text(), QStringLiteral("添加的成员人数不能小于2人和大于200人"));
            // The notice is placed relative to the class button, its centre 150 below the button's
            // top. The button's position is mapped to the screen because geometry() counts from
            // its own parent; one pixel is allowed for rounding.
            const QPoint classTop = screen->btClass()->mapTo(screen, QPoint(0, 0));
            QVERIFY(qAbs(shown.first()->geometry().center().y() - (classTop.y() + 150)) <= 1);
            // Gives a request sent in spite of the notice time to arrive before none are counted.
            ScreenFixture::settle(server);
            QCOMPARE(server.requestsOf(kMe, "createGrp").size(), 0);
            return;
        }
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建失败！")));
        const QVariantMap params = server.requestsOf(kMe, "createGrp").first().data;
        QCOMPARE(params.value("groupType").toString(), QStringLiteral("3"));
        const QStringList ids = params.value("userIds").toString().split(',');
        // For two picks the joined ids split into four parts, with the user's own id at index 2,
        // right after the places of the picks.
        QCOMPARE(ids.size(), picked + 2);
        QCOMPARE(ids.at(picked), kMe);
        // This button dismisses the failure without leaving the list, and all picks are kept, so
        // the user can try again without choosing anew.
        ScreenFixture::alertWith(QStringLiteral("创建失败！"))->pressButtonAtIndex(1);
        QCOMPARE(stack->top(), screen);
        QCOMPARE(set->size(), picked);
    }
};

QTEST_MAIN(TestStudentLists)
#include "tst_studentlists.moc"
