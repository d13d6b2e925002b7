// The group screens the "me" screens open, as far as they serve them: the QR-code
// viewer, the label picker in its personal mode, the member picker founding a
// discussion group, and the add menu with its five entries.


#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/TabRefresh.h"
#include "groups/QRcodeViewController.h"
#include "groups/selectLabelViewController.h"
#include "groups/selectMemberViewController.h"
#include "me/AddButtonPullDownView.h"
#include "platform/ImageView.h"
#include "platform/ProgressHUD.h"
#include "platform/ViewTags.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// Serves both as the input of DataDict::initWithData and as a row for the dictionary store. The id
// doubles as the order, so 801, 802 and 803 are listed as rows 0, 1 and 2, which labelPicker()
// relies on when it ticks by row number.
QVariantMap labelEntry(const QString &id, const QString &value)
{
    return {{QStringLiteral("dictdataId"), id},         {QStringLiteral("dictdataName"), value},
            {QStringLiteral("dictdataOrder"), id},      {QStringLiteral("dictdataValue"), value},
            {QStringLiteral("dicttypeId"), QStringLiteral("8")}, {QStringLiteral("dictdataDesc"), QString()}};
}

// Builds a label in memory without storing it, so its id may differ from the stored row of the
// same value, as dict("x1", "801") does.
DataDict dict(const QString &id, const QString &value)
{
    DataDict d;
    d.initWithData(labelEntry(id, value));
    return d;
}

// The id stands in for the name too: the tests that use these contacts compare ids and counts,
// never names.
Contact contact(const QString &id)
{
    Contact c;
    c.setMID(id);
    c.setMNAME(id);
    return c;
}

// REF_ID files the person under the friends list. The key joins person and list,
// "me_u2021010002_Friend" for instance, so one person could be filed under a second list without
// the rows colliding.
QVariantMap friendRow(const QString &id, const QString &name)
{
    return {{QStringLiteral("PK_ID"), QStringLiteral("me_%1_Friend").arg(id)}, {QStringLiteral("ID"), id},
        {QStringLiteral("NAME"), name}, {QStringLiteral("REF_ID"), QStringLiteral("Friend")},
        {QStringLiteral("TYPE"), QStringLiteral("S")}, {QStringLiteral("OPERATE"), QStringLiteral("U")}};
}

// Takes the place of a screen that would open something on each press: it merely records the tags,
// so addMenu() can check which entry reported and that no press was reported twice.
class MenuOwner : public AddButtonPullDownViewDelegate
{
public:
    void chooseBtn(QAbstractButton *button) override { tags.append(ViewTags::tag(button)); }
    QList<int> tags;
};
}

// Real screens run here on a navigation stack against the campus-server double. The double lives
// as long as the class, while the stack is rebuilt for each data row. The data folder is declared
// first, so it is made before the server and the stack and destroyed after them.
class TestGroupScreensForMe : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;

private slots:
    // Qt Test calls this once before the first test and skips the tests when it fails, so none of
    // them runs without the server.
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    void init()
    {
        // The tests read requests(...).first() and count(...), so each needs a start without the
        // requests of the test before. The stack is built afterwards, on the fresh state.
        ScreenFixture::freshStart(server);
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    void cleanup()
    {
        // The screens go before the metrics change back, so none of them is alive when the system
        // version switches.
        stack.reset();
        // Undoes the version that qrViewer() and addMenu() set. Left at "7.0", it would shift the
        // geometry expected in later rows.
        DeviceMetrics::reset();
    }

    // ---- QR-code viewer ------------------------------------------------------------

    void qrViewer_data()
    {
        QTest::addColumn<QString>("strurl");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url"); // "FE" stands for the file-engine URL
        // Top left corner of the box. Its size stays 100 by 100 in every row, and system 7 puts it
        // 10 points lower.
        QTest::addColumn<QPoint>("box");
        QTest::newRow("path") << "/qrcode/u1.png" << "8.0" << "FE/qrcode/u1.png" << QPoint(110, 202);
        QTest::newRow("whole address") << "http://127.0.0.1:1/q.png"
                                       << "8.0"
                                       << "http://127.0.0.1:1/q.png" << QPoint(110, 202);
        QTest::newRow("system 7") << "/qrcode/u1.png" << "7.0" << "FE/qrcode/u1.png" << QPoint(110, 212);
        // An empty path still gives the bare file-engine address, not an empty one.
        QTest::newRow("nothing set") << "" << "8.0" << "FE" << QPoint(110, 202);
    }

    void qrViewer()
    {
        QFETCH(QString, strurl);
        QFETCH(QString, version);
        QFETCH(QString, url);
        QFETCH(QPoint, box);
        // Has to come before the screens are made, since the place of the box depends on it: y is
        // 202 under "8.0" and 212 under "7.0".
        DeviceMetrics::setSystemVersion(version);
        auto *opener = stack->push(new BaseViewController);
        auto *qr = new QRcodeViewController;
        qr->setStrurl(strurl);
        opener->presentViewController(qr, true);
        // The replacement works on the fetched copy: "FE/qrcode/u1.png" becomes the engine's
        // address followed by the path. The whole address contains no "FE" and is compared as it
        // stands, which shows that the viewer puts nothing before it.
        QCOMPARE(qr->imageUrl(), url.replace(QStringLiteral("FE"), server.fileEngineUrl()));
        QCOMPARE(qr->body()->geometry(), QRect(box, QSize(100, 100)));
        QCOMPARE(qr->QRcodeImg()->cornerRadius(), 8.0);
        QVERIFY(!qr->QRcodeImg()->image().isNull()); // the placeholder until the picture comes
        // The viewer lies over its opener; presenting it must not hide the screen below.
        QVERIFY(opener->isVisible());
        // A touch inside the box closes it as well as one on the backdrop.
        QPointer<QRcodeViewController> guard(qr);
        QTest::mouseClick(qr->QRcodeImg(), Qt::LeftButton);
        // The guard turns null when the viewer is destroyed, so this waits for its deletion and
        // not just for it to be hidden. From here on qr must not be used.
        QTRY_VERIFY(!guard);
        QVERIFY(!opener->presentedViewController());
    }

    // ---- label picker, personal mode ---------------------------------------------------

    void labelPicker_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        // The value of LOGIN_USER_TAGS after the answer. Each row starts from "801" and asks for
        // 803 in addition.
        QTest::addColumn<QString>("stored");
        QTest::newRow("saved") << Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}})
                               << "修改个人标签成功" << "801,803";
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("失败")) << "修改个人标签失败" << "801";
        // Not known: kept as asked, since no read tells the labels.
        QTest::newRow("lost") << Reply::drop() << "网络超时，请稍后查看结果" << "801,803";
        // The labels count the success flag alone.
        QTest::newRow("no result") << Reply::success(QVariantMap()) << "修改个人标签成功" << "801,803";
    }

    // Ticks a second label and saves, then compares what was sent, what was stored, what the user
    // is told and what became of the caller's set for each kind of answer.
    void labelPicker()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        QFETCH(QString, stored);
        server.setReply(QStringLiteral("updateUserInfo"), reply);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("801"));
        // The picker lists these three rows, so they must be stored before it is pushed.
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({labelEntry("801", "801"), labelEntry("802", "802"),
                                                          labelEntry("803", "803")}));
        // The picker leaves the stack after saving, so its notice is looked for on this screen.
        auto *below = stack->push(new BaseViewController);
        // Shared, so the test can watch the very list the picker writes to when the labels are
        // saved.
        auto chosen
            = std::make_shared<QList<DataDict>>(QList<DataDict>{dict("x1", "801")}); // another id, the same value
        auto *picker = new selectLabelViewController;
        picker->setSelectedLabel(chosen);
        picker->setSLabelType(QStringLiteral("personlable"));
        stack->push(picker);
        QCOMPARE(picker->labelTitle()->text(), QStringLiteral("选择个人标签"));
        QCOMPARE(picker->tabLable()->numberOfRowsInSection(0), 3);
        // Reads the tick off the cell and not off the picker's data, so a cell that was not
        // redrawn after a tap is noticed.
        const auto ticked = [picker](int row) {
            return static_cast<selectMemberTableViewCell *>(picker->tabLable()->cellForRowAtIndexPath({0, row}))
                ->isContactSelected();
        };
        // The set holds id "x1" while the row's id is "801", so a tick here means labels are
        // matched by value.
        QVERIFY(ticked(0));
        QVERIFY(!ticked(2));
        picker->tabLable()->tapRowAtIndexPath({0, 2});
        QVERIFY(ticked(2));
        // The picker works on its own copy: 801 from the caller plus 803 just ticked.
        QCOMPARE(picker->workingLabel().size(), 2);
        QCOMPARE(chosen->size(), 1); // the caller's set changes only with the saved labels
        QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        // The save is asynchronous; once the picker is gone, the request has been sent and can be
        // read.
        QTRY_COMPARE(stack->top(), below);
        const QString sent = server.requests(QStringLiteral("updateUserInfo"))
                                 .first()
                                 .data.value(QStringLiteral("userTags"))
                                 .toString();
        // Newest tick first, with a comma after each value. The stored setting is written
        // otherwise: "801,803", oldest first and without a trailing comma.
        QCOMPARE(sent, QStringLiteral("803,801,"));
        QCOMPARE(ScreenFixture::notices(below), QStringList{notice});
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_TAGS")), stored);
        // Follows the stored value: two labels after "saved", "lost" and "no result", still one
        // after "refused".
        QCOMPARE(chosen->size(), stored == QLatin1String("801,803") ? 2 : 1);
    }

    // The caller's set follows the saved labels when the user has left the picker
    // before the answer came: the server has them.
    void labelPickerLeftBeforeTheAnswer()
    {
        server.setReply(QStringLiteral("updateUserInfo"),
            Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        // Holding the answer back opens the gap in which the user leaves; otherwise it could
        // arrive before the pop.
        server.holdReplies(QStringLiteral("updateUserInfo"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("801"));
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement({labelEntry("801", "801"), labelEntry("802", "802"),
                                                          labelEntry("803", "803")}));
        auto *below = stack->push(new BaseViewController);
        auto chosen = std::make_shared<QList<DataDict>>(QList<DataDict>{dict("x1", "801")});
        auto *picker = new selectLabelViewController;
        picker->setSelectedLabel(chosen);
        picker->setSLabelType(QStringLiteral("personlable"));
        stack->push(picker);
        picker->tabLable()->tapRowAtIndexPath({0, 2});
        QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        // The request must have reached the server before the picker is popped, or the test would
        // not cover a save under way.
        QTRY_COMPARE(server.heldCount(), 1);
        stack->nav()->popViewControllerAnimated(false);
        QTRY_COMPARE(stack->top(), below);
        server.releaseHeldReplies();
        QTRY_COMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_TAGS")), QStringLiteral("801,803"));
        // The test's own share keeps the list alive after the picker has gone, so the late write
        // can be seen.
        QTRY_COMPARE(chosen->size(), 2);
        QCOMPARE(ScreenFixture::notices(below), QStringList{QStringLiteral("修改个人标签成功")});
    }

    // Confirming without ticks clears the user's labels and is not refused. No set is handed over
    // either, so the picker has to cope without one.
    void labelPickerWithNothingTicked()
    {
        server.setReply(QStringLiteral("updateUserInfo"),
            Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        // Starts filled, so that an empty value afterwards proves the save took effect.
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("801,"));
        stack->push(new BaseViewController);
        auto *picker = new selectLabelViewController;
        picker->setSLabelType(QStringLiteral("personlable"));
        stack->push(picker);
        picker->confirmBtn();
        QTRY_COMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_TAGS")), QString());
        // Compares the whole map: "userTags" has to be sent with an empty value, and nothing else
        // beside it.
        QCOMPARE(server.requests(QStringLiteral("updateUserInfo")).first().data,
                 (QVariantMap{{QStringLiteral("userTags"), QString()}}));
    }

    // ---- member picker: a discussion group -----------------------------------------------

    void discussionGroupCount_data()
    {
        QTest::addColumn<int>("picked");
        QTest::addColumn<bool>("sent");
        // Both limits are inclusive: 2 and 200 are sent, while 1 and 201 lie just outside and are
        // stopped before any request.
        QTest::newRow("1") << 1 << false;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << false;
    }

    void discussionGroupCount()
    {
        QFETCH(int, picked);
        QFETCH(bool, sent);
        // A refusal is set even for the accepted counts, so the picker stays open and its
        // selection can be checked at the end.
        server.setReply(QStringLiteral("createGrp"), Reply::failure(2, QStringLiteral("失败")));
        auto set = MemberSelection::make();
        for (int i = 0; i < picked; ++i)
            set->insert(contact(QStringLiteral("u%1").arg(i)));
        auto *picker = new selectMemberViewController;
        picker->setSelectedContact(set);
        picker->setCreateType(QStringLiteral("CREATECHAT"));
        stack->push(picker);
        QCOMPARE(picker->labelTitle()->text(), QStringLiteral("添加群成员"));
        picker->unitDoneTouched(picker->doneButton());
        if (!sent) {
            QCOMPARE(ScreenFixture::notices(picker), QStringList{QStringLiteral("添加的成员人数不能小于2人和大于200人")});
            // Lets outstanding traffic finish first, so that a request sent in spite of the notice
            // would be counted.
            ScreenFixture::settle(server);
            QCOMPARE(server.count(QStringLiteral("createGrp")), 0);
            return;
        }
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建失败！")));
        const QVariantMap params = server.requests(QStringLiteral("createGrp")).first().data;
        QCOMPARE(params.value(QStringLiteral("groupType")).toString(), QStringLiteral("3"));
        const QStringList ids = params.value(QStringLiteral("userIds")).toString().split(QLatin1Char(','));
        // With 2 picked, "a,b,own," splits into four parts.
        QCOMPARE(ids.size(), picked + 2); // the own id last, then the trailing comma's empty part
        QCOMPARE(ids.at(picked), QStringLiteral("u2021010001"));
        QCOMPARE(ids.last(), QString());
        // "确定" keeps the picker and its selection.
        ScreenFixture::alertWith(QStringLiteral("创建失败！"))->pressButtonAtIndex(1);
        QCOMPARE(stack->top(), picker);
        QCOMPARE(set->size(), picked);
    }

    // Walks the path of the menu's second entry: screen made by the menu, friends ticked, group
    // founded, directory refreshed, stack back at its root.
    void discussionGroupFounded()
    {
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {friendRow("u2021010002", "马骏"), friendRow("u2022020001", "冯雨")}));
        server.setReply(
            QStringLiteral("createGrp"), Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        ViewController *screen = AddButtonPullDownView::screenForEntry(1);
        auto *picker = qobject_cast<selectMemberViewController *>(screen);
        QVERIFY(picker);
        QCOMPARE(picker->CreateType(), QStringLiteral("CREATECHAT"));
        // The menu hands over an empty selection, not a null one, so the first tick has a set to
        // go into.
        QVERIFY(picker->selectedContact() && picker->selectedContact()->isEmpty());
        stack->push(new BaseViewController);
        stack->push(picker);
        QCOMPARE(picker->alldata().size(), 1); // "我的好友"
        QCOMPARE(picker->tabContacts()->numberOfRowsInSection(0), 0);
        // Sections start collapsed with no rows; this expands the friends so that their rows can
        // be tapped.
        picker->doButton(0);
        QCOMPARE(picker->tabContacts()->numberOfRowsInSection(0), 2);
        picker->tabContacts()->tapRowAtIndexPath({0, 0});
        picker->tabContacts()->tapRowAtIndexPath({0, 1});
        picker->tabContacts()->tapRowAtIndexPath({0, 1}); // ticked out again
        // The third tap on this row: ticked, unticked, ticked, which leaves both friends selected.
        picker->tabContacts()->tapRowAtIndexPath({0, 1});
        QCOMPARE(picker->selectedContact()->size(), 2);
        // Cleared here so that a raised flag at the end must come from this founding.
        TabRefresh::setNeeded(false);
        QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("创建成功！")));
        QTRY_COMPARE(server.count(QStringLiteral("refreshAdBook")), 1); // the new group reaches the directory
        ScreenFixture::alertWith(QStringLiteral("创建成功！"))->pressButtonAtIndex(0);
        QVERIFY(TabRefresh::needed());
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
    }

    // ---- add menu -------------------------------------------------------------------------

    void addMenu_data()
    {
        QTest::addColumn<QString>("version");
        // The y of the first entry; the others follow in steps of 40.
        QTest::addColumn<int>("top");
        QTest::newRow("system 8") << "8.0" << 64;
        QTest::newRow("system 7") << "7.0" << 44;
    }

    // Presses each entry and checks that its title, tag, place and screen class agree for the same
    // index.
    void addMenu()
    {
        QFETCH(QString, version);
        QFETCH(int, top);
        DeviceMetrics::setSystemVersion(version);
        auto *host = stack->push(new BaseViewController);
        MenuOwner owner;
        auto *menu = new AddButtonPullDownView(QRect(0, 0, 320, 568 - 64), host);
        menu->setDelegate(&owner);
        menu->show();
        QSignalSpy outside(menu, &AddButtonPullDownView::touchUpInside);
        const QStringList titles{QStringLiteral("创建群"), QStringLiteral("创建讨论组"), QStringLiteral("添加联系人"),
                                 QStringLiteral("扫一扫"), QStringLiteral("意见反馈")};
        // Same order as the titles: position i in both lists belongs to the entry with tag i.
        const QStringList screens{QStringLiteral("CreateGroupViewController"),
            QStringLiteral("selectMemberViewController"), QStringLiteral("AddFriendViewController"),
            QStringLiteral("ZbarReaderViewController"), QStringLiteral("FeedbackViewController")};
        QCOMPARE(menu->buttons().size(), 5);
        for (int i = 0; i < 5; ++i) {
            QPushButton *button = menu->buttons().at(i);
            QCOMPARE(button->text(), titles.at(i));
            // The third entry under system 8, for example, begins at 2 * 40 + 64 = 144.
            QCOMPARE(button->geometry(), QRect(200, i * 40 + top, 120, 40));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(owner.tags.last(), i);
            // This screen is never pushed, so no stack owns it and the test has to delete it.
            std::unique_ptr<ViewController> screen(AddButtonPullDownView::screenForEntry(i));
            QCOMPARE(QString::fromLatin1(screen->metaObject()->className()), screens.at(i));
        }
        // A press on an entry must not count as a touch outside as well, or the menu would report
        // it twice.
        QCOMPARE(outside.count(), 0);
        // The transparent area outside the entries only reports the touch.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(40, 300));
        // The point lies left of the entries, which begin at x 200, so the delegate's list stays
        // at five.
        QCOMPARE(outside.count(), 1);
        QCOMPARE(owner.tags.size(), 5);
        // An index past the last entry gives null, so callers have to check before pushing.
        QVERIFY(!AddButtonPullDownView::screenForEntry(5));
    }
};

// Starts a QApplication, which the widgets need. The moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestGroupScreensForMe)
#include "tst_groupscreensforme.moc"
