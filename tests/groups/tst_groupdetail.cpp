// The detail screen of a user-made group and its members list, on a fixture
// directory against the campus-server double: who counts as the creator, the QR
// code, renaming (the stored session first, then the refresh), silencing the group
// in every reply shape and with a store that refuses the row, dissolving and leaving
// behind a confirmation, changes that arrive from another thread, adding members
// through the unit-picking drawer, and the live member rows of a group.


#include "base/NotificationCenter.h"
#include "contacts/AddressBookLeftViewController.h"
#include "contacts/AddressBookViewController.h"
#include "data/store/ContactDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "data/TabRefresh.h"
#include "groups/GroupDetailController.h"
#include "groups/GroupPeopleInfoController.h"
#include "base/BroadcastNames.h"
#include "platform/Animations.h"
#include "platform/ImageView.h"
#include "platform/PictureButton.h"
#include "platform/ProgressHUD.h"
#include "platform/Switch.h"
#include "support/NoticeWatch.h"
#include "support/ScreenFixture.h"
#include "support/StoreFaults.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Lets a reply be a column of the data tables, where QTest keeps each cell as a typed value. The
// macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
const QString kMe = QStringLiteral("u_me");
const QString kGroup = QStringLiteral("usergrp_1");
// Must stay "p2g_" followed by kGroup: the screen is opened with the group id, while sessions and
// broadcasts are matched by this longer one.
const QString kSession = QStringLiteral("p2g_usergrp_1");

QVariantMap person(const QString &id, const QString &name, const QString &parent, const QString &type = "T")
{
    // PK_ID joins parent and id, so one person can have a row in several units: p_li is stored as
    // "dept_a_p_li" and as "usergrp_1_p_li", both with the ID "p_li". Passing "O" as the type
    // makes a unit row instead of a person.
    return {{"PK_ID", parent + "_" + id}, {"ID", id}, {"NAME", name}, {"REF_ID", parent}, {"TYPE", type},
            {"OPERATE", "U"}, {"QP", id}, {"HEAD_IMG", "/head/" + id + ".png"}, {"DEPT", "计算机学院"}};
}

QVariantMap group(const QString &id, const QString &name, const QString &creator, const QString &kind = "Group")
{
    // IS_ACTIVATED "1" means that the group notifies, so a screen opened on this row has its mute
    // switch off.
    QVariantMap g{{"PK_ID", id}, {"ID", id}, {"NAME", name}, {"REF_ID", "usergrp"}, {"TYPE", "O"},
                  {"OPERATE", "U"}, {"QP", id}, {"HEAD_IMG", "/head/" + id + ".png"}, {"ORG_TYPE", kind},
                  {"IS_ACTIVATED", "1"}};
    // Without a creator the key is left out altogether rather than stored as an empty text.
    if (!creator.isEmpty())
        g.insert("CREATE_USER", creator);
    return g;
}

// dept_a holds the people; usergrp_1 is the user's own group of three live rows (one
// of them a unit row) and one withdrawn; usergrp_2 belongs to 李四.
QVariantList fixtureRows()
{
    QVariantList rows{
        {QVariantMap{{"PK_ID", "dept_a"}, {"ID", "dept_a"}, {"NAME", "计算机学院"}, {"REF_ID", "0"},
                     {"TYPE", "O"}, {"OPERATE", "U"}, {"QP", "jisuanji"}}},
        person(kMe, "我自己", "dept_a"),
        person("p_li", "李四", "dept_a"),
        person("p_zhang", "张三", "dept_a"),
        person("p_wang", "王五", "dept_a"),
        group(kGroup, "项目组", kMe),
        person(kMe, "我自己", kGroup),
        person("p_li", "李四", kGroup),
        person("sub_unit", "某小组", kGroup, "O"),
        group("usergrp_2", "读书会", "p_li"),
        person("p_li", "李四", "usergrp_2"),
        person(kMe, "我自己", "usergrp_2"),
    };
    // Same shape as a live member, differing only in OPERATE: "D" marks the row as withdrawn, and
    // listsTheLiveMembers expects it to be left out.
    QVariantMap gone = person("p_zhang", "张三", kGroup);
    gone.insert("OPERATE", "D");
    rows.append(gone);
    return rows;
}

QVariantMap txl(const QVariantList &updates = {})
{
    // The shape of a "refreshAdBook" reply. With no updates it is a success that brings no rows;
    // the version "9" is what the rename case later finds as the address book's version.
    return {{"txl", QVariantMap{{"version", "9"}, {"updates", updates}}}};
}

void storeSession(const QString &sessionId, const QString &title, const QString &isremind = "1")
{
    MessageSession session;
    session.setSess_id(sessionId);
    session.setTitle(title);
    session.setSessionType(QStringLiteral("p2g"));
    // Drops the four characters of "p2g_": "p2g_usergrp_1" gives "usergrp_1". An id without that
    // prefix would lose part of its own text.
    session.setOppositeId(sessionId.mid(4));
    session.setIsremind(isremind);
    // The check returns from this helper alone; the calling case is marked as failed but runs on.
    QVERIFY(MessageSessionDao::insertMessageSession2DB(session));
}

QStringList idsOf(const QList<Contact> &contacts)
{
    QStringList ids;
    for (const Contact &c : contacts)
        ids.append(c.mID().value_or(QString()));
    // A contact without an id stays in the list as an empty text, so the result is as long as the
    // input and a comparison shows the gap.
    return ids;
}
} // namespace

// Runs the screens in a real navigation stack against one server double shared by the whole class.
// Directory, sessions and stack are made anew before each case, while replies set at the double
// last until cleanup() clears them, so a case that scripts a further command has to add it to the
// list there.
class TestGroupDetail : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    // Held by pointer so that cleanup() can destroy the whole stack between cases and init() can
    // start with a new one.
    std::unique_ptr<ScreenFixture::Stack> stack;

    GroupDetailController *openDetail(const QString &groupId = kGroup)
    {
        auto *detail = new GroupDetailController;
        // The id goes in before the push, because opening the screen already sends the QR code
        // request for that group.
        detail->setGroupid(groupId);
        stack->push(detail);
        // On failure QTRY_VERIFY does a plain return, which does not compile in a function that
        // returns a pointer; the lambda gives it a void function to leave. The caller therefore
        // gets the screen even if it did not become visible.
        [&] { QTRY_VERIFY(detail->isVisible()); }();
        return detail;
    }

    // Waits until the screen has its QR code reply, so later replies are the test's own.
    void awaitQrCode(GroupDetailController *detail)
    {
        // The loading overlay goes away once the reply is handled, refused or not, so having none
        // left stands for "answered".
        QTRY_VERIFY(ProgressHUD::allHUDsForView(detail).isEmpty());
    }

    // A button on the scrolling page, brought into sight and clicked.
    void click(GroupDetailController *detail, QAbstractButton *button)
    {
        // Puts the button 200 below the top edge: one at y 900 scrolls the page to 700, one at y
        // 120 leaves it at 0 since the offset is kept from going negative.
        detail->page()->setContentOffset(QPointF(0, qMax(0, button->y() - 200)));
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    void init()
    {
        ScreenFixture::freshStart(server, kMe);
        ScreenFixture::setGlobal("USER_NAME", "我的名字");
        ScreenFixture::setGlobal("USER_ORGID", "dept_a");
        // leaving() checks that this flag is still down at its end, so a value left by an earlier
        // case would spoil it.
        TabRefresh::setNeeded(false);
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(fixtureRows(), true));
        // Several cases check that no session exists or that none was made, which holds only if
        // none is left over.
        MessageSessionDao::deleteMessageSessionAll();
        // Every detail screen asks for its QR code on opening, so there has to be an answer even
        // in cases about something else. A case that wants another one replaces it before
        // openDetail().
        server.setReply("getJoinGrpQrCode", Reply::success(QVariantMap{{"qrCodeSrc", "/qrcode/usergrp_1.png"}}));
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    void cleanup()
    {
        // A case's requests are answered within it, not counted by the next one.
        ScreenFixture::settle(server);
        // The screens go only after the pending requests have been answered, so no reply arrives
        // for a screen already destroyed.
        stack.reset();
        // Lifted here and not at the end of mute(), since a failed check leaves a case early while
        // cleanup() still runs. The same holds for the replies cleared below.
        StoreFaults::allowActivationWrites();
        for (const char *command : {"getJoinGrpQrCode", "updateGrpName", "updateUsrGrpNotifyStatus", "dropGrp",
                                    "exitGrp", "refreshAdBook", "addGrpMember"})
            server.clearReply(QLatin1String(command));
    }

    // ---- who sees what ----

    void creator_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("otherInfo");
        QTest::addColumn<bool>("dissolves");
        QTest::addColumn<QString>("creatorName");
        // The user's own name is expected from the USER_NAME setting made in init(), not from the
        // directory, where the same id is stored as "我自己".
        QTest::newRow("own id in the column") << kMe << "" << true << "我的名字";
        QTest::newRow("own id among the other fields") << "" << kMe << true << "我的名字";
        QTest::newRow("neither") << "" << "" << false << "";
        QTest::newRow("another member's id") << "p_li" << "" << false << "李四";
        // An id with no directory row counts as another creator, so the user can leave but not
        // dissolve, and the name after the label stays empty.
        QTest::newRow("an unknown person") << "nobody" << "" << false << "";
    }
    void creator()
    {
        QFETCH(QString, column);
        QFETCH(QString, otherInfo);
        QFETCH(bool, dissolves);
        QFETCH(QString, creatorName);
        Contact row = *ContactDao::getContactById(kGroup);
        // An empty cell means that the column has no value at all, which is what makes the look-up
        // go on to the other fields.
        row.setMCREATE_USER(column.isEmpty() ? std::nullopt : std::optional<QString>(column));
        row.setOtherInfo(std::nullopt);
        if (!otherInfo.isEmpty())
            row.putValue(otherInfo, QStringLiteral("CREATE_USER"));
        QVERIFY(ContactDao::updateContact(row));
        // The row is read back from the store, so this also covers that both places for the
        // creator survive being written.
        QCOMPARE(GroupDetailController::creatorOf(*ContactDao::getContactById(kGroup)),
                 column.isEmpty() ? otherInfo : column);

        GroupDetailController *detail = openDetail();
        QCOMPARE(detail->isCreator(), dissolves);
        // Exactly one of the two buttons is offered, decided by isCreator(). They share one
        // position, as the geometry check at the end shows, so showing both would stack them.
        QCOMPARE(detail->dropGroupButton()->isHidden(), !dissolves);
        QCOMPARE(detail->exitGroupButton()->isHidden(), dissolves);
        QCOMPARE(shownText(detail->creatorLabel()), "创建人：" + creatorName);
        QCOMPARE(shownText(detail->nameLabel()), QStringLiteral("项目组"));
        QCOMPARE(shownText(detail->labelTitle()), QStringLiteral("项目组"));
        QCOMPARE(detail->dropGroupButton()->geometry(), detail->exitGroupButton()->geometry());
    }

    void groupNotStored()
    {
        GroupDetailController *detail = openDetail("usergrp_none");
        QCOMPARE(shownText(detail->labelTitle()), QString());
        QCOMPARE(shownText(detail->nameLabel()), QString());
        QCOMPARE(shownText(detail->creatorLabel()), QStringLiteral("创建人："));
        // With no row there is no flag to change, so the switch is off and cannot be used. The
        // creator is unknown as well, which leaves the user with the button for leaving.
        QVERIFY(!detail->muteSwitch()->isOn());
        QVERIFY(!detail->muteSwitch()->isEnabled());
        QVERIFY(!detail->exitGroupButton()->isHidden());
        QVERIFY(detail->dropGroupButton()->isHidden());
    }

    void pageShownWhenOpenedInAShownWindow()
    {
        // As the chat opens it: pushed into a window already on screen.
        GroupDetailController *detail = openDetail();
        QTRY_VERIFY(detail->page()->isVisible());
        // The element type is spelled out because the parts are of different widget classes.
        // isVisible() also asks that every parent is shown, so a page left hidden fails here
        // although its parts were not hidden themselves. Of the two buttons at the bottom, just
        // the one meant for this user is looked at.
        for (QWidget *part : std::initializer_list<QWidget *>{
                 detail->nameLabel(), detail->creatorLabel(), detail->setGroupName(), detail->renameButton(),
                 detail->addMembersButton(), detail->membersButton(), detail->muteSwitch(), detail->qrCodeImage(),
                 detail->isCreator() ? detail->dropGroupButton() : detail->exitGroupButton()})
            QVERIFY2(part->isVisible(), qPrintable(part->objectName() + part->metaObject()->className()));
    }

    void qrCode_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("notice");
        // A path gets the file server's address put in front, whereas the whole address in the
        // next row stays as it is. An answer without a source ends as the bare server address,
        // that is, the prefix with nothing after it.
        QTest::newRow("a path on the file server")
            << Reply::success(QVariantMap{{"qrCodeSrc", "/qrcode/usergrp_1.png"}})
            << server.fileEngineUrl() + "/qrcode/usergrp_1.png" << "";
        QTest::newRow("a whole address") << Reply::success(QVariantMap{{"qrCodeSrc", "http://elsewhere/q.png"}})
                                         << "http://elsewhere/q.png" << "";
        QTest::newRow("refused") << Reply::failure(3, "您不是该群组成员") << ""
                                 << "获取群组二维码失败！您不是该群组成员";
        // As on the information screen: an answer without a source leaves the placeholder.
        QTest::newRow("no source") << Reply::success(QVariantMap{{"other", "1"}}) << server.fileEngineUrl() << "";
    }
    void qrCode()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, url);
        QFETCH(QString, notice);
        // Has to replace init()'s reply before the screen opens, since the request goes out with
        // the opening.
        server.setReply("getJoinGrpQrCode", reply);
        GroupDetailController *detail = openDetail();
        QTRY_COMPARE(server.count("getJoinGrpQrCode"), 1);
        QCOMPARE(server.requests("getJoinGrpQrCode").first().data, (QVariantMap{{"groupId", kGroup}}));
        awaitQrCode(detail);
        QTRY_COMPARE(detail->qrCodeUrl(), url);
        if (!notice.isEmpty())
            QTRY_VERIFY(ScreenFixture::notices(detail).contains(notice));
        else
            QCOMPARE(detail->qrCodeImage()->cornerRadius(), 8.0);
    }

    // ---- rename ----

    void renameChecksOnlyForEmpty_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("empty") << "" << false;
        // The name is neither trimmed nor checked for length on this side: three blanks reach the
        // server as three blanks, and the server decides.
        QTest::newRow("blanks only") << "   " << true;
        QTest::newRow("one character") << "a" << true;
        QTest::newRow("long") << "一个很长很长很长很长很长很长的群组名称" << true;
    }
    void renameChecksOnlyForEmpty()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        // A refusal keeps the case short: the name goes out and can be inspected, but no refresh
        // follows and nothing stored changes.
        server.setReply("updateGrpName", Reply::failure(3, "只有群主可以修改群组名称"));
        GroupDetailController *detail = openDetail();
        awaitQrCode(detail);
        ScreenFixture::typeInto(detail->setGroupName(), typed);
        click(detail, detail->renameButton());
        if (!sent) {
            QTRY_VERIFY(ScreenFixture::notices(detail).contains(QStringLiteral("群组名不能为空")));
            // Pending traffic is finished first; a count of 0 taken straight after the click could
            // just mean that the request had not arrived yet.
            ScreenFixture::settle(server);
            QCOMPARE(server.count("updateGrpName"), 0);
            return;
        }
        QTRY_VERIFY(ScreenFixture::notices(detail).contains(QStringLiteral("修改群组名称失败！只有群主可以修改群组名称")));
        QCOMPARE(server.requests("updateGrpName").first().data,
                 (QVariantMap{{"groupId", kGroup}, {"groupName", typed}}));
        QCOMPARE(server.count("refreshAdBook"), 0);
        // After a refusal the field keeps what was typed instead of going back to the stored name.
        QCOMPARE(detail->setGroupName()->text(), typed);
    }

    // With the overlays fading as on a device: the notice of a rename's outcome shows
    // alone, the loading overlay gone before it (a member who did not create the group is
    // refused by the server).
    void renameNoticeShowsAlone_data()
    {
        QTest::addColumn<Reply>("rename");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << Reply::failure(3, "只有群主可以修改群组名称")
                                 << "修改群组名称失败！只有群主可以修改群组名称";
        QTest::newRow("made") << Reply::success(QVariantMap{{"result", "1"}}) << "修改群组名称成功！";
    }
    void renameNoticeShowsAlone()
    {
        QFETCH(Reply, rename);
        QFETCH(QString, notice);
        server.setReply("updateGrpName", rename);
        // Needed by the "made" row only; a refused rename ends before any refresh.
        server.setReply("refreshAdBook", Reply::success(txl({group(kGroup, "新项目组", kMe)})));
        GroupDetailController *detail = openDetail();
        awaitQrCode(detail);
        Animations::setEnabled(true);
        // Animations are a global setting that the other cases expect to be off. The guard also
        // restores it when a check returns from the case early.
        const auto animationsOff = qScopeGuard([] { Animations::setEnabled(false); });
        // Set up before the click, as it has to follow the overlays while they come and go;
        // looking at the end result would miss a short overlap.
        NoticeWatch notices(detail->window());
        ScreenFixture::typeInto(detail->setGroupName(), QStringLiteral("新项目组"));
        click(detail, detail->renameButton());
        QTRY_COMPARE(notices.seen().size(), 1);
        QCOMPARE(notices.seen().first().text, notice);
        QCOMPARE(notices.notAlone(), QStringList());
        QTRY_VERIFY(ProgressHUD::allHUDsForView(detail).isEmpty());
    }

    void renameStoresTheTitleBeforeTheRefresh()
    {
        storeSession(kSession, "项目组");
        QString titleAtRefresh;
        server.setReply("updateGrpName", Reply::success(QVariantMap{{"result", "1"}}));
        QVariantMap renamed = group(kGroup, "新项目组", kMe);
        // The handler runs at the moment the refresh reaches the server and notes the title stored
        // by then. Finding the new one there proves that the session was retitled first. The
        // session stored above is required, since the result is dereferenced unchecked.
        server.setHandler("refreshAdBook", [&titleAtRefresh, renamed](const CampusServerDouble::Request &) {
            titleAtRefresh = MessageSessionDao::queryMsgSessionById(kSession)->title().value_or(QString());
            return Reply::success(txl({renamed}));
        });
        int retitled = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, BroadcastNames::kContactChange,
                                                        [&retitled](const Notification &n) {
                                                            const QVariantMap o = n.object.toMap();
                                                            // The same broadcast also announces other changes
                                                            // and other chats, so both keys have to match before
                                                            // it counts. Exactly one is expected for the rename.
                                                            if (o.value("sessionID") == kSession
                                                                && o.value("businessId") == "updateGrpName")
                                                                ++retitled;
                                                        });
        GroupDetailController *detail = openDetail();
        awaitQrCode(detail);
        ScreenFixture::typeInto(detail->setGroupName(), QStringLiteral("新项目组"));
        click(detail, detail->renameButton());
        QTRY_VERIFY(ScreenFixture::notices(detail).contains(QStringLiteral("修改群组名称成功！")));
        QCOMPARE(titleAtRefresh, QStringLiteral("新项目组"));
        QCOMPARE(retitled, 1);
        QCOMPARE(shownText(detail->nameLabel()), QStringLiteral("新项目组"));
        QCOMPARE(shownText(detail->labelTitle()), QStringLiteral("新项目组"));
        QCOMPARE(ContactDao::getContactById(kGroup)->mNAME(), QStringLiteral("新项目组"));
        // The version comes from the refresh reply built by txl(), so it shows that the reply was
        // taken in as a whole and not just its one row.
        QCOMPARE(DataEngine::getInstance()->addressBookVersion(), QStringLiteral("9"));
        QCOMPARE(stack->top(), detail);
    }

    void renameRefreshOutcomes_data()
    {
        QTest::addColumn<Reply>("refresh");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refresh refused") << Reply::failure(2, "忙") << "修改群组名称成功：服务器同步失败！";
        // A number stands where the list of rows belongs: the server's reply is a success, but
        // nothing in it can be stored.
        QTest::newRow("rows not stored") << Reply::success(QVariantMap{{"txl", QVariantMap{{"updates", 5}}}})
                                         << "修改群组名称成功:本地更新失败！";
    }
    void renameRefreshOutcomes()
    {
        QFETCH(Reply, refresh);
        QFETCH(QString, notice);
        server.setReply("updateGrpName", Reply::success(QVariantMap{{"result", "1"}}));
        server.setReply("refreshAdBook", refresh);
        GroupDetailController *detail = openDetail();
        awaitQrCode(detail);
        ScreenFixture::typeInto(detail->setGroupName(), QStringLiteral("新项目组"));
        click(detail, detail->renameButton());
        QTRY_VERIFY(ScreenFixture::notices(detail).contains(notice));
        // In both rows the server has made the rename, yet the screen goes on showing the old
        // name, because it follows the directory row and that was not updated.
        QCOMPARE(shownText(detail->nameLabel()), QStringLiteral("项目组"));
        QCOMPARE(shownText(detail->labelTitle()), QStringLiteral("项目组"));
        // No session was stored: none is made.
        QVERIFY(!MessageSessionDao::queryMsgSessionById(kSession));
        QCOMPARE(stack->top(), detail);
    }

    // ---- silencing ----

    void mute_data()
    {
        // The last three columns split up what a single "success" would blur. "saved" is the
        // server's side, "rowRefused" the local store's, and "known" tells whether an answer came
        // at all; mute() works out notice, stored flags and switch position from them.
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<bool>("rowRefused"); // the store refuses to write the group's row
        QTest::addColumn<bool>("saved");      // the server made the change
        QTest::addColumn<bool>("known");      // whether the screen learns if it did
        const Reply withResult = Reply::success(QVariantMap{{"result", "true"}});
        // A success without "result" does not count as a change made: its rows expect the same
        // outcome as a refusal.
        const Reply withoutResult = Reply::success(QVariantMap{{"other", "1"}});
        const Reply refused = Reply::failure(3, "您不是该群组成员");
        // Six outcomes for both directions give twelve rows. Running both matters because a switch
        // that is put back must return to on in one half and to off in the other.
        for (bool on : {true, false}) {
            const char *way = on ? "on" : "off";
            QTest::addRow("%s, result", way) << on << withResult << true << false << true << true;
            QTest::addRow("%s, result, no session", way) << on << withResult << false << false << true << true;
            QTest::addRow("%s, result, row not written", way) << on << withResult << true << true << true << true;
            QTest::addRow("%s, no result", way) << on << withoutResult << true << false << false << true;
            QTest::addRow("%s, refused", way) << on << refused << true << false << false << true;
            // With the reply dropped, "saved" is false merely because nothing may be written
            // locally; whether the server made the change stays open, which is what the false in
            // "known" says.
            QTest::addRow("%s, lost", way) << on << Reply::drop() << true << false << false << false;
        }
    }
    // The outcome as the server gave it, as on the information screen: a change the
    // server made keeps the switch where the user put it, also when the local row could
    // not follow (the notice says so); a refusal puts it back. A lost request's outcome
    // is not known and is told so: the switch stays where the user put it while it is
    // found out.
    void mute()
    {
        QFETCH(bool, turnOn);
        QFETCH(Reply, reply);
        QFETCH(bool, withSession);
        QFETCH(bool, rowRefused);
        QFETCH(bool, saved);
        QFETCH(bool, known);
        // The stored flag runs opposite to the switch, as it means "notifies": turning the switch
        // on takes the flag from "1" to "0", turning it off from "0" to "1".
        const QString before = turnOn ? QStringLiteral("1") : QStringLiteral("0");
        const QString after = turnOn ? QStringLiteral("0") : QStringLiteral("1");
        Contact row = *ContactDao::getContactById(kGroup);
        row.setMIS_ACTIVATED(before);
        // Written before the screen opens, since the switch takes its first position from this
        // row. The session gets the same flag below, so that the two start out equal.
        QVERIFY(ContactDao::updateContact(row));
        if (withSession)
            storeSession(kSession, "项目组", before);
        server.setReply("updateUsrGrpNotifyStatus", reply);

        GroupDetailController *detail = openDetail();
        awaitQrCode(detail);
        // The fault comes in only now because the case's own write of the row above has to
        // succeed.
        if (rowRefused)
            QVERIFY(StoreFaults::refuseActivationWrites());
        QCOMPARE(detail->muteSwitch()->isOn(), !turnOn);
        QVERIFY(detail->muteSwitch()->isEnabled());
        detail->page()->setContentOffset(QPointF(0, 150));
        QTest::mouseClick(detail->muteSwitch(), Qt::LeftButton);
        // The switch moves with the click, before any answer is in; what follows decides whether
        // it stays there.
        QCOMPARE(detail->muteSwitch()->isOn(), turnOn);
        // "known" must be asked first, because a lost request has "saved" false too and would
        // otherwise be reported as refused. "rowRefused" matters only once the server has made the
        // change.
        const QString notice = !known     ? QStringLiteral("网络超时，请稍后查看结果")
                               : !saved     ? QStringLiteral("设置失败！") + ScreenFixture::reasonOf(reply)
                               : rowRefused ? QStringLiteral("设置成功:本地更新失败！")
                                            : QStringLiteral("设置成功！");
        QTRY_VERIFY(ScreenFixture::notices(detail).contains(notice));
        QCOMPARE(server.requests("updateUsrGrpNotifyStatus").first().data,
                 (QVariantMap{{"isNotify", after}, {"groupId", kGroup}}));
        QCOMPARE(ContactDao::getContactById(kGroup)->mIS_ACTIVATED(), saved && !rowRefused ? after : before);
        const std::optional<MessageSession> session = MessageSessionDao::queryMsgSessionById(kSession);
        QCOMPARE(bool(session), withSession);
        if (withSession)
            QCOMPARE(session->isremind(), saved && !rowRefused ? after : before); // both flags or neither
        // Example for turning on: saved leaves it on, lost leaves it on, refused or without a
        // result puts it back to off. A local row that was not written makes no difference here.
        QCOMPARE(detail->muteSwitch()->isOn(), saved || !known ? turnOn : !turnOn);
    }

    void muteAfterARenameKeepsTheNewName()
    {
        storeSession(kSession, "项目组");
        server.setReply("updateGrpName", Reply::success(QVariantMap{{"result", "1"}}));
        // The refreshed row brings the new name together with IS_ACTIVATED "1", so the "0" found
        // at the end can come only from the mute that follows.
        server.setReply("refreshAdBook", Reply::success(txl({group(kGroup, "新项目组", kMe)})));
        server.setReply("updateUsrGrpNotifyStatus", Reply::success(QVariantMap{{"result", "true"}}));
        GroupDetailController *detail = openDetail();
        awaitQrCode(detail);
        ScreenFixture::typeInto(detail->setGroupName(), QStringLiteral("新项目组"));
        click(detail, detail->renameButton());
        QTRY_VERIFY(ScreenFixture::notices(detail).contains(QStringLiteral("修改群组名称成功！")));

        detail->page()->setContentOffset(QPointF(0, 150));
        QTest::mouseClick(detail->muteSwitch(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::notices(detail).contains(QStringLiteral("设置成功！")));
        // Muting writes the row after the rename has changed it. Writing back a copy read when the
        // screen opened would return the name to "项目组", so name and flag are checked together, in
        // the row and in the session.
        const std::optional<Contact> row = ContactDao::getContactById(kGroup);
        QCOMPARE(row->mNAME(), QStringLiteral("新项目组"));
        QCOMPARE(row->mIS_ACTIVATED(), QStringLiteral("0"));
        const std::optional<MessageSession> session = MessageSessionDao::queryMsgSessionById(kSession);
        QCOMPARE(session->title(), QStringLiteral("新项目组"));
        QCOMPARE(session->isremind(), QStringLiteral("0"));
        // Members added from here go to the group as it is stored now.
        QCOMPARE(detail->contact()->mNAME(), QStringLiteral("新项目组"));
    }

    // ---- dissolving and leaving ----

    void leaving_data()
    {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Reply>("refresh");
        // Exactly one of the last two columns is filled. When command and refresh both succeed, an
        // alert appears whose button closes the screen; anything less gives a notice and the
        // screen stays.
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("alert");
        const Reply ok = Reply::success(QVariantMap{{"result", "1"}});
        const Reply rows = Reply::success(txl());
        QTest::newRow("dissolve refused") << kGroup << Reply::failure(3, "只有群主可以解散群组") << rows
                                          << "解散群组失败!只有群主可以解散群组" << "";
        QTest::newRow("dissolve") << kGroup << ok << rows << "" << "解散群组成功！";
        QTest::newRow("dissolve, refresh refused") << kGroup << ok << Reply::failure(2, "忙")
                                                   << "解散群组成功：服务器同步失败！" << "";
        QTest::newRow("leave refused") << "usergrp_2" << Reply::failure(3, "群主不能退出群组，请解散群组") << rows
                                       << "退出群组失败!群主不能退出群组，请解散群组" << "";
        QTest::newRow("leave") << "usergrp_2" << ok << rows << "" << "退出群组成功！";
        QTest::newRow("leave, rows not stored") << "usergrp_2" << ok
                                                << Reply::success(QVariantMap{{"txl", QVariantMap{{"updates", 5}}}})
                                                << "退出群组成功:本地更新失败！" << "";
    }
    void leaving()
    {
        QFETCH(QString, groupId);
        QFETCH(Reply, reply);
        QFETCH(Reply, refresh);
        QFETCH(QString, notice);
        QFETCH(QString, alert);
        // The group decides the command: the user created kGroup and dissolves it with "dropGrp",
        // while usergrp_2 belongs to p_li and can only be left with "exitGrp".
        const bool dissolve = groupId == kGroup;
        const QString command = dissolve ? QStringLiteral("dropGrp") : QStringLiteral("exitGrp");
        const QString session = "p2g_" + groupId;
        storeSession(session, "群");
        server.setReply(command, reply);
        server.setReply("refreshAdBook", refresh);
        stack->push(new BaseViewController); // the chat the screen was opened from
        GroupDetailController *detail = openDetail(groupId);
        awaitQrCode(detail);
        click(detail, dissolve ? detail->dropGroupButton() : detail->exitGroupButton());

        AlertView *confirm = AlertView::visibleAlertWithTag(dissolve ? GroupDetailController::kDropConfirmTag
                                                                     : GroupDetailController::kExitConfirmTag);
        QVERIFY(confirm);
        QCOMPARE(confirm->title(), QStringLiteral("提示"));
        QCOMPARE(confirm->message(), dissolve ? QStringLiteral("您确定解散当前群吗？") : QStringLiteral("您确定退出当前群吗？"));
        QCOMPARE(confirm->buttonTitles(), QStringList({"取消", "确定"}));
        // The index follows the titles checked above: 0 is "取消", 1 is "确定". Nothing is sent until
        // this press.
        confirm->pressButtonAtIndex(1);
        QTRY_COMPARE(server.count(command), 1);
        QCOMPARE(server.requests(command).first().data, (QVariantMap{{"groupId", groupId}}));

        if (!alert.isEmpty()) {
            QTRY_VERIFY(ScreenFixture::alertWith(alert));
            // The session is already gone while the alert is still up, so its removal does not
            // wait for the user to press the button.
            QVERIFY(!MessageSessionDao::queryMsgSessionById(session));
            AlertView *shown = ScreenFixture::alertWith(alert);
            QCOMPARE(shown->title(), QStringLiteral("提示"));
            QCOMPARE(shown->buttonTitles(), QStringList{"确定"});
            shown->pressButtonAtIndex(0);
            // The stack holds its root, the chat and the detail screen. Down to one means that the
            // chat was closed as well, not just the screen that stood on it.
            QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
            QVERIFY(!TabRefresh::needed());
            return;
        }
        QTRY_VERIFY(ScreenFixture::notices(detail).contains(notice));
        QVERIFY(ProgressHUD::allHUDsForView(detail).isEmpty());
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QCOMPARE(stack->top(), detail);
        // A refused command leaves the user in the group, with its chat in the list.
        const bool refused = notice.contains(QStringLiteral("失败!"));
        // "refused" is told from the notice by its half-width "!": "解散群组失败!…" has it, while
        // "服务器同步失败！" and "本地更新失败！" end in the full-width sign. In those two the server did carry
        // out the command, so the session goes even though the refresh failed.
        QCOMPARE(bool(MessageSessionDao::queryMsgSessionById(session)), refused);
        // A refresh follows an accepted command once, and a refused one not at all.
        QCOMPARE(server.count("refreshAdBook"), refused ? 0 : 1);
    }

    void cancelledConfirmationSendsNothing()
    {
        GroupDetailController *detail = openDetail();
        awaitQrCode(detail);
        click(detail, detail->dropGroupButton());
        AlertView::visibleAlertWithTag(GroupDetailController::kDropConfirmTag)->pressButtonAtIndex(0);
        // Gives a request wrongly sent by the cancel button time to arrive before the count is
        // taken.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("dropGrp"), 0);
        QCOMPARE(stack->top(), detail);
    }

    // ---- changes from elsewhere ----

    void changesFromAnotherThread_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("title");
        QTest::newRow("dissolved") << "dropGrp" << kSession << true << "项目组";
        QTest::newRow("another group dissolved") << "dropGrp" << "p2g_usergrp_2" << false << "项目组";
        QTest::newRow("renamed") << "updateGrpName" << kSession << false << "改过的名字";
        QTest::newRow("another group renamed") << "updateGrpName" << "p2g_usergrp_2" << false << "项目组";
        // A broadcast with neither key concerns no group in particular; the screen has to ignore
        // it without closing or changing its title.
        QTest::newRow("no keys") << "" << "" << false << "项目组";
    }
    void changesFromAnotherThread()
    {
        QFETCH(QString, business);
        QFETCH(QString, sessionId);
        QFETCH(bool, closes);
        QFETCH(QString, title);
        storeSession(kSession, "项目组");
        storeSession("p2g_usergrp_2", "读书会");
        stack->push(new BaseViewController);
        // A guarded pointer, as the closing row expects the screen to be destroyed and then checks
        // that this has become null.
        QPointer<GroupDetailController> detail = openDetail();
        awaitQrCode(detail);
        // Both chats retitled, as a pushed rename does before the broadcast.
        for (const QString &chat : {kSession, QStringLiteral("p2g_usergrp_2")})
            QVERIFY(MessageSessionDao::retitleSession(chat, QStringLiteral("改过的名字")));
        // Since the store already holds the new title for both chats, a screen that reread it on
        // any broadcast would show it in every row. Keeping "项目组" in the other rows proves that
        // business and session id are both compared.
        QVariantMap object;
        if (!business.isEmpty())
            object = {{"businessId", business}, {"sessionID", sessionId}};
        QThread *poster = QThread::create(
            [object] { NotificationCenter::defaultCenter().post(BroadcastNames::kContactChange, object); });
        poster->start();
        // This thread is blocked until the post returns, so posting must not depend on an answer
        // from here; otherwise the wait runs out after five seconds. The thread object may be
        // deleted only once it has finished.
        QVERIFY(poster->wait(5000));
        delete poster;
        if (closes) {
            // Two are left, the root and the chat: a dissolve announced from elsewhere closes just
            // this screen, unlike leaving(), where the chat goes too. The object may be destroyed
            // a little after it left the stack, hence the second wait.
            QTRY_COMPARE(stack->nav()->viewControllers().size(), 2);
            QTRY_VERIFY(!detail);
            return;
        }
        // Whatever the other thread queued for this one is delivered first, so the unchanged rows
        // are judged after the broadcast has had its effect.
        QCoreApplication::processEvents();
        ScreenFixture::settle(server);
        QCOMPARE(stack->top(), detail.data());
        QCOMPARE(shownText(detail->labelTitle()), title);
        QCOMPARE(shownText(detail->nameLabel()), title);
    }

    // ---- members ----

    void addsMembersThroughTheDrawer()
    {
        server.setReply("addGrpMember", Reply::success(QVariantMap{{"result", "1"}}));
        server.setReply("refreshAdBook", Reply::success(txl()));
        GroupDetailController *detail = openDetail();
        awaitQrCode(detail);
        click(detail, detail->addMembersButton());
        auto *container = qobject_cast<SideDrawerController *>(stack->top());
        QVERIFY(container);
        QVERIFY(container->canMove());
        auto *pane = qobject_cast<AddressBookLeftViewController *>(container->leftViewController());
        auto *book = qobject_cast<AddressBookViewController *>(container->centerViewController());
        QVERIFY(pane && book);
        // Both halves of the drawer have to be in picking mode, and the book has to know the
        // group, or the choice would have no group to go to.
        QVERIFY(pane->isCreateGroup() && book->isCreateGroup());
        QCOMPARE(book->passOrgContact()->mID(), kGroup);
        QTRY_VERIFY(book->isVisible());
        bool ticked = false;
        // The book is divided into sections, so the person's place is searched for by id instead
        // of assumed. p_wang is stored in dept_a but not in the group, which makes this a real
        // addition.
        for (int s = 0; s < book->keySortList().size() && !ticked; ++s) {
            const QList<Contact> rows = book->index().rowsOfSection(s);
            for (int r = 0; r < rows.size(); ++r) {
                if (rows[r].mID() == QStringLiteral("p_wang")) {
                    book->addressTableview()->tapRowAtIndexPath({s, r});
                    ticked = true;
                    break;
                }
            }
        }
        // Without this check a person missing from the book would surface only later, as a request
        // that does not come.
        QVERIFY(ticked);
        QTest::mousePress(book->rightBtn(), Qt::LeftButton);
        QTest::mouseRelease(book->rightBtn(), Qt::LeftButton);
        AlertView::visibleAlerts().first()->pressButtonAtIndex(1);
        QTRY_COMPARE(server.count("addGrpMember"), 1);
        QCOMPARE(server.requests("addGrpMember").first().data.value("groupId"), kGroup);
        // The ids travel as one text separated by commas. Only its beginning is fixed here: the
        // person ticked comes first, and what follows the comma is left open.
        QVERIFY(server.requests("addGrpMember").first().data.value("userIds").toString().startsWith("p_wang,"));
    }

    void listsTheLiveMembers_data()
    {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QStringList>("members");
        // Four rows are stored under the group; the withdrawn p_zhang is missing here, and the
        // unit row counts as a member like the people. The order is compared too.
        QTest::newRow("own group") << kGroup << QStringList{kMe, "p_li", "sub_unit"};
        QTest::newRow("unknown group") << "usergrp_none" << QStringList();
    }
    void listsTheLiveMembers()
    {
        QFETCH(QString, groupId);
        QFETCH(QStringList, members);
        GroupDetailController *detail = openDetail(groupId);
        awaitQrCode(detail);
        click(detail, detail->membersButton());
        auto *list = qobject_cast<GroupPeopleInfoController *>(stack->top());
        QVERIFY(list);
        QCOMPARE(list->orgId(), groupId);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(shownText(list->labelTitle()), QStringLiteral("群组成员"));
        QStringList shown = idsOf(list->orgContactList());
        QCOMPARE(shown, members);
        TableView *table = list->addressTableview();
        QCOMPARE(table->numberOfRowsInSection(0), members.size());
        // The checks below look at the second row, which an empty list does not have.
        if (members.isEmpty())
            return;
        // Section 0, row 1 is p_li by the order checked above. The cell class also has a check box
        // for picking, which must stay hidden in a list that is just looked at.
        auto *cell = qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({0, 1}));
        QVERIFY(cell);
        QCOMPARE(shownText(cell->titleLabel()), QStringLiteral("李四"));
        QVERIFY(cell->checkBox()->isHidden());
        QCOMPARE(list->heightForRowAtIndexPath(table, {0, 1}), 50.0);
        // A member added meanwhile shows when the list is shown again.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({person("p_wang", "王五", kGroup)}));
        // Covering the list with another screen and uncovering it again makes it appear a second
        // time, which is when it reads its members anew: three become four.
        stack->push(new BaseViewController);
        stack->nav()->popViewControllerAnimated(false);
        QTRY_COMPARE(list->orgContactList().size(), members.size() + 1);
    }
};

QTEST_MAIN(TestGroupDetail)
#include "tst_groupdetail.moc"
