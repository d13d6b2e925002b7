// Founding groups on a fixture directory against the campus-server double: the label
// chooser in its three modes (what is sent, what the caller's set and the stored labels
// become), the parent-group chooser's pages and searches, the create-group form (its
// parameters, the name and member limits, the strip, the alerts, a founding whose answer
// never came), and the group lists screen (sections, chats opened, head images, the
// popover and the search bar).


#include "contacts/SearchGroupViewController.h"
#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/TabRefresh.h"
#include "groups/CreateGroupView.h"
#include "groups/CreateGroupViewController.h"
#include "groups/GChatViewController.h"
#include "groups/selectAllGroupViewController.h"
#include "groups/selectLabelViewController.h"
#include "groups/selectMemberViewController.h"
#include "messaging/MessageViewController.h"
#include "platform/CameraFrameSource.h"
#include "platform/ImageView.h"
#include "platform/LoadMoreFooter.h"
#include "platform/PopoverListView.h"
#include "platform/ProgressHUD.h"
#include "platform/SearchBar.h"
#include "platform/Switch.h"
#include "platform/ViewTags.h"
#include "support/PngBytes.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/members/GroupTableViewCell.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The signed-in user's id: init() signs in with it, sent() filters by it, and the form is expected
// to add it after the chosen members in "userIds".
const QString kMe = QStringLiteral("u_me");

// A label as the server's dictionary delivers it. The id doubles as the order and the value as the
// name, so the labels 3, 7 and 9 stored by init() stand in rows 0, 1 and 2 of the chooser.
QVariantMap labelEntry(const QString &id, const QString &value)
{
    return {{"dictdataId", id}, {"dictdataName", value}, {"dictdataOrder", id},
            {"dictdataValue", value}, {"dicttypeId", "8"}, {"dictdataDesc", ""}};
}

// Built through initWithData from the same map that init() stores, so a preset label differs from
// the stored one only where a test gives it another id or value.
DataDict dict(const QString &id, const QString &value)
{
    DataDict d;
    d.initWithData(labelEntry(id, value));
    return d;
}

// Keeps the order of the set, which the tests compare as well as its content. A label without an
// id gives an empty string instead of being skipped, so the length still matches the set.
QStringList idsOf(const QList<DataDict> &set)
{
    QStringList ids;
    for (const DataDict &d : set)
        ids.append(d.dictdataId().value_or(QString()));
    return ids;
}

// An address-book row for a group. ORG_TYPE is "Group" or "Chat" here and OPERATE "U" or, for a
// removed one, "D". HAS_CHILD decides the section of a "Group" row: "1" is managed, "0" is joined.
// It is a QVariant so that a row can also carry NULL. An empty head falls back to a path made from
// the id, such as "/head/m1.png".
QVariantMap groupRow(const QString &id, const QString &name, const QString &kind, const QVariant &hasChild,
                     const QString &operate = QStringLiteral("U"), const QString &head = QString())
{
    return {{"PK_ID", "pk_" + id}, {"ID", id}, {"NAME", name}, {"REF_ID", "usergrp"}, {"TYPE", "O"},
            {"OPERATE", operate}, {"ORG_TYPE", kind}, {"HAS_CHILD", hasChild},
            {"HEAD_IMG", head.isEmpty() ? "/head/" + id + ".png" : head}};
}

// The name repeats the id, which is enough where a test compares ids alone.
Contact member(const QString &id)
{
    Contact c;
    c.setMID(id);
    c.setMNAME(id);
    return c;
}

// The answer to refreshAdBook: the rows as a list under "updates". The "bad rows" case of
// formRefreshFailure puts a map there instead and so cannot use this.
QVariantMap txl(const QVariantList &updates)
{
    return {{"txl", QVariantMap{{"version", "9"}, {"updates", updates}}}};
}

// Groups numbered from first, with the number in both id and name, so a row tells which page it
// came from: page(11, 10) gives g11 to g20. A count of 0 gives an empty list, the answer for a
// page past the end.
QVariantList page(int first, int count)
{
    QVariantList grps;
    for (int i = first; i < first + count; ++i)
        grps.append(QVariantMap{{"groupId", QStringLiteral("g%1").arg(i)}, {"groupName", QStringLiteral("群%1").arg(i)},
                                {"groupType", "2"}});
    return grps;
}

// One flat colour, so a single pixel tells whether the image has arrived; the tests read the one
// at (12, 12), the middle of the 24 by 24 square.
QByteArray png(const QColor &color)
{
    return pngBytes(color, QSize(24, 24));
}
} // namespace

// The data folder and the server double last for the whole run, while init() builds a new screen
// stack for each test and cleanup() drops it. The stack is declared after the server, so if one is
// still left at the end it is destroyed while the server still exists.
class TestGroupFounding : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // Shared by the tests, so its replies and recorded requests carry over from one to the next
    // until init() clears them.
    CampusServerDouble server;
    // Takes its screen size from DeviceMetrics when it is built; a test that changes the size must
    // build the stack again, as parentChooserReachesEveryGroup does.
    std::unique_ptr<ScreenFixture::Stack> stack;
    // Short, so that an answer that stalls fails soon.
    static constexpr int kShortTimeoutMs = 300;

    // The requests the signed-in user sent for one command, oldest first: the tests take first()
    // for the earliest and last() for the newest.
    QList<CampusServerDouble::Request> sent(const QString &command) const { return server.requestsOf(kMe, command); }

    // Pushes an empty screen below the form so that the form has something to go back to. A stack
    // of one controller is then the sign that the form was left.
    CreateGroupViewController *openForm()
    {
        stack->push(new BaseViewController);
        auto *form = stack->push(new CreateGroupViewController);
        // QTRY_VERIFY leaves the enclosing function with a bare return, which would not compile in
        // a function that returns a pointer. The lambda takes that return; if the wait fails, the
        // failure is recorded and the form is returned all the same.
        [&] { QTRY_VERIFY(form->isVisible()); }();
        return form;
    }

    void typeName(CreateGroupViewController *form, const QString &name)
    {
        ScreenFixture::typeInto(form->viewBody()->txtGroupName(), name);
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false"));
        QVERIFY(server.listen());
        server.configureHub();
        // The one head image the server is given. Rows that leave the head empty point at paths
        // for which no file is set, so the tests check a picture only on rows that name this one.
        server.setFile("/head/green.png", png(Qt::green), "image/png");
        // Without a camera, the third popover row can open the scanning screen on a machine that
        // has none.
        CameraFrameSource::setCameraAvailable(false);
    }

    // Brings the settings, the stores, the server and the refresh flag back to the same start for
    // each test and each data row, then builds the stack last, so that it sees the reset screen
    // size.
    void init()
    {
        UserDefaults::standard().clear();
        // Undoes the screen height that parentChooserReachesEveryGroup sets; otherwise the tests
        // after it would run on its window.
        DeviceMetrics::reset();
        ScreenFixture::signIn(kMe);
        // The label chooser lists these three, and the tap numbers in the tests count on this
        // order: row 0 is 摄影 (3), row 1 is 篮球 (7), row 2 is 编程 (9).
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement(
            {labelEntry("3", "摄影"), labelEntry("7", "篮球"), labelEntry("9", "编程")}));
        // An empty list with true clears the contacts an earlier test stored. The tests that
        // expect a group list without sections depend on it.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(QVariantList(), true));
        // The commands whose replies the tests replace. A test that sets a reply for a further
        // command must add it here, or the reply stays in force for the tests that follow.
        for (const char *command : {"createGrp", "refreshAdBook", "searchGrp", "modifyGroupTags", "updateUserInfo"})
            server.clearReply(QLatin1String(command));
        // The tests count requests from zero and read the first one, so nothing from the previous
        // test may remain.
        server.clearRequests();
        // The flag is global. Several tests check that a screen raised it, or left it alone, which
        // means something only if it starts lowered.
        TabRefresh::setNeeded(false);
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    // Takes the screens down before the next init() clears the stores and replies they work with.
    void cleanup() { stack.reset(); }

    // ---- the label chooser ------------------------------------------------------------

    void labelChooser_data()
    {
        // The group and person modes send the choice on 确定 and change the caller's set only once
        // the server accepted it. The form mode sends nothing and hands the choice over on 确定 and
        // on back alike.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("preset"); // "id=value"
        // Row numbers in the order they are tapped; each tap flips the tick of its row.
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QString>("leave");     // "confirm" or "back"
        QTest::addColumn<QString>("reply");     // "ok", "refused"
        QTest::addColumn<QString>("command");   // sent, or empty
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QStringList>("caller"); // the caller's set afterwards, by id
        QTest::addColumn<QString>("notice");
        // The test sets this to "old," before it opens the chooser, so "old," here means the
        // stored labels were left alone.
        QTest::addColumn<QString>("stored");    // "LOGIN_USER_TAGS" afterwards

        const QString group = QStringLiteral("resetgrouplable");
        const QString person = QStringLiteral("personlable");
        const QString form = QStringLiteral("grouplable");
        // The ids go out from the last one ticked back to the first, each followed by a comma: 3
        // then 7 is sent as "7,3,". The caller's set keeps the order of ticking, 3 then 7.
        QTest::newRow("group: 3 then 7")
            << group << QStringList() << QList<int>{0, 1} << "confirm" << "ok" << "modifyGroupTags"
            << QVariantMap{{"groupId", "grp_m"}, {"groupTags", "7,3,"}} << QStringList{"3", "7"} << "修改群标签成功"
            << "old,";
        // Row 0 is the preset label, so the tap unticks it. With nothing left, this mode sends a
        // lone comma, where the person mode sends an empty string.
        QTest::newRow("group: none") << group << QStringList{"3=摄影"} << QList<int>{0} << "confirm" << "ok"
                                     << "modifyGroupTags" << QVariantMap{{"groupId", "grp_m"}, {"groupTags", ","}}
                                     << QStringList() << "修改群标签成功" << "old,";
        // The request carries both labels, yet the caller's set stays at 3 because the server
        // refused.
        QTest::newRow("group: refused") << group << QStringList{"3=摄影"} << QList<int>{1} << "confirm" << "refused"
                                        << "modifyGroupTags"
                                        << QVariantMap{{"groupId", "grp_m"}, {"groupTags", "7,3,"}}
                                        << QStringList{"3"} << "修改群标签失败" << "old,";
        // Leaving by back drops the new tick: nothing is sent and the caller keeps 3.
        QTest::newRow("group: back") << group << QStringList{"3=摄影"} << QList<int>{1} << "back" << "ok" << ""
                                     << QVariantMap() << QStringList{"3"} << "" << "old,";
        QTest::newRow("person: none") << person << QStringList{"3=摄影"} << QList<int>{0} << "confirm" << "ok"
                                      << "updateUserInfo" << QVariantMap{{"userTags", ""}} << QStringList() << "修改个人标签成功"
                                      << "";
        // The person mode sends the label values, not the ids, again with the last ticked first:
        // 编程 then 摄影 goes out as "摄影,编程,". What is stored afterwards runs in the order of ticking
        // and has no comma at the end.
        QTest::newRow("person: two") << person << QStringList() << QList<int>{2, 0} << "confirm" << "ok"
                                     << "updateUserInfo" << QVariantMap{{"userTags", "摄影,编程,"}}
                                     << QStringList{"9", "3"} << "修改个人标签成功" << "编程,摄影";
        // A refusal leaves both the caller's set and the stored labels as they were before.
        QTest::newRow("person: refused") << person << QStringList() << QList<int>{2} << "confirm" << "refused"
                                         << "updateUserInfo" << QVariantMap{{"userTags", "编程,"}} << QStringList()
                                         << "修改个人标签失败" << "old,";
        QTest::newRow("form: confirm") << form << QStringList() << QList<int>{1, 0} << "confirm" << "ok" << ""
                                       << QVariantMap() << QStringList{"7", "3"} << "" << "old,";
        // Starts with 9 ticked. The tap on row 2 unticks it and the tap on row 1 ticks 7, so the
        // caller ends with 7 alone, although the user left by back.
        QTest::newRow("form: back") << form << QStringList{"9=编程"} << QList<int>{2, 1} << "back" << "ok" << ""
                                    << QVariantMap() << QStringList{"7"} << "" << "old,";
        // Preselected under another id: the same label by its value.
        QTest::newRow("form: equal value") << form << QStringList{"x3=摄影"} << QList<int>{} << "confirm" << "ok"
                                           << "" << QVariantMap() << QStringList{"x3"} << "" << "old,";
        // Row 0 holds label 3, but the tap must remove the caller's x3, since the two match by
        // value. A match by id would leave x3 in the set.
        QTest::newRow("form: equal value unticked") << form << QStringList{"x3=摄影"} << QList<int>{0} << "confirm"
                                                    << "ok" << "" << QVariantMap() << QStringList() << "" << "old,";
    }

    // Runs one row from start to end: the title and the first ticks, the taps, the way out, then
    // what was sent, shown and stored.
    void labelChooser()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, preset);
        QFETCH(QList<int>, taps);
        QFETCH(QString, leave);
        QFETCH(QString, reply);
        QFETCH(QString, command);
        QFETCH(QVariantMap, params);
        QFETCH(QStringList, caller);
        QFETCH(QString, notice);
        QFETCH(QString, stored);

        // Both commands get the same answer, so a request sent under the wrong one is answered too
        // and shows up in the counts further down.
        const Reply answer = reply == QLatin1String("ok") ? Reply::success(QVariantMap{{"result", "1"}})
                                                          : Reply::failure(2, QStringLiteral("失败"));
        server.setReply("modifyGroupTags", answer);
        server.setReply("updateUserInfo", answer);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("old,"));
        auto set = std::make_shared<QList<DataDict>>();
        // Splits at the first equals sign: "x3=摄影" gives the id x3 and the value 摄影.
        for (const QString &entry : preset)
            set->append(dict(entry.section('=', 0, 0), entry.section('=', 1)));
        // A copy is needed: the picker holds the same list through the shared pointer, so a change
        // it made there would otherwise be compared with itself.
        const QList<DataDict> before = *set;

        // The screen the picker returns to, and the one on which the notice about the outcome is
        // looked for.
        auto *below = stack->push(new BaseViewController);
        auto *picker = new selectLabelViewController;
        picker->setSelectedLabel(set);
        picker->setSLabelType(mode);
        // Set in each mode; the expected parameters show that the group mode alone sends it.
        picker->setGroupId(QStringLiteral("grp_m"));
        stack->push(picker);
        QCOMPARE(picker->labelTitle()->text(),
                 mode == QLatin1String("personlable") ? QStringLiteral("选择个人标签") : QStringLiteral("选择群标签"));
        TableView *table = picker->tabLable();
        QCOMPARE(table->numberOfRowsInSection(0), 3);
        // Asks the table for the cell at each call instead of keeping a pointer, so the answer
        // holds even if a tap made the table replace its cells.
        const auto ticked = [table](int row) {
            return static_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({0, row}))->isContactSelected();
        };
        // The expected tick is worked out from the value alone, so a preset x3=摄影 ticks the row of
        // label 3.
        for (int row = 0; row < 3; ++row) {
            const QString value = picker->allLabeData().at(row).dictdataValue().value_or(QString());
            bool expected = false;
            for (const QString &entry : preset)
                expected = expected || entry.section('=', 1) == value;
            QCOMPARE(ticked(row), expected);
        }
        for (int row : taps) {
            const bool was = ticked(row);
            table->tapRowAtIndexPath({0, row});
            QCOMPARE(ticked(row), !was);
        }
        // Nothing reaches the caller while the user is still choosing.
        QCOMPARE(idsOf(*set), idsOf(before));

        if (leave == QLatin1String("confirm"))
            QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        else
            picker->btnBack();
        // Waits, because in the sending modes the picker goes away only after the answer.
        QTRY_COMPARE(stack->top(), below);
        if (!notice.isEmpty())
            QTRY_COMPARE(ScreenFixture::notices(below), QStringList{notice});
        // That something did not happen can be checked only once the traffic is over, so the
        // missing notice and the request counts come after this.
        ScreenFixture::settle(server);
        if (notice.isEmpty())
            QVERIFY(ScreenFixture::notices(below).isEmpty());
        // Exactly one request for the expected command and none for the other. An empty command
        // matches neither name, so both counts must then be 0.
        for (const char *c : {"modifyGroupTags", "updateUserInfo"})
            QCOMPARE(sent(QLatin1String(c)).size(), command == QLatin1String(c) ? 1 : 0);
        // Compares the whole parameter map, so a parameter too many fails as well as a wrong
        // value.
        if (!command.isEmpty())
            QCOMPARE(sent(command).first().data, params);
        QCOMPARE(idsOf(*set), caller);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_TAGS")), stored);
    }

    // 确定 of a label picker that sends the labels holds the picker under the overlay
    // from the tap until the answer.
    void labelPickerHoldsFromTheTap_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("command");
        QTest::newRow("group") << "resetgrouplable" << "modifyGroupTags";
        QTest::newRow("person") << "personlable" << "updateUserInfo";
    }
    void labelPickerHoldsFromTheTap()
    {
        QFETCH(QString, mode);
        QFETCH(QString, command);
        server.setReply(command, Reply::success(QVariantMap{{"result", "1"}}));
        // The answer is kept back at the server, which stretches the time between tap and answer
        // long enough to look at the screen.
        server.holdReplies(command);
        auto *below = stack->push(new BaseViewController);
        auto *picker = new selectLabelViewController;
        picker->setSelectedLabel(std::make_shared<QList<DataDict>>());
        picker->setSLabelType(mode);
        picker->setGroupId(QStringLiteral("grp_m"));
        stack->push(picker);
        picker->tabLable()->tapRowAtIndexPath({0, 0});
        QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        // Checked without waiting: the overlay has to be up as soon as the click returns, or a
        // second tap could still reach the picker.
        QCOMPARE(ProgressHUD::allHUDsForView(picker).size(), 1);
        // Once the request is at the server and unanswered, the picker must still be on top; it
        // may go only after the release.
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(stack->top(), picker);
        server.releaseHeldReplies();
        QTRY_COMPARE(stack->top(), below);
    }

    // ---- the parent-group chooser ----------------------------------------------------------

    void parentChooserPages()
    {
        // Queued replies are used up in order before the standing one applies. The first two
        // requests get groups 1 to 10 and 11 to 20, the third is refused, and the fourth gets
        // groups 21 to 23.
        server.queueReply("searchGrp", Reply::success(QVariantMap{{"grps", page(1, 10)}}));
        server.queueReply("searchGrp", Reply::success(QVariantMap{{"grps", page(11, 10)}}));
        server.queueReply("searchGrp", Reply::failure(2, QStringLiteral("忙")));
        server.setReply("searchGrp", Reply::success(QVariantMap{{"grps", page(21, 3)}}));
        // The key x stands for something the chooser knows nothing about; it shows at the end that
        // the record is merged in and does not replace the whole dictionary.
        auto record = std::make_shared<QVariantMap>(QVariantMap{{"groupId", "old"}, {"groupName", "旧群"}, {"x", 1}});
        stack->push(new BaseViewController);
        auto *chooser = new selectAllGroupViewController;
        chooser->setSuperGroup(record);
        stack->push(chooser);
        QCOMPARE(chooser->labelTitle()->text(), QStringLiteral("选择上级群"));
        QTRY_COMPARE(chooser->allGroup().size(), 10);
        QCOMPARE(sent("searchGrp").first().data,
                 (QVariantMap{{"groupType", "2"}, {"groupName", ""}, {"pageNo", "1"}, {"pageSize", "10"}}));
        chooser->footerRefresh();
        QTRY_COMPARE(chooser->allGroup().size(), 20);
        // pageNo is the page to ask for next, so it reads 3 after two pages have arrived.
        QCOMPARE(chooser->pageNo(), 3);
        chooser->footerRefresh(); // refused
        QTRY_COMPARE(ScreenFixture::notices(chooser), QStringList{QStringLiteral("获取群列表失败：忙")});
        // A pull made while a request is still out asks for nothing, so the next one has to wait
        // for the refusal to be dealt with.
        QTRY_VERIFY(!chooser->isLoading());
        chooser->footerRefresh(); // the same page again
        QTRY_COMPARE(chooser->allGroup().size(), 23);
        QStringList pages;
        for (const auto &r : sent("searchGrp"))
            pages.append(r.data.value("pageNo").toString());
        // The refusal did not move the page number on: 3 is asked for twice and no group is
        // skipped.
        QCOMPARE(pages, (QStringList{"1", "2", "3", "3"}));

        TableView *table = chooser->tabGroup();
        // The 23 groups and, above them, the row for choosing no parent. A group's row is
        // therefore its list index plus one, and row 12 shows 群12.
        QCOMPARE(table->numberOfRowsInSection(0), 24);
        QCOMPARE(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), QStringLiteral("暂时不选择挂靠的上级群"));
        table->scrollToRowAtIndexPath({0, 12}, TableView::PositionMiddle, false);
        QCOMPARE(table->cellForRowAtIndexPath({0, 12})->textLabel()->text(), QStringLiteral("群12"));
        // A group merges its record into the form's dictionary.
        table->tapRowAtIndexPath({0, 12});
        QTRY_VERIFY(stack->top() != chooser);
        // groupId and groupName are overwritten, groupType is added and x stays.
        QCOMPARE(*record, (QVariantMap{{"groupId", "g12"}, {"groupName", "群12"}, {"groupType", "2"}, {"x", 1}}));
    }

    // The first row empties the dictionary the caller passed in. Because the pointer is shared,
    // the caller sees the old parent gone without being told.
    void parentChooserNoParent()
    {
        server.setReply("searchGrp", Reply::success(QVariantMap{{"grps", page(1, 2)}}));
        auto record = std::make_shared<QVariantMap>(QVariantMap{{"groupId", "old"}, {"groupName", "旧群"}});
        auto *below = stack->push(new BaseViewController);
        auto *chooser = new selectAllGroupViewController;
        chooser->setSuperGroup(record);
        stack->push(chooser);
        QTRY_COMPARE(chooser->allGroup().size(), 2);
        chooser->tabGroup()->tapRowAtIndexPath({0, 0});
        QTRY_COMPARE(stack->top(), below);
        QVERIFY(record->isEmpty());
    }

    void parentChooserSearches()
    {
        // The first page comes late; a pull meanwhile asks nothing, and a search drops it.
        server.queueReply("searchGrp", Reply::success(QVariantMap{{"grps", page(1, 10)}}).delayed(600));
        // The queued late page answers the first request; this handler answers those after it. A
        // search gets g100 and g101, numbers the full list does not hold, so the rows tell which
        // answer is on show.
        server.setHandler("searchGrp", [](const CampusServerDouble::Request &r) {
            const QString name = r.data.value("groupName").toString();
            return Reply::success(QVariantMap{{"grps", name.isEmpty() ? page(1, 10) : page(100, 2)}});
        });
        stack->push(new BaseViewController);
        auto *chooser = new selectAllGroupViewController;
        stack->push(chooser);
        // The first request must have reached the server before the search starts, or the search
        // could take the queued late page for itself.
        QTRY_COMPARE(sent("searchGrp").size(), 1);
        QVERIFY(chooser->isLoading());
        chooser->footerRefresh();
        chooser->footerRefresh();
        // The overlay holds the keys meanwhile: the search is the one the field's Return starts.
        chooser->searchGroup()->textField()->setText(QStringLiteral("星园"));
        chooser->search(QStringLiteral("星园"));
        QTRY_COMPARE(chooser->allGroup().size(), 2);
        // The late page of the first list arrives and is dropped.
        QTRY_COMPARE(server.delayedCount(), 0);
        // The late page has left the server by now; this gives the chooser time to receive it
        // before the list is checked for still holding the two found groups.
        ScreenFixture::settle(server);
        QCOMPARE(chooser->allGroup().size(), 2);
        QCOMPARE(chooser->allGroup().first().value("groupName").toString(), QStringLiteral("群100"));
        // The first page and the search. The two pulls made while the first page was out added
        // nothing.
        QCOMPARE(sent("searchGrp").size(), 2);
        QCOMPARE(sent("searchGrp").last().data,
                 (QVariantMap{{"groupType", "2"}, {"groupName", "星园"}, {"pageNo", "1"}, {"pageSize", "10"}}));
        // The pull goes on with the same name; clearing the bar starts over with every group.
        chooser->footerRefresh();
        QTRY_COMPARE(sent("searchGrp").size(), 3);
        QCOMPARE(sent("searchGrp").last().data.value("pageNo").toString(), QStringLiteral("2"));
        QCOMPARE(sent("searchGrp").last().data.value("groupName").toString(), QStringLiteral("星园"));
        QTRY_VERIFY(!chooser->isLoading());
        // Typing an empty text clears the bar, and the chooser goes back to page 1 with an empty
        // name.
        ScreenFixture::typeInto(chooser->searchGroup()->textField(), QString());
        QTRY_COMPARE(chooser->allGroup().size(), 10);
        QCOMPARE(sent("searchGrp").last().data.value("groupName").toString(), QString());
        QCOMPARE(sent("searchGrp").last().data.value("pageNo").toString(), QStringLiteral("1"));
    }

    // Every group the server offers is reached by scrolling the chooser: the next page is
    // asked for whenever the end of the list comes into sight, at once when a page leaves
    // it in sight (a window taller than the list), and no more once a page came short of
    // ten; each page is asked for once, however the list is moved while it is out. A pull
    // past the end still asks for the next page. Every row shows its icon beside its text.
    void parentChooserReachesEveryGroup_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<QStringList>("firstPages"); // asked for before any scroll
        QTest::addColumn<QStringList>("pages");      // asked for once the end was reached
        // The first page fills this window, so its end is out of sight and page 2 waits for a
        // scroll. It brings only 2 groups, so no third page is asked for.
        QTest::newRow("12 groups, the first page fills the window")
            << 12 << 568 << QStringList{"1"} << QStringList{"1", "2"};
        // The same groups in a taller window: the end of page 1 is in sight at once, so page 2
        // follows without a scroll.
        QTest::newRow("12 groups, the first page leaves the window short")
            << 12 << 736 << QStringList{"1", "2"} << QStringList{"1", "2"};
        // Page 2 comes at once and, being full, leaves a third to be reached by scrolling: groups
        // 21 to 25.
        QTest::newRow("25 groups, the window taller than a page")
            << 25 << 736 << QStringList{"1", "2"} << QStringList{"1", "2", "3"};
        // Page 2 brings a full ten, so the chooser cannot know the list has ended; it asks for
        // page 3 and gets no rows.
        QTest::newRow("20 groups, the last page empty")
            << 20 << 568 << QStringList{"1"} << QStringList{"1", "2", "3"};
        QTest::newRow("7 groups, one short page") << 7 << 568 << QStringList{"1"} << QStringList{"1"};
    }

    void parentChooserReachesEveryGroup()
    {
        QFETCH(int, groups);
        QFETCH(int, screenHeight);
        QFETCH(QStringList, firstPages);
        QFETCH(QStringList, pages);
        // init() has already built a stack for the default screen. It is dropped first and built
        // again after the new size is set, so that the chooser is laid out for that size.
        stack.reset();
        DeviceMetrics::setScreenSize(QSizeF(320, screenHeight));
        stack = std::make_unique<ScreenFixture::Stack>();
        // Serves as many groups as the row asks for. With 12 groups, page 2 starts at 11 and holds
        // 12 - 11 + 1 = 2. With 20, page 3 starts at 21 and holds 0. Further past the end the
        // difference turns negative and qBound lifts it to 0.
        server.setHandler("searchGrp", [groups](const CampusServerDouble::Request &r) {
            const int pageNo = r.data.value("pageNo").toInt();
            const int pageSize = r.data.value("pageSize").toInt();
            const int first = (pageNo - 1) * pageSize + 1;
            return Reply::success(QVariantMap{{"grps", page(first, qBound(0, groups - first + 1, pageSize))}});
        });
        const auto asked = [this] {
            QStringList numbers;
            for (const auto &r : sent("searchGrp"))
                numbers.append(r.data.value("pageNo").toString());
            return numbers;
        };
        stack->push(new BaseViewController);
        auto *chooser = stack->push(new selectAllGroupViewController);
        TableView *table = chooser->tabGroup();
        QTRY_COMPARE(asked(), firstPages);
        QTRY_VERIFY(!chooser->isLoading());
        ScreenFixture::settle(server);
        // Compared again after the traffic has settled, to catch a page asked for too early, which
        // the wait above could have missed.
        QCOMPARE(asked(), firstPages);

        // Dragged up, up to its end and no further, until it has no more to show: a page
        // out is asked for once, however often the end comes into sight meanwhile.
        const auto dragUp = [table](int by) {
            // Starts in the middle of the 320 wide window, 20 pixels above the lower edge, and
            // moves up in ten steps, so that the table sees a drag and not a single jump.
            const QPoint from(160, table->height() - 20);
            QTest::mousePress(table, Qt::LeftButton, {}, from);
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(table, from - QPoint(0, by * step / 10));
            QTest::mouseRelease(table, Qt::LeftButton, {}, from - QPoint(0, by));
        };
        // Each round drags at most 200 pixels towards the end, and the loop stops when the end is
        // reached with no page out. The limit of 20 rounds keeps a chooser that never stops
        // loading from hanging the test.
        for (int round = 0; round < 20; ++round) {
            server.holdReplies("searchGrp");
            // How far the list can still scroll. A drag no longer than this does not go past the
            // end, which would count as a pull and ask for a page by itself.
            const int toEnd = int(table->maximumContentOffset().y() - table->contentOffset().y());
            if (toEnd > 0)
                dragUp(qMin(toEnd, 200));
            if (chooser->isLoading()) {
                // The page is held at the server while the list is moved to its end and dragged
                // again. If either move asked once more, the count after settling would be 2.
                QTRY_COMPARE(server.heldCount(), 1);
                table->setContentOffset(table->maximumContentOffset());
                dragUp(200);
                ScreenFixture::settle(server);
                QCOMPARE(server.heldCount(), 1);
                server.releaseHeldReplies();
                QTRY_VERIFY(!chooser->isLoading());
                continue;
            }
            if (toEnd <= 0)
                break;
        }
        // The last round turned holding on and left without a release. Without this one, the
        // answer to the pull at the end of the test would be held back.
        server.releaseHeldReplies();
        ScreenFixture::settle(server);
        QCOMPARE(asked(), pages);
        QCOMPARE(chooser->allGroup().size(), groups);
        QCOMPARE(table->numberOfRowsInSection(0), groups + 1);

        // Every row: its text whole, and, for a group, its icon beside it.
        for (int row = 0; row <= groups; ++row) {
            table->scrollToRowAtIndexPath({0, row}, TableView::PositionNone, false);
            TableViewCell *cell = table->cellForRowAtIndexPath({0, row});
            QVERIFY(cell);
            const QString text = row == 0 ? QStringLiteral("暂时不选择挂靠的上级群") : QStringLiteral("群%1").arg(row);
            QCOMPARE(cell->textLabel()->text(), text);
            const QRect label = cell->textLabel()->geometry();
            // The text must start at 15 or further from the left edge and end inside the cell, so
            // that it is neither squeezed out by the icon nor cut off.
            QVERIFY2(label.left() >= 15 && label.right() < cell->width(), qPrintable(text));
            // The row for choosing no parent has no icon, so the checks on its place apply to
            // groups alone.
            if (row == 0) {
                QVERIFY(cell->imageView()->image().isNull());
                continue;
            }
            const QRect icon = cell->imageView()->geometry();
            QVERIFY(!cell->imageView()->image().isNull());
            QVERIFY2(icon.right() < label.left() && icon.height() > 0 && cell->rect().contains(icon),
                     qPrintable(QStringLiteral("%1: the icon at %2..%3, the text from %4")
                                    .arg(text)
                                    .arg(icon.left())
                                    .arg(icon.right())
                                    .arg(label.left())));
        }

        // At the end, a pull past it asks for the next page all the same.
        table->setContentOffset(table->maximumContentOffset());
        dragUp(150);
        // The pull asks for the page after the last one, even when that one came short: with 7
        // groups it asks for page 2. The answer is empty, so the number of groups stays the same.
        QTRY_COMPARE(asked().size(), pages.size() + 1);
        QCOMPARE(asked().last(), QString::number(pages.size() + 1));
        QTRY_VERIFY(!chooser->isLoading());
        QCOMPARE(chooser->allGroup().size(), groups);
    }

    // ---- the create-group form -----------------------------------------------------------------

    void formParametersWithNothingChosen()
    {
        server.setReply("createGrp", Reply::success(QVariantMap{{"result", "1"}}));
        // After founding, the form fetches the address book and stores its rows; that is how
        // grp_new gets into the local contacts checked below.
        server.setReply("refreshAdBook", Reply::success(txl({groupRow("grp_new", "新群", "Group", "1")})));
        auto *form = openForm();
        QCOMPARE(form->labelTitle()->text(), QStringLiteral("创建群"));
        // The type switch is on and cannot be changed, in line with the "groupType" of "1" that is
        // sent.
        QVERIFY(!form->viewBody()->groupTypeSwitch()->isEnabled());
        QVERIFY(form->viewBody()->groupTypeSwitch()->isOn());
        QVERIFY(form->viewBody()->btnSuperGroup()->isVisible());
        typeName(form, QStringLiteral("新群"));
        QTest::mouseClick(form->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建成功！")));
        // With nobody chosen, "userIds" still holds the user's own id with its comma. The labels
        // and the parent group are sent as empty strings and not left out.
        QCOMPARE(sent("createGrp").first().data,
                 (QVariantMap{{"groupType", "1"}, {"userIds", "u_me,"}, {"groupName", "新群"}, {"groupTags", ""},
                              {"toMountGroupId", ""}}));
        QVERIFY(ContactDao::getContactById("grp_new"));
        QVERIFY(ScreenFixture::notices(form).isEmpty());
        // The first button leads back. It takes the form off the stack and raises the refresh
        // flag.
        ScreenFixture::alertWith(QStringLiteral("创建成功！"))->pressButtonAtIndex(0);
        QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
        QVERIFY(TabRefresh::needed());
    }

    void formNameLength_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        // The field is never touched here, while the next row types an empty text into it; both
        // count as too short.
        QTest::newRow("none") << false << "" << false;
        QTest::newRow("empty") << true << "" << false;
        QTest::newRow("1") << true << "群" << false;
        QTest::newRow("2") << true << "群组" << true;
        QTest::newRow("10") << true << "一二三四五六七八九十" << true;
        QTest::newRow("11") << true << "一二三四五六七八九十一" << false;
        // Blanks count like other characters: the name is neither trimmed nor refused, and it is
        // sent as typed.
        QTest::newRow("two blanks") << true << "  " << true;
        // The length is counted in UTF-16 units, of which this emoji takes two. Alone it reaches
        // the minimum of 2; with nine more characters it makes 11 and is over the limit.
        QTest::newRow("one emoji") << true << "😀" << true;
        QTest::newRow("emoji and nine") << true << "😀一二三四五六七八九" << false;
    }

    void formNameLength()
    {
        QFETCH(bool, typed);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // The server refuses the founding, so an accepted name shows itself by the failure alert
        // and the name that was sent.
        server.setReply("createGrp", Reply::failure(2, QStringLiteral("失败")));
        auto *form = openForm();
        if (typed)
            ScreenFixture::typeInto(form->viewBody()->txtGroupName(), name);
        QCOMPARE(form->viewBody()->txtGroupName()->text(), name);
        QTest::mouseClick(form->doneButton(), Qt::LeftButton);
        if (accepted) {
            QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建失败！")));
            QCOMPARE(sent("createGrp").first().data.value("groupName").toString(), name);
            return;
        }
        QCOMPARE(ScreenFixture::notices(form), QStringList{QStringLiteral("请输入2-10个字的群名称！")});
        // A request could still be on its way when the notice is up, so the traffic settles before
        // the count is checked for zero.
        ScreenFixture::settle(server);
        QCOMPARE(sent("createGrp").size(), 0);
    }

    void formMemberLimit_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("accepted");
        // The limit applies to the chosen members without the user: 200 are accepted although 201
        // ids are then sent.
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << false;
    }

    void formMemberLimit()
    {
        QFETCH(int, members);
        QFETCH(bool, accepted);
        server.setReply("createGrp", Reply::failure(2, QStringLiteral("失败")));
        auto *form = openForm();
        // Filled directly, without going through the member picker, since the limit is checked
        // when the form is sent.
        for (int i = 0; i < members; ++i)
            form->selectedContact()->insert(member(QStringLiteral("u%1").arg(i)));
        typeName(form, QStringLiteral("大群"));
        form->showRightBtnView();
        if (!accepted) {
            QCOMPARE(ScreenFixture::notices(form), QStringList{QStringLiteral("添加的群成员人数不能大于200人")});
            ScreenFixture::settle(server);
            QCOMPARE(sent("createGrp").size(), 0);
            return;
        }
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建失败！")));
        const QStringList ids = sent("createGrp").first().data.value("userIds").toString().split(',');
        // Each id is followed by a comma, so splitting leaves an empty piece at the end: 200
        // members, the user and that piece make 202.
        QCOMPARE(ids.size(), members + 2);
        // The member added last comes first, so u199 leads. The user's own id follows the members,
        // at index 200.
        QCOMPARE(ids.first(), QStringLiteral("u%1").arg(members - 1));
        QCOMPARE(ids.at(members), kMe);
    }

    void formStripAndAddCell()
    {
        auto *form = openForm();
        Contact nameless; // a member without an id: the add cell must not match it
        nameless.setMNAME(QStringLiteral("无号"));
        form->selectedContact()->insert(nameless);
        form->selectedContact()->insert(member("p_a"));
        form->selectedContact()->insert(member("p_b"));
        // The members were put into the set behind the form's back. Covering the form and
        // uncovering it again makes it build the strip from the set.
        stack->push(new BaseViewController);
        stack->nav()->popViewControllerAnimated(false);
        UnitView *strip = form->viewBody()->groupUser();
        QTRY_COMPARE(strip->unitList().size(), 3);
        QVERIFY(strip->addUnit());

        strip->addUnit()->touched();
        auto *picker = qobject_cast<selectMemberViewController *>(stack->top());
        QVERIFY(picker);
        QCOMPARE(picker->CreateType(), QStringLiteral("CREATEGROUP"));
        // The same object and not a copy, so what the picker ticks is in the form's set already.
        QVERIFY(picker->selectedContact() == form->selectedContact());
        // Opening the picker removed nobody. Had the add cell been taken for a member with an
        // empty id, the nameless one would now be missing.
        QCOMPARE(form->selectedContact()->size(), 3);

        // A member cell removes that member; the picker then shows it unticked.
        stack->nav()->popViewControllerAnimated(false);
        QTRY_COMPARE(stack->top(), form);
        // The cells follow the order of insertion: 0 is the nameless member, 1 is p_a and 2 is
        // p_b.
        strip->unitList().at(1)->touched();
        QCOMPARE(form->selectedContact()->size(), 2);
        QVERIFY(!form->selectedContact()->containsId("p_a"));
        QTRY_COMPARE(strip->unitList().size(), 2);
    }

    void formFailureKeepsTheForm()
    {
        server.setReply("createGrp", Reply::failure(2, QStringLiteral("失败")));
        auto *form = openForm();
        typeName(form, QStringLiteral("读书会"));
        form->selectedContact()->insert(member("p_a"));
        form->showRightBtnView();
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建失败！")));
        AlertView *alert = ScreenFixture::alertWith(QStringLiteral("创建失败！"));
        QCOMPARE(alert->title(), QStringLiteral("提示"));
        alert->pressButtonAtIndex(1); // 确定
        // Waits longer than the form's own delay before it goes back, since a check made earlier
        // would pass even if the form were about to close.
        QTest::qWait(CreateGroupViewController::kPopDelayMs + 100);
        QCOMPARE(stack->top(), form);
        QCOMPARE(form->viewBody()->txtGroupName()->text(), QStringLiteral("读书会"));
        QCOMPARE(form->selectedContact()->size(), 1);
        QVERIFY(!TabRefresh::needed());
        // Done again; this time 返回上一级.
        form->showRightBtnView();
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建失败！")));
        ScreenFixture::alertWith(QStringLiteral("创建失败！"))->pressButtonAtIndex(0);
        QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
        // Going back raises the refresh flag after a failed founding too; staying on the form, as
        // above, did not.
        QVERIFY(TabRefresh::needed());
    }

    // A refusal says the server's reason after the form's words; without one, or when the
    // server was not reached, the form's words stand alone.
    void formRefusalSaysWhy_data()
    {
        QTest::addColumn<Reply>("refusal");
        QTest::addColumn<QString>("alert");
        // The server's reason is added directly after the form's own words, with nothing in
        // between.
        QTest::newRow("with a description") << Reply::failure(2, QStringLiteral("只能挂靠到您所在的群"))
                                            << "创建失败！只能挂靠到您所在的群";
        QTest::newRow("without a description") << Reply::failure(2, QString()) << "创建失败！";
        // An HTTP error brings no description from the server, so the alert must not show a
        // technical message in its place.
        QTest::newRow("not reached") << Reply::httpError(500) << "创建失败！";
    }

    void formRefusalSaysWhy()
    {
        QFETCH(Reply, refusal);
        QFETCH(QString, alert);
        server.setReply("createGrp", refusal);
        auto *form = openForm();
        // A parent group the user is not in.
        form->setSuperGroup(std::make_shared<QVariantMap>(QVariantMap{{"groupId", "g9"}, {"groupName", "群9"}}));
        typeName(form, QStringLiteral("读书会"));
        form->showRightBtnView();
        QTRY_VERIFY(ScreenFixture::alertWith(alert));
        // One alert holds both the form's words and the reason; a second one for the reason would
        // fail here.
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        // The parent group was sent although the user is not in it: the form leaves that decision
        // to the server.
        QCOMPARE(sent("createGrp").first().data.value("toMountGroupId").toString(), QStringLiteral("g9"));
        QCOMPARE(ScreenFixture::alertWith(alert)->buttonTitles(), QStringList({"返回上一级", "确定"}));
    }

    void formRefreshFailure_data()
    {
        // In both cases the group has been founded and only the local copy is behind. The alert
        // therefore still reports success, and a notice says which step failed.
        QTest::addColumn<Reply>("refresh");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("忙")) << "创建群组成功：服务器同步失败！";
        // "updates" holds a map where the store expects a list of rows, so the download succeeds
        // and the local update fails.
        QTest::newRow("bad rows") << Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "9"}, {"updates", QVariantMap{{"x", 1}}}}}})
                                  << "创建群组成功:本地更新失败！";
    }

    void formRefreshFailure()
    {
        QFETCH(Reply, refresh);
        QFETCH(QString, notice);
        server.setReply("createGrp", Reply::success(QVariantMap{{"result", "1"}}));
        server.setReply("refreshAdBook", refresh);
        auto *form = openForm();
        typeName(form, QStringLiteral("读书会"));
        form->showRightBtnView();
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建成功！")));
        QCOMPARE(ScreenFixture::notices(form), QStringList{notice});
        // After a success there is a single button, the one that leads back. A failure also offers
        // 确定, which stays on the form.
        QCOMPARE(ScreenFixture::alertWith(QStringLiteral("创建成功！"))->buttonTitles(), QStringList{"返回上一级"});
        ScreenFixture::alertWith(QStringLiteral("创建成功！"))->pressButtonAtIndex(0);
        QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
    }

    // The server founds the group but its answer stalls past the transfer timeout: the
    // form says the outcome is not known, not that founding failed, and stays as it is.
    // The application finds out what became of it: by itself once the server answers
    // again (the group list open meanwhile shows the group at once), or at once when 完成
    // is tapped again with the same name and members, which founds nothing a second time
    // and holds the form under the overlay while it checks. Either way the form then ends
    // as after a success.
    void formOutcomeNotKnown_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("found by itself") << false;
        QTest::newRow("完成 again") << true;
    }
    void formOutcomeNotKnown()
    {
        QFETCH(bool, again);
        // Keeps the short timeout in force for as long as this object lives. It needs a name,
        // since a temporary would be gone at the end of the line.
        const ScreenFixture::LostAnswers lost(kShortTimeoutMs);
        server.setReply("createGrp", Reply::stalled(QVariantMap{{"result", "1"}}));
        server.setReply("refreshAdBook", Reply::success(txl({groupRow("grp_new", "读书会", "Group", "1")})));
        // Opened below the form while no group exists yet, to show later that the list picks up
        // the new group without being opened again.
        auto *lists = new GChatViewController;
        lists->setGChatType("5");
        stack->push(lists);
        QCOMPARE(lists->tabGroup()->numberOfSections(), 0);
        auto *form = stack->push(new CreateGroupViewController);
        QTRY_VERIFY(form->isVisible());
        typeName(form, QStringLiteral("读书会"));
        form->selectedContact()->insert(member("p_a"));
        form->showRightBtnView();
        const QString unknown = QStringLiteral("网络超时，请稍后查看结果");
        QTRY_VERIFY(ScreenFixture::alertWith(unknown));
        QVERIFY(!ScreenFixture::alertWith(QStringLiteral("创建失败！")));
        QVERIFY(ScreenFixture::notices(form).isEmpty());
        QVERIFY(ProgressHUD::allHUDsForView(form).isEmpty());
        // Tapping again, the user has put the alert away; found by itself, it is still up.
        if (again)
            ScreenFixture::alertWith(unknown)->pressButtonAtIndex(1); // 确定
        // Long enough for a delayed return to have happened, which shows that the form stays while
        // the outcome is open.
        QTest::qWait(CreateGroupViewController::kPopDelayMs + 100);
        QCOMPARE(stack->top(), form);
        QCOMPARE(form->viewBody()->txtGroupName()->text(), QStringLiteral("读书会"));
        QCOMPARE(form->selectedContact()->size(), 1);
        QCOMPARE(sent("createGrp").size(), 1);
        // Nothing has been looked up so far, so the group is still missing from the local
        // contacts.
        QCOMPARE(sent("refreshAdBook").size(), 0);
        QVERIFY(!ContactDao::getContactById("grp_new"));

        if (again) {
            // The name and the members are unchanged, so this tap looks up the earlier founding
            // instead of sending another.
            form->showRightBtnView();
            QCOMPARE(ProgressHUD::allHUDsForView(form).size(), 1);
        } else {
            ScreenFixture::settle(server); // the server answers again (any request)
        }
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建成功！")));
        // Only the outcome's words stay: the alert that said it was not known has gone.
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QTRY_VERIFY(ProgressHUD::allHUDsForView(form).isEmpty());
        QVERIFY(ContactDao::getContactById("grp_new"));
        // The list behind the form already shows it.
        TableView *table = lists->tabGroup();
        // The list was empty when it was opened; the section came without the user returning to
        // it.
        QCOMPARE(table->numberOfSections(), 1);
        QCOMPARE(lists->titleForHeaderInSection(table, 0), QStringLiteral("我管理的群"));
        auto *cell = qobject_cast<GroupTableViewCell *>(table->cellForRowAtIndexPath({0, 0}));
        QVERIFY(cell);
        QCOMPARE(shownText(cell->labTitle()), QStringLiteral("读书会"));
        ScreenFixture::settle(server);
        // One address-book refresh answered the question in both cases, and the founding was sent
        // just once, even after the second tap.
        QCOMPARE(sent("refreshAdBook").size(), 1);
        QCOMPARE(sent("createGrp").size(), 1);
        ScreenFixture::alertWith(QStringLiteral("创建成功！"))->pressButtonAtIndex(0);
        QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
    }

    void formWithChoosers()
    {
        server.setReply("searchGrp", Reply::success(QVariantMap{{"grps", page(1, 3)}}));
        server.setReply("createGrp", Reply::failure(2, QStringLiteral("失败")));
        auto *form = openForm();
        // The button's text before a parent is chosen, kept to be compared once the choice is
        // taken back.
        const QString caption = form->viewBody()->btnSuperGroup()->text();

        // Labels 3 then 7 on the label chooser.
        QTest::mouseClick(form->viewBody()->tabSetGroupLabel(), Qt::LeftButton);
        auto *labels = qobject_cast<selectLabelViewController *>(stack->top());
        QVERIFY(labels);
        QCOMPARE(labels->sLabelType(), QStringLiteral("grouplable"));
        labels->tabLable()->tapRowAtIndexPath({0, 0});
        labels->tabLable()->tapRowAtIndexPath({0, 1});
        labels->confirmBtn();
        QTRY_COMPARE(stack->top(), form);
        QCOMPARE(idsOf(*form->selectedLabel()), (QStringList{"3", "7"}));

        // The parent group.
        QTest::mouseClick(form->viewBody()->btnSuperGroup(), Qt::LeftButton);
        auto *parents = qobject_cast<selectAllGroupViewController *>(stack->top());
        QVERIFY(parents);
        QTRY_COMPARE(parents->allGroup().size(), 3);
        // Row 0 stands for no parent, so row 2 is the second group, g2.
        parents->tabGroup()->tapRowAtIndexPath({0, 2});
        QTRY_COMPARE(stack->top(), form);
        QCOMPARE(form->viewBody()->btnSuperGroup()->text(), QStringLiteral("群2"));

        // The name stays on the button when the user comes back from another chooser.
        QTest::mouseClick(form->viewBody()->tabSetGroupLabel(), Qt::LeftButton);
        QTRY_VERIFY(stack->top() != form);
        qobject_cast<BaseViewController *>(stack->top())->btnBack();
        QTRY_COMPARE(stack->top(), form);
        QCOMPARE(form->viewBody()->btnSuperGroup()->text(), QStringLiteral("群2"));

        typeName(form, QStringLiteral("摄影小组"));
        form->showRightBtnView();
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建失败！")));
        const QVariantMap params = sent("createGrp").first().data;
        // The set holds 3 then 7 and goes out from the last to the first, as in the label
        // chooser's own group mode.
        QCOMPARE(params.value("groupTags").toString(), QStringLiteral("7,3,"));
        QCOMPARE(params.value("toMountGroupId").toString(), QStringLiteral("g2"));
        ScreenFixture::alertWith(QStringLiteral("创建失败！"))->pressButtonAtIndex(1);

        // No parent after all: the button reads as at first and nothing is sent for it.
        QTest::mouseClick(form->viewBody()->btnSuperGroup(), Qt::LeftButton);
        parents = qobject_cast<selectAllGroupViewController *>(stack->top());
        QVERIFY(parents);
        QTRY_COMPARE(parents->allGroup().size(), 3);
        parents->tabGroup()->tapRowAtIndexPath({0, 0});
        QTRY_COMPARE(stack->top(), form);
        // The empty dictionary left by the first row gives the button its first text back, and the
        // next request sends an empty parent id.
        QCOMPARE(form->viewBody()->btnSuperGroup()->text(), caption);
        form->showRightBtnView();
        QTRY_COMPARE(sent("createGrp").size(), 2);
        QCOMPARE(sent("createGrp").last().data.value("toMountGroupId").toString(), QString());
    }

    // ---- the group lists -------------------------------------------------------------------

    void groupSections_data()
    {
        QTest::addColumn<QVariant>("hasChild");
        QTest::addColumn<QString>("operate");
        QTest::addColumn<QStringList>("sections");
        // Crosses four HAS_CHILD values with a live and a removed row. Only a live row with "1" or
        // "0" gets a section; "2" and NULL get none at all.
        for (const char *operate : {"U", "D"}) {
            const bool live = QLatin1String(operate) == QLatin1String("U");
            const auto add = [operate](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(operate))));
            };
            add("1") << QVariant("1") << operate << (live ? QStringList{"我管理的群"} : QStringList());
            add("0") << QVariant("0") << operate << (live ? QStringList{"我加入的群"} : QStringList());
            add("2") << QVariant("2") << operate << QStringList();
            add("NULL") << QVariant() << operate << QStringList();
        }
    }

    void groupSections()
    {
        QFETCH(QVariant, hasChild);
        QFETCH(QString, operate);
        QFETCH(QStringList, sections);
        // The discussion group is stored as well, with the value that marks a managed group. It
        // must not turn up here, since this list shows "Group" rows alone.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {groupRow("grp_x", "一个群", "Group", hasChild, operate), groupRow("chat_x", "讨论", "Chat", "1")}, true));
        stack->push(new BaseViewController);
        auto *lists = new GChatViewController;
        lists->setGChatType("5");
        stack->push(lists);
        QCOMPARE(lists->labelTitle()->text(), QStringLiteral("群组"));
        TableView *table = lists->tabGroup();
        QStringList shown;
        for (int s = 0; s < table->numberOfSections(); ++s) {
            shown.append(lists->titleForHeaderInSection(table, s));
            // A section appears only when it has rows, so each one shown holds the single group.
            QCOMPARE(table->numberOfRowsInSection(s), 1);
            QCOMPARE(lists->heightForHeaderInSection(table, s), 25.0);
        }
        QCOMPARE(shown, sections);
    }

    void groupRowsOpenChats()
    {
        // Managed and joined groups are mixed on purpose: the list must sort them into sections
        // and keep the stored order inside each. Section 0 then holds m1 and m2, section 1 holds
        // j1 and j2, and {1, 1} is j2.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {groupRow("m1", "管理一", "Group", "1"), groupRow("j1", "加入一", "Group", "0"),
             groupRow("m2", "管理二", "Group", "1"), groupRow("j2", "加入二", "Group", "0", "U", "/head/green.png")},
            true));
        stack->push(new BaseViewController);
        auto *lists = new GChatViewController;
        lists->setGChatType("5");
        stack->push(lists);
        TableView *table = lists->tabGroup();
        QCOMPARE(table->numberOfSections(), 2);
        QCOMPARE(lists->heightForRowAtIndexPath(table, {1, 1}), 65.0);
        auto *cell = qobject_cast<GroupTableViewCell *>(table->cellForRowAtIndexPath({1, 1}));
        QVERIFY(cell);
        QCOMPARE(shownText(cell->labTitle()), QStringLiteral("加入二"));
        QCOMPARE(cell->imgHead()->cornerRadius(), 17.0);
        // A relative head path is fetched from the file engine.
        QTRY_COMPARE(cell->imgHead()->image().pixelColor(12, 12), QColor(Qt::green));

        table->tapRowAtIndexPath({1, 1});
        auto *chat = qobject_cast<MessageViewController *>(stack->top());
        QVERIFY(chat);
        // The session id is the group's ID behind "p2g_", while the record keeps PK_ID and ID
        // apart, here pk_j2 and j2.
        QTRY_COMPARE(chat->sessionId(), QStringLiteral("p2g_j2"));
        QCOMPARE(chat->dbrecordDBPKID(), QStringLiteral("pk_j2"));
        QCOMPARE(chat->dbrecordID(), QStringLiteral("j2"));

        // A group that comes while the list is covered shows when it is back.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({groupRow("j3", "加入三", "Group", "0")}));
        stack->nav()->popViewControllerAnimated(false);
        QTRY_COMPARE(stack->top(), lists);
        QCOMPARE(table->numberOfRowsInSection(1), 3);
        lists->btnBack();
        QVERIFY(TabRefresh::needed());
    }

    void discussionGroups()
    {
        // The list of type "4" takes live "Chat" rows whatever their HAS_CHILD. Of these four, c3
        // is removed and g1 is no discussion group, which leaves c1 and c2 in one section without
        // a title.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {groupRow("c1", "讨论一", "Chat", "1", "U", "/head/green.png"), groupRow("c2", "讨论二", "Chat", "0"),
             groupRow("c3", "已散", "Chat", "0", "D"), groupRow("g1", "一个群", "Group", "1")},
            true));
        stack->push(new BaseViewController);
        auto *lists = new GChatViewController;
        lists->setGChatType("4");
        stack->push(lists);
        QCOMPARE(lists->labelTitle()->text(), QStringLiteral("讨论组"));
        TableView *table = lists->tabGroup();
        // The table carries the list's type as its tag.
        QCOMPARE(ViewTags::tag(table), 4);
        QCOMPARE(table->numberOfSections(), 1);
        QCOMPARE(table->numberOfRowsInSection(0), 2);
        QCOMPARE(lists->titleForHeaderInSection(table, 0), QString());
        auto *cell = qobject_cast<GroupTableViewCell *>(table->cellForRowAtIndexPath({0, 0}));
        QTRY_COMPARE(cell->imgHead()->image().pixelColor(12, 12), QColor(Qt::green));
        table->tapRowAtIndexPath({0, 1});
        auto *chat = qobject_cast<MessageViewController *>(stack->top());
        QVERIFY(chat);
        QTRY_COMPARE(chat->sessionId(), QStringLiteral("p2g_c2"));
        QCOMPARE(chat->dbrecordDBPKID(), QStringLiteral("pk_c2"));
    }

    void popoverAndSearch_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("screen");
        // The rows of the popover in order, each with the class of the screen it opens.
        QTest::newRow("创建群组") << 0 << "CreateGroupViewController";
        QTest::newRow("创建讨论组") << 1 << "selectMemberViewController";
        QTest::newRow("扫一扫进群") << 2 << "ZbarReaderViewController";
    }

    void popoverAndSearch()
    {
        QFETCH(int, row);
        QFETCH(QString, screen);
        stack->push(new BaseViewController);
        auto *lists = new GChatViewController;
        lists->setGChatType("5");
        stack->push(lists);
        QTRY_VERIFY(lists->isVisible());
        QCOMPARE(lists->tabGroup()->numberOfSections(), 0);
        QTest::mouseClick(lists->rightButton(), Qt::LeftButton);
        PopoverListView *popover = lists->popover();
        QVERIFY(popover && popover->isShown());
        TableView *list = popover->tableView();
        QCOMPARE(list->numberOfRowsInSection(0), 3);
        // The title label is found by its object name "popTitle"; renaming it in the cell would
        // make this lookup return null.
        QCOMPARE(shownText(list->cellForRowAtIndexPath({0, row})->findChild<QLabel *>("popTitle")),
                 lists->sTitles().at(row));
        list->tapRowAtIndexPath({0, row});
        QTRY_COMPARE(stack->topClass(), screen);
        // Only the row for a discussion group opens the member picker. It must get a set of its
        // own, present but empty, so that no earlier choice comes along.
        if (auto *picker = qobject_cast<selectMemberViewController *>(stack->top())) {
            QCOMPARE(picker->CreateType(), QStringLiteral("CREATECHAT"));
            QVERIFY(picker->selectedContact() && picker->selectedContact()->isEmpty());
        }
        stack->nav()->popViewControllerAnimated(false);
        QTRY_COMPARE(stack->top(), lists);

        // The search bar opens the search screen and takes no cursor here.
        QTest::mouseClick(lists->searchGroup()->textField(), Qt::LeftButton);
        QTRY_COMPARE(stack->topClass(), QStringLiteral("SearchGroupViewController"));
        QVERIFY(!lists->searchGroup()->textField()->hasFocus());
    }
};

// Supplies main() with an application object and runs the private slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGroupFounding)
#include "tst_groupfounding.moc"
