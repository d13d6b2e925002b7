// The address-book tab on a fixture directory: its relation sections and their member
// counts, the two tile counts, expansion remembered by position, the counsellor's
// students opening their own list, relations that lose every live member, the head
// image's address rule, the broadcast from another thread, and what the tiles, the
// search bar and a person open.


#include "base/NotificationCenter.h"
#include "contacts/ABookViewController.h"
#include "contacts/LocalAddressViewController.h"
#include "contacts/SearchGroupViewController.h"
#include "contacts/ShowStudentTableViewCell.h"
#include "contacts/ShowStudentViewController.h"
#include "data/store/ContactDao.h"
#include "groups/GChatViewController.h"
#include "messaging/MessageViewController.h"
#include "base/BroadcastNames.h"
#include "platform/ImageView.h"
#include "platform/SearchBar.h"
#include "support/PngBytes.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QtTest>

namespace {
// The id signed in before each test and the first part of the key of each person's row.
const QString kMe = QStringLiteral("u_me");

// A person filed under one relation. The key joins owner, person and relation, so "s2" in
// "ClassStudent" becomes "u_me_s2_ClassStudent", and one person in two relations has two rows.
// OPERATE "U" is a live row, "D" a dropped one; sending the same key again with "D" retires the
// earlier row.
QVariantMap member(const QString &relation, const QString &id, const QString &name,
                   const QString &head = QStringLiteral("/head/green.png"), const QString &operate = QStringLiteral("U"))
{
    return {{"PK_ID", QStringLiteral("%1_%2_%3").arg(kMe, id, relation)},
            {"ID", id},
            {"NAME", name},
            {"REF_ID", relation},
            {"TYPE", "S"},
            {"OPERATE", operate},
            {"HEAD_IMG", head},
            {"DEPT", "计算机学院"}};
}

// A group row, filed under "usergrp". ORG_TYPE decides which tile counts it: "Group" goes to 群组,
// "Chat" to 讨论组.
QVariantMap group(const QString &id, const QString &name, const QString &orgType, const QString &operate = "U")
{
    return {{"PK_ID", id}, {"ID", id}, {"NAME", name}, {"REF_ID", "usergrp"}, {"TYPE", "O"},
            {"OPERATE", operate}, {"ORG_TYPE", orgType}};
}

// Six relations with members (no colleagues, no counsellor), two live groups and one
// discussion group, and rows that must not count: a dropped member, a dropped group and
// a unit node filed under a relation key.
QVariantList fixtureRows()
{
    // What the tests expect follows from these rows. Friend has four, less the dropped f3 and the
    // unit node of TYPE "O", which gives 2; the groups are three less the dissolved one, again 2;
    // one discussion group remains. A row added here changes those numbers.
    return {
        member("Friend", "f1", "好友甲"),
        member("Friend", "f2", "好友乙", "http://PLACEHOLDER/fe/head/red.png"),
        member("Friend", "f3", "已删好友", "/head/green.png", "D"),
        member("Classmate", "c1", "同学甲"),
        member("Roommate", "r1", "舍友甲"),
        member("Teacher", "t1", "老师甲"),
        member("ClassStudent", "s1", "学生甲"),
        member("ClassStudent", "s2", "学生乙"),
        member("InstruStudent", "i1", "辅导甲"),
        member("InstruStudent", "i2", "辅导乙"),
        member("InstruStudent", "i3", "辅导丙"),
        QVariantMap{{"PK_ID", "node_friend"}, {"ID", "node_friend"}, {"NAME", "好友"}, {"REF_ID", "Friend"},
                    {"TYPE", "O"}, {"OPERATE", "U"}},
        group("usergrp_1", "篮球队", "Group"),
        group("usergrp_2", "摄影协会", "Group"),
        group("usergrp_3", "已解散", "Group", "D"),
        group("usergrp_4", "课程讨论组", "Chat"),
    };
}

// One flat colour over the whole picture, so a single pixel tells which file was loaded.
QByteArray png(const QColor &color)
{
    return pngBytes(color, QSize(24, 24));
}
} // namespace

// The tab is handed to the stack and only watched from here, through a guarded pointer. The
// directory is filled afresh by init(), while the server and its two pictures serve all the tests.
class TestAddressBookTab : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    QPointer<ABookViewController> tab;

    // The fixture with the double's real file address put in, which is known only once the server
    // listens. A plain path holds no placeholder and passes unchanged.
    QVariantList rows()
    {
        QVariantList list = fixtureRows();
        for (QVariant &v : list) {
            QVariantMap row = v.toMap();
            row["HEAD_IMG"] = row.value("HEAD_IMG").toString().replace("http://PLACEHOLDER/fe", server.fileEngineUrl());
            // toMap() gave a copy, so the changed row has to be put back into the list.
            v = row;
        }
        return list;
    }

    // The tab reads the directory when it first shows. Rows a test wants there from the start must
    // be stored before this call; later ones need a refresh or a broadcast.
    void openTab()
    {
        tab = new ABookViewController;
        stack = std::make_unique<ScreenFixture::Stack>(tab);
        QTRY_VERIFY(tab->isVisible());
    }

    // The relation keys in the order of the sections, so an index in this list is also a section
    // number of the table.
    QStringList sectionKeys() const
    {
        QStringList keys;
        for (const ABookViewController::Section &s : tab->alldata())
            keys.append(s.CellKey);
        return keys;
    }

    // Finds a section's header by the number in its button's tag, the base plus the section. The
    // table is scrolled there first, without animation, so that the header is on screen at once;
    // hidden buttons with the same tag are passed over. Null if there is none.
    QPushButton *headerButton(int section)
    {
        TableView *table = tab->frequentlyTable();
        table->scrollToSection(section, false);
        for (QPushButton *b : table->findChildren<QPushButton *>())
            if (b->property("tag").toInt() == ABookViewController::kHeaderButtonTagBase + section && b->isVisible())
                return b;
        return nullptr;
    }

    // All the labels of the header are joined with a bar, so the expected titles without one also
    // say that name and count stand in a single label. Without a header the result is a null
    // string, which fails the comparison.
    QString headerTitle(int section)
    {
        QPushButton *button = headerButton(section);
        if (!button)
            return QString();
        QStringList texts;
        for (QLabel *l : button->parentWidget()->findChildren<QLabel *>())
            texts.append(shownText(l));
        return texts.join(QLatin1Char('|'));
    }

    // A real click on the header where the user touches it.
    void tapHeader(int section, int y = 20)
    {
        QPushButton *button = headerButton(section);
        // A failure leaves only this helper: the test that called it is marked failed and goes on.
        QVERIFY2(button, qPrintable(QString::number(section)));
        QWidget *header = button->parentWidget();
        const QPoint at(100, y);
        // The click goes to whatever lies at that point and not straight to the button, so a
        // widget covering the button would be noticed. childAt gives null where only the header
        // itself is, and then the header gets the click.
        QWidget *target = header->childAt(at);
        if (!target)
            target = header;
        // The point is given in the header's coordinates and has to be turned into the target's
        // own.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(header, at));
    }

    // Counts the rows listed now: nought for a collapsed section, whatever number its header
    // shows.
    int rowsOf(int section) { return tab->frequentlyTable()->numberOfRowsInSection(section); }

private slots:
    // The two paths are the ones the fixture's HEAD_IMG values lead to: green for a bare path, red
    // for the full address.
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setFile("/head/green.png", png(Qt::green), "image/png");
        server.setFile("/head/red.png", png(Qt::red), "image/png");
    }

    void init()
    {
        ScreenFixture::signIn(kMe);
        // With true as second argument the given rows replace the whole directory, as
        // emptyDirectory relies on. Without this, friends dropped or colleagues added by one test
        // would turn up in the next.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(rows(), true));
    }

    void cleanup()
    {
        stack.reset();
    }

    void sectionsAndCounts()
    {
        openTab();
        QCOMPARE(shownText(tab->labelTitle()), QStringLiteral("通讯录"));
        // The sections follow a fixed order of relations, and a relation without a live member has
        // none. A colleague added later comes in at index 2, between Classmate and Roommate, and
        // not at the end.
        QCOMPARE(sectionKeys(), QStringList({"Friend", "Classmate", "Roommate", "Teacher", "ClassStudent", "InstruStudent"}));
        QCOMPARE(tab->frequentlyTable()->numberOfSections(), 6);
        QCOMPARE(headerTitle(0), QStringLiteral("我的好友(2)"));
        QCOMPARE(headerTitle(4), QStringLiteral("我授科的学生(2)"));
        QCOMPARE(headerTitle(5), QStringLiteral("我辅导的学生(3)"));
        // The headers show their counts while each section is still collapsed.
        for (int s = 0; s < 6; ++s)
            QCOMPARE(rowsOf(s), 0);
        QCOMPARE(shownText(tab->GrpLabel()), QStringLiteral("群组(2)"));
        QCOMPARE(shownText(tab->ChatLabel()), QStringLiteral("讨论组(1)"));
        // Tiles and search bar are parts of the table's header view and not separate widgets above
        // the table.
        QCOMPARE(tab->frequentlyTable()->tableHeaderView(), tab->headview());
        QVERIFY(tab->headview()->isAncestorOf(tab->GrpView()));
        QVERIFY(tab->headview()->isAncestorOf(tab->searchLinkman()));
    }

    void tilesDrawnWhenOpenedInAShownWindow()
    {
        // As the tab bar opens it: the window is already on screen when the tab is made.
        stack = std::make_unique<ScreenFixture::Stack>();
        // Qt shows children along with their parent, but a child added to a parent already visible
        // stays hidden until it is shown itself. openTab() makes the tab before its window, so
        // only this order can tell whether the tiles' parts are shown.
        tab = stack->push(new ABookViewController);
        QTRY_VERIFY(tab->isVisible());
        for (QWidget *tile : {tab->GrpView(), tab->ChatView(), tab->MobileAdress()}) {
            // Direct children only: whatever lies inside the picture or the words must not enter
            // the count of two.
            const QList<QWidget *> parts = tile->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            QCOMPARE(parts.size(), 2); // picture and words
            for (QWidget *part : parts)
                QVERIFY(part->isVisible());
        }
    }

    void emptyDirectory()
    {
        // An empty list with true wipes the rows init() stored. The tiles then say 0 and remain,
        // while the relations have no sections at all.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
        openTab();
        QVERIFY(tab->alldata().isEmpty());
        QCOMPARE(tab->frequentlyTable()->numberOfSections(), 0);
        QCOMPARE(shownText(tab->GrpLabel()), QStringLiteral("群组(0)"));
        QCOMPARE(shownText(tab->ChatLabel()), QStringLiteral("讨论组(0)"));
    }

    void headerTapsExpandAndCollapse()
    {
        openTab();
        tapHeader(0);
        // Expanded sections are remembered by their position, written as a string, and not by the
        // relation's key.
        QCOMPARE(tab->selectedArr(), QStringList{"0"});
        QCOMPARE(rowsOf(0), 2);
        auto *cell = qobject_cast<ShowStudentTableViewCell *>(tab->frequentlyTable()->cellForRowAtIndexPath({0, 1}));
        QVERIFY(cell);
        QCOMPARE(shownText(cell->username()), QStringLiteral("好友乙"));
        // The height is that of an expanded row; the header tapped next, at y = 45, has its own
        // layout.
        QCOMPARE(tab->frequentlyTable()->rectForRowAtIndexPath({0, 1}).height(), 50.0);
        // The lowest ten points of a header do nothing.
        tapHeader(0, 45);
        // Still two rows: had the tap at 45 counted, the section would have collapsed to nought.
        // The tap after it, at the default 20, does collapse it.
        QCOMPARE(rowsOf(0), 2);
        tapHeader(0);
        QVERIFY(tab->selectedArr().isEmpty());
        QCOMPARE(rowsOf(0), 0);
    }

    // The header of InstruStudent, section 5, opens a screen where the others expand. So the
    // section stays at nought rows and no position is marked.
    void counsellorsStudentsOpenTheirList()
    {
        openTab();
        tapHeader(5);
        QCOMPARE(rowsOf(5), 0);
        QVERIFY(tab->selectedArr().isEmpty());
        auto *list = qobject_cast<ShowStudentViewController *>(stack->top());
        QVERIFY(list);
        // The new screen is told which relation to list through the same key the section carries.
        QCOMPARE(list->sref_id(), QStringLiteral("InstruStudent"));
        QCOMPARE(list->myStudentType(), QStringLiteral("SHOW_MYSTUDENT"));
    }

    void expansionStaysWithThePosition()
    {
        openTab();
        tapHeader(1); // Classmate
        tapHeader(4); // ClassStudent
        QCOMPARE(tab->selectedArr(), QStringList({"1", "4"}));
        // Every friend stops being live: the relation goes and the sections move up.
        QVariantList gone;
        // The same keys as the fixture's f1 and f2, now with "D", so the stored rows are retired
        // and no new ones are added. f3 was dropped from the start, which leaves Friend without a
        // live member.
        for (const char *id : {"f1", "f2"}) {
            QVariantMap row = member("Friend", QLatin1String(id), QStringLiteral("x"));
            row["OPERATE"] = "D";
            gone.append(row);
        }
        // Without the second argument the rows are merged into the directory and the other
        // relations stay as they are.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(gone));
        tab->refreshTableView();
        // Each section moves up by one, Classmate from 1 to 0 and ClassStudent from 4 to 3, while
        // the marks stay at 1 and 4 and so fall on their neighbours.
        QCOMPARE(sectionKeys(), QStringList({"Classmate", "Roommate", "Teacher", "ClassStudent", "InstruStudent"}));
        // Position 1 is Roommate now, shown expanded; Classmate at 0 is collapsed.
        QCOMPARE(rowsOf(0), 0);
        // The one row is Roommate's only member.
        QCOMPARE(rowsOf(1), 1);
        // Position 4 holds the counsellor's students: marked, yet never listed. The
        // first tap only clears the mark; the second opens their list.
        QCOMPARE(rowsOf(4), 0);
        tapHeader(4);
        QCOMPARE(tab->selectedArr(), QStringList{"1"});
        // The drawer is still on top, so the first tap opened nothing.
        QCOMPARE(stack->top(), static_cast<ViewController *>(stack->drawer()));
        tapHeader(4);
        QVERIFY(qobject_cast<ShowStudentViewController *>(stack->top()));
    }

    // The rows are f1 and f2 of the Friend section. Their pictures differ in colour, so each
    // colour proves that its own address was asked for.
    void headImageAddressRule_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("color");
        QTest::newRow("a path goes behind the file server") << 0 << QColor(Qt::green);
        QTest::newRow("an http address is used as it is") << 1 << QColor(Qt::red);
    }
    void headImageAddressRule()
    {
        QFETCH(int, row);
        QFETCH(QColor, color);
        openTab();
        tapHeader(0);
        auto *cell = qobject_cast<ShowStudentTableViewCell *>(tab->frequentlyTable()->cellForRowAtIndexPath({0, row}));
        QVERIFY(cell);
        // The picture comes over the network after the cell is there, hence the retry. The pixel
        // is the centre of the 24 by 24 image.
        QTRY_COMPARE(cell->userimage()->image().pixelColor(12, 12), color);
        QCOMPARE(cell->userimage()->cornerRadius(), 15.0);
        // The department label is looked up by its object name, so renaming that object breaks
        // this test.
        auto *dept = cell->findChild<QLabel *>(QStringLiteral("deptLabel"));
        QVERIFY(dept);
        QCOMPARE(shownText(dept), QStringLiteral("计算机学院"));
        QCOMPARE(dept->geometry(), QRect(160, 15, 120, 20));
    }

    void personOpensAChat()
    {
        openTab();
        tapHeader(4); // ClassStudent
        // Row 1 of ClassStudent is s2, the second student of the fixture.
        tab->frequentlyTable()->tapRowAtIndexPath({4, 1});
        auto *chat = qobject_cast<MessageViewController *>(stack->top());
        QVERIFY(chat);
        // The session id is "p2p_" and the person's id. The record's key is handed on as well and,
        // unlike the id, says under which relation the person was chosen.
        QTRY_COMPARE(chat->sessionId(), QStringLiteral("p2p_s2"));
        QCOMPARE(chat->dbrecordDBPKID(), QStringLiteral("u_me_s2_ClassStudent"));
        QCOMPARE(chat->dbrecordID(), QStringLiteral("s2"));
        // The row stays selected.
        QCOMPARE(tab->frequentlyTable()->indexPathForSelectedRow(), std::optional<IndexPath>(IndexPath{4, 1}));
    }

    void namesShowAsPlainText()
    {
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({member("Friend", "f9", "<b>粗体</b>")}));
        openTab();
        tapHeader(0);
        // The new friend comes after the two live ones of the fixture, hence row 2.
        auto *cell = qobject_cast<ShowStudentTableViewCell *>(tab->frequentlyTable()->cellForRowAtIndexPath({0, 2}));
        QVERIFY(cell);
        // A QLabel left to its default guesses the format and would draw this name in bold,
        // without its tags. The tags must appear as typed.
        QCOMPARE(shownText(cell->username()), QStringLiteral("<b>粗体</b>"));
    }

    // A tab never shown reads the directory as it is when it first shows, whatever was
    // asked of it before.
    void unshownTabReadsWhenFirstShown()
    {
        tab = new ABookViewController;
        tab->refreshTableView();
        // Empty although init() has stored the fixture: the refresh asked for before the first
        // showing reads nothing.
        QVERIFY(tab->alldata().isEmpty());
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({member("Workmate", "w1", "同事甲")}));
        stack = std::make_unique<ScreenFixture::Stack>(tab);
        QTRY_VERIFY(tab->isVisible());
        // value() gives an empty string when there are fewer sections, so a missing one fails the
        // comparison and does not stop the program.
        QCOMPARE(sectionKeys().value(2), QStringLiteral("Workmate"));
        QCOMPARE(headerTitle(2), QStringLiteral("我的同事(1)"));
    }

    void broadcastFromAnotherThread()
    {
        openTab();
        // Stored before the broadcast goes out, so that the tab finds the new rows when it reads
        // again.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({member("Workmate", "w1", "同事甲"), group("usergrp_5", "新群", "Group")}));
        QThread *poster = QThread::create([] {
            NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
        });
        poster->start();
        // The main thread is blocked here and handles no events, so the broadcast sent from the
        // other thread takes effect in the retrying check below. A post that waited for the main
        // thread would run into the five seconds.
        QVERIFY(poster->wait(5000));
        delete poster;
        QTRY_COMPARE(sectionKeys().value(2), QStringLiteral("Workmate"));
        // The two live groups of the fixture and the new one make 3.
        QCOMPARE(shownText(tab->GrpLabel()), QStringLiteral("群组(3)"));
        QCOMPARE(headerTitle(2), QStringLiteral("我的同事(1)"));
    }

    // Both group tiles open the same kind of screen and differ only in the type passed on: "5" for
    // groups, "4" for discussion groups. The phone contacts have no type, and that column is not
    // compared for them.
    void tilesAndSearchBarOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("type");
        QTest::newRow("groups") << "GrpView" << "GChatViewController" << "5";
        QTest::newRow("discussion groups") << "ChatView" << "GChatViewController" << "4";
        QTest::newRow("phone contacts") << "MobileAdress" << "LocalAddressViewController" << "";
    }
    void tilesAndSearchBarOpenTheirScreens()
    {
        QFETCH(QString, tile);
        QFETCH(QString, screen);
        QFETCH(QString, type);
        openTab();
        // The data rows can only name a tile, since they are made before there is a tab; the name
        // is turned into the widget here.
        QWidget *view = tile == "GrpView" ? tab->GrpView() : tile == "ChatView" ? tab->ChatView() : tab->MobileAdress();
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(46, 30));
        QTRY_COMPARE(stack->topClass(), screen);
        if (auto *lists = qobject_cast<GChatViewController *>(stack->top()))
            QCOMPARE(lists->gChatType(), type);
    }

    // The search bar serves as a button here: a click in its field opens the search screen, and
    // the field neither keeps the focus nor takes text.
    void searchBarOpensTheSearchScreenWithoutEditing()
    {
        openTab();
        QLineEdit *field = tab->searchLinkman()->textField();
        // The middle of the field itself is clicked, where a person would expect to start typing.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
        QTRY_COMPARE(stack->topClass(), QStringLiteral("SearchGroupViewController"));
        QVERIFY(!field->hasFocus());
        QVERIFY(field->text().isEmpty());
    }
};

// The tests need widgets and real mouse events, so main() has to create a QApplication, which this
// macro does when Qt Widgets is in use.
QTEST_MAIN(TestAddressBookTab)
#include "tst_addressbooktab.moc"
