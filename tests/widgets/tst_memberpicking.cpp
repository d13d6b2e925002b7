// The pieces every screen of the member-picking road shares: the selection (identity
// by mID, insertion order, the "userIds" text), the member strip (where its cells
// sit, what a touch removes, removal from either end, its flags, a second build) and
// the picker row (a label row, a row reused for another kind of row).

#include "data/store/Contact.h"
#include "data/store/DataDict.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/ScrollView.h"
#include "platform/ViewTags.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/members/MemberSelection.h"
#include "widgets/members/UnitView.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QtTest>

namespace {
// The name falls back to the id, so a cell built from person("p0") shows "p0". The department is
// the same for everyone, which lets the picker row test expect one detail text for all its rows.
Contact person(const QString &id, const QString &name = QString())
{
    Contact c;
    c.setMID(id);
    c.setMNAME(name.isEmpty() ? id : name);
    c.setMHEAD_IMG(QStringLiteral("/head/%1.png").arg(id));
    c.setMDEPT(QStringLiteral("计算机学院"));
    return c;
}

// Records what the strip reports, in order. A member cell is noted by its contact's id. A cell
// without a contact, such as the add cell, is noted by its view tag as text, so one list can hold
// both kinds.
struct StripOwner : UnitViewDelegate
{
    QStringList touched; // the contact ids (or the tags) of the cells touched
    QList<QAbstractButton *> done;
    void extendCellTouched(UnitCell *cell) override
    {
        touched.append(cell->contact() ? cell->contact()->mID().value_or(QString())
                                       : QString::number(ViewTags::tag(cell)));
    }
    void unitDoneTouched(QAbstractButton *button) override { done.append(button); }
};

// Reads the member cells in strip order. The delete and add cells are not in unitList(), so they
// don't show up here. A cell without a contact is listed by its icon.
QStringList idsOf(const UnitView &strip)
{
    QStringList ids;
    for (UnitCell *cell : strip.unitList())
        ids.append(cell->contact() ? cell->contact()->mID().value_or(QString()) : cell->icon());
    return ids;
}

// The left edge of a slot counted from 0. The content widths checked below fit a first x of 8 and
// a pitch of 48: slot 2 starts at 104 and its 40-point cell ends at 144, which is 48 * 3.
int slotX(int slot)
{
    return UnitView::kFirstX + UnitView::kPitch * slot;
}

// A table showing rows of people or of units, the way the member search shows them.
class RowsSource : public TableViewDataSource
{
public:
    // Changed between two reloads, so that rows built for units are handed out again for people.
    bool units = true;
    int numberOfRowsInSection(TableView *, int) override { return 3; }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override
    {
        // The cast gives null both when the table has no row to reuse and when the row is of
        // another class; either way a new one is made.
        auto *cell = qobject_cast<selectMemberTableViewCell *>(
            table->dequeueReusableCellWithIdentifier(QStringLiteral("selectMemberTableViewCell")));
        if (!cell)
            cell = new selectMemberTableViewCell;
        // This call must come before the unit changes below. It is also the only one made for a
        // person row, so a reused row has to get its radio, detail line and image position back
        // from it.
        cell->setSelectMemberTableViewCell(person(QStringLiteral("r%1").arg(path.row)));
        if (units) {
            cell->checkBox()->hide();
            cell->detailLabel()->hide();
            cell->imagexconstraint()->setConstant(-18);
        }
        return cell;
    }
};
} // namespace

// The data folder is a member, so it exists before the first test function runs and lasts until
// the last one is over. Each test builds its own strip, selection or table, so the order of the
// tests doesn't matter.
class TestMemberPicking : public QObject
{
    Q_OBJECT
    TestDataFolder folder;

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.ui.debug=false")); }

    // ---- the selection -----------------------------------------------------------

    void selectionIdentityAndOrder()
    {
        MemberSelection set;
        QVERIFY(set.insert(person(QStringLiteral("a"), QStringLiteral("甲"))));
        QVERIFY(set.insert(person(QStringLiteral("b"))));
        // The same person under another row (another name, another department) is one member.
        Contact again = person(QStringLiteral("a"), QStringLiteral("甲（好友）"));
        again.setMDEPT(QStringLiteral("我的好友"));
        // A second insert under a known mID is refused and leaves the order alone. The size stays
        // 2 and "a" keeps its first place.
        QVERIFY(!set.insert(again));
        QVERIFY(set.contains(again));
        QCOMPARE(set.size(), 2);
        // The text runs from the newest member to the oldest, then adds the id passed in, with a
        // comma after every entry: "a" then "b" inserted gives "b,a,U,".
        QCOMPARE(set.userIdsText(QStringLiteral("U")), QStringLiteral("b,a,U,"));

        // toggle() returns whether the person is a member after the call: false when it took them
        // out, true when it put them in.
        QVERIFY(!set.toggle(again)); // out
        QVERIFY(!set.contains(person(QStringLiteral("a"))));
        QVERIFY(set.toggle(person(QStringLiteral("a")))); // in again, now last
        QCOMPARE(set.userIdsText(QStringLiteral("U")), QStringLiteral("a,b,U,"));
        QVERIFY(!set.remove(person(QStringLiteral("nobody"))));
        // contacts() runs the other way from the text, oldest first. "b" leads because "a" left
        // and came back behind it.
        QCOMPARE(set.contacts().first().mID(), QStringLiteral("b"));
        // With nobody selected, the id passed in still stands, with its comma.
        QCOMPARE(MemberSelection().userIdsText(QStringLiteral("U")), QStringLiteral("U,"));
    }

    // ---- the strip: slots ----------------------------------------------------------

    void cellSlots_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("members");
        QTest::newRow("no buttons, none") << int(UnitView::NoButton) << 0;
        QTest::newRow("no buttons, six") << int(UnitView::NoButton) << 6;
        QTest::newRow("add cell, none") << int(UnitView::AddButton) << 0;
        QTest::newRow("add cell, three") << int(UnitView::AddButton) << 3;
        QTest::newRow("add and delete cells, four") << int(UnitView::AddButton | UnitView::DelButton) << 4;
        QTest::newRow("done button, seven") << int(UnitView::DoneButton | UnitView::AddButton) << 7;
    }

    void cellSlots()
    {
        QFETCH(int, buttons);
        QFETCH(int, members);
        // The data column holds a plain int, so the flags are rebuilt from it here.
        const UnitView::Buttons flags(buttons);
        UnitView strip(QRect(0, 0, 320, 50), flags);
        for (int i = 0; i < members; ++i)
            strip.addNewUnit(person(QStringLiteral("p%1").arg(i)));
        QCOMPARE(strip.unitList().size(), members);
        for (int i = 0; i < members; ++i)
            QCOMPARE(strip.unitList().at(i)->geometry(), QRect(slotX(i), 0, 40, 40));
        // Members first, then the delete cell, then the add cell.
        int next = members;
        // The counter moves on only for a cell that exists. With four members and both buttons,
        // the delete cell takes slot 4 and the add cell slot 5, and extendButton() is 2. The done
        // button takes no slot.
        if (flags & UnitView::DelButton)
            QCOMPARE(strip.delUnit()->x(), slotX(next++));
        if (flags & UnitView::AddButton)
            QCOMPARE(strip.addUnit()->x(), slotX(next++));
        QCOMPARE(strip.extendButton(), next - members);
        QCOMPARE(bool(strip.addUnit()), bool(flags & UnitView::AddButton));
        QCOMPARE(bool(ViewTags::viewWithTag(&strip, UnitView::kAddCellTag)), bool(flags & UnitView::AddButton));

        // The done button closes the strip on the right; the scrolling area ends before it,
        // as wide as the whole slots that fit there (5 of the 270 points, 6 of 320).
        QPushButton *done = strip.doneButton();
        QCOMPARE(bool(done), bool(flags & UnitView::DoneButton));
        QCOMPARE(bool(ViewTags::viewWithTag(&strip, UnitView::kDoneButtonTag)), bool(done));
        const int areaWidth = done ? 240 : 288;
        // The 40-point area sits 5 points down, which centres it in the 50-point strip.
        QCOMPARE(strip.scrollView()->geometry(), QRect(0, 5, areaWidth, 40));
        if (done) {
            QCOMPARE(done->text(), QStringLiteral("完成"));
            QCOMPARE(done->x(), 270);
            QCOMPARE(done->width(), 50);
        }
        // The content ends at the last cell's right edge; the right end is in sight.
        const qreal content = qMax<qreal>(48.0 * (members + strip.extendButton()), areaWidth);
        // Seven members and the add cell make 8 * 48 = 384 points, so beside the done button the
        // area scrolls to 384 - 240 = 144. Three members and the add cell need only 192, so the
        // content is widened to the area's 288 and the offset stays 0.
        QCOMPARE(strip.scrollView()->contentSize(), QSizeF(content, 40));
        QTRY_COMPARE(strip.scrollView()->contentOffset().x(), content - areaWidth);
        // A member cell: the round head image over the name.
        if (members) {
            // Only for rows with members, since first() on an empty list is not allowed. A radius
            // of 15 on a 30-point image makes it a full circle.
            UnitCell *first = strip.unitList().first();
            QCOMPARE(first->headImage()->geometry(), QRect(5, 0, 30, 30));
            QCOMPARE(first->headImage()->cornerRadius(), 15.0);
            QCOMPARE(shownText(first->nameLabel()), QStringLiteral("p0"));
            QCOMPARE(first->nameLabel()->geometry(), QRect(5, 30, 30, 10));
        }
    }

    // ---- the strip: removal by touch -----------------------------------------------

    void removal_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("removed");
        QTest::newRow("first of 3") << 3 << 0;
        QTest::newRow("middle of 3") << 3 << 1;
        QTest::newRow("last of 3") << 3 << 2;
        QTest::newRow("2nd of 8") << 8 << 1;
        QTest::newRow("7th of 8, near the far end") << 8 << 6;
        QTest::newRow("last of 8, near the far end") << 8 << 7;
    }

    void removal()
    {
        QFETCH(int, members);
        QFETCH(int, removed);
        UnitView strip(QRect(0, 0, 320, 50), UnitView::AddButton | UnitView::DelButton);
        StripOwner owner;
        strip.setDelegate(&owner);
        strip.show();
        QStringList ids;
        for (int i = 0; i < members; ++i) {
            ids.append(QStringLiteral("p%1").arg(i));
            strip.addNewUnit(person(ids.last()));
        }
        // The guarded pointer turns null by itself when the cell is destroyed, which is how the
        // wait below notices it.
        QPointer<UnitCell> cell = strip.unitList().at(removed);
        cell->click();
        // Compared before the id is taken out of the expected list, because ids.at(removed) would
        // name the next person afterwards, or nobody for the last cell.
        QCOMPARE(owner.touched, QStringList{ids.at(removed)});
        ids.removeAt(removed);
        // No event has been processed since the click, so the strip must drop the cell from its
        // list at once, even though the cell itself lives a little longer.
        QCOMPARE(idsOf(strip), ids);
        QTRY_VERIFY(!cell); // gone once the touch has ended
        // Whichever path the removal took, the cells after it and the extension cells
        // close the gap by one slot.
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(strip.unitList().at(i)->x(), slotX(i));
        // With one member gone, members - 1 remain. From 8, the delete cell moves to slot 7 and
        // the add cell to slot 8.
        QCOMPARE(strip.delUnit()->x(), slotX(members - 1));
        QCOMPARE(strip.addUnit()->x(), slotX(members));
        // Read after the cell is gone, so these describe the strip at rest, with no move still
        // counted.
        QVERIFY(!strip.frontMove());
        QCOMPARE(strip.moveCount(), 0);
        // True for more than 5 members with at most 4 cells behind the removed one. Of 8, the 2nd
        // has 6 behind it and gives false; the 7th has 1 and the last has 0, so both give true.
        // Three members never reach the far-end path.
        const bool farEnd = members > 5 && members - 1 - removed <= 4;
        // Whichever path, the content ends at the add cell, the last one, again.
        QCOMPARE(strip.scrollView()->contentSize().width(), qMax<qreal>(strip.addUnit()->geometry().right() + 1, 288));
        QCOMPARE(strip.addUnit()->geometry().right() + 1, 48 * (members + 1));
        QCOMPARE(strip.hasDelete(), !farEnd);
        // Four members and the two extension cells fill 6 * 48 = 288 points, exactly the area, so
        // nothing is left to scroll and the strip must return to its start.
        if (ids.size() <= 4)
            QTRY_COMPARE(strip.scrollView()->contentOffset(), QPointF(0, 0));
    }

    void extensionAndFixedCellsStay()
    {
        UnitView strip(QRect(0, 0, 320, 50), UnitView::AddButton);
        StripOwner owner;
        strip.setDelegate(&owner);
        strip.addNewUnit(person(QStringLiteral("a")));
        // The setting marks cells as they are added. The fixed person gets the fixed tag, while
        // the cell added before keeps tag 0.
        strip.setIsDeletable(false);
        strip.addNewUnit(person(QStringLiteral("fixed")));
        strip.setIsDeletable(true);
        QCOMPARE(ViewTags::tag(strip.unitList().at(1)), UnitView::kFixedCellTag);
        QCOMPARE(ViewTags::tag(strip.unitList().at(0)), 0);

        strip.unitList().at(1)->click();
        strip.addUnit()->click();
        // Both touches reach the delegate, yet neither removes a cell. The add cell has no
        // contact, so its tag is recorded.
        QCOMPARE(owner.touched, (QStringList{QStringLiteral("fixed"), QString::number(UnitView::kAddCellTag)}));
        QCOMPARE(idsOf(strip), (QStringList{QStringLiteral("a"), QStringLiteral("fixed")}));
        // Direct removal takes it all the same.
        strip.removeAll();
        QVERIFY(strip.unitList().isEmpty());
        QCOMPARE(strip.addUnit()->x(), slotX(0));
    }

    void removeUnitByIdentity()
    {
        UnitView strip(QRect(0, 0, 320, 50));
        // Unlike the selection, the strip accepts the same mID twice.
        for (const char *id : {"a", "b", "a", "c"})
            strip.addNewUnit(person(QLatin1String(id)));
        // Kept as a pointer because the two "a" cells can't be told apart by id. It proves below
        // that the later one survived, and that it moved from slot 2 to slot 1.
        UnitCell *secondA = strip.unitList().at(2);
        strip.removeUnit(person(QStringLiteral("nobody")));
        QCOMPARE(idsOf(strip), (QStringList{"a", "b", "a", "c"}));
        QVERIFY(!strip.hasDelete());
        // By mID: the first of the two cells goes.
        strip.removeUnit(person(QStringLiteral("a"), QStringLiteral("another name")));
        QCOMPARE(idsOf(strip), (QStringList{"b", "a", "c"}));
        QCOMPARE(strip.unitList().at(1), secondA);
        QCOMPARE(secondA->x(), slotX(1));
    }

    void doneButtonTellsTheDelegate()
    {
        UnitView strip(QRect(0, 0, 320, 50), UnitView::DoneButton);
        StripOwner owner;
        strip.doneButton()->click(); // no delegate: nothing happens
        strip.setDelegate(&owner);
        strip.doneButton()->click();
        QCOMPARE(owner.done, QList<QAbstractButton *>{strip.doneButton()});
    }

    void buildingAgainReplacesTheStrip()
    {
        UnitView strip(QRect(0, 0, 320, 50), UnitView::DoneButton | UnitView::AddButton);
        strip.addNewUnit(person(QStringLiteral("a")));
        // Builds the strip's parts anew, which also empties the member list.
        strip.setProperty();
        // Objects released with deleteLater() remain children until this event is delivered. No
        // event loop runs here, so it is sent by hand before the children are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(strip.findChildren<ScrollView *>().size(), 1);
        QCOMPARE(strip.findChildren<QPushButton *>(Qt::FindDirectChildrenOnly).size(), 1);
        QCOMPARE(strip.findChildren<UnitCell *>().size(), 1); // the add cell alone
        QVERIFY(strip.unitList().isEmpty());
        // The count starts over with the rebuild; adding to the old one would give 2.
        QCOMPARE(strip.extendButton(), 1);
        QCOMPARE(strip.addUnit()->x(), slotX(0));
        QVERIFY(strip.isDeletable());
    }

    // ---- the picker row --------------------------------------------------------------

    void labelRowShowsNoHeadImageNorDetail()
    {
        selectMemberTableViewCell cell;
        DataDict label;
        label.initWithData({{QStringLiteral("dictdataValue"), QStringLiteral("<b>摄影</b>")}});
        cell.setDataDictCell(label);
        // The label's markup must appear as typed characters, not as bold text.
        QCOMPARE(shownText(cell.titleLabel()), QStringLiteral("<b>摄影</b>"));
        QVERIFY(cell.headImage()->width() <= 1);
        QVERIFY(!cell.detailLabel()->isEnabled());
        QVERIFY(cell.detailLabel()->text().isEmpty());
        // Goes through both states on a row that has no person behind it.
        cell.setContactSelected(true);
        cell.setContactSelected(false);
        QVERIFY(!cell.isContactSelected());
    }

    void reusedRowTakesThePersonLook()
    {
        TableView table;
        table.resize(320, 400);
        RowsSource source;
        table.setDataSource(&source);
        // Three rows of 50 points fit in the table's 400, so all of them are visible and can be
        // compared after the second reload.
        table.setRowHeight(50);
        table.show();
        table.reloadData();
        QCoreApplication::processEvents();
        auto *unitRow = qobject_cast<selectMemberTableViewCell *>(table.cellForRowAtIndexPath({0, 0}));
        QVERIFY(unitRow);
        QVERIFY(!unitRow->checkBox()->isVisible());
        QCOMPARE(unitRow->headImage()->x(), 14); // moved into the radio's place
        // The cells' addresses are kept to show that the second reload reuses them, without which
        // the checks on the restored look would prove nothing.
        const QList<TableViewCell *> before = table.visibleCells();

        source.units = false;
        table.reloadData();
        QCoreApplication::processEvents();
        QCOMPARE(table.visibleCells().size(), 3);
        for (TableViewCell *visible : table.visibleCells()) {
            QVERIFY(before.contains(visible)); // the same cells, handed out again
            auto *row = qobject_cast<selectMemberTableViewCell *>(visible);
            QVERIFY(row->checkBox()->isVisible());
            QVERIFY(row->detailLabel()->isVisible());
            QCOMPARE(shownText(row->detailLabel()), QStringLiteral("计算机学院"));
            // The 36-point image is centred in the 50-point row, (50 - 36) / 2 = 7. It ends at 78,
            // 8 points before the title.
            QCOMPARE(row->headImage()->geometry(), QRect(42, 7, 36, 36));
            QCOMPARE(row->titleLabel()->x(), 86);
        }
    }
};

QTEST_MAIN(TestMemberPicking)
#include "tst_memberpicking.moc"
