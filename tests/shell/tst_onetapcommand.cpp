// One intent, one command, screen by screen: every screen action that sends a command
// changing the user's data, tapped as a user taps it, against the campus-server double
// on a real store. While the road of that tap is out (its command, and the directory
// refresh after a success, while the screen is live again):
// - whatever holds the screen shows its prompt for as long as it holds, a prompt that
//   would hide itself included, and nothing is left on the screen once the road settles;
// - a second tap on the same screen sends nothing;
// - the screen left and opened again, the same tap sends nothing and shows the change
//   under way until it has settled;
// - once the road has settled, the tap sends again.
// Each action runs under a user of its own, so that no intent of one row is out in the
// next.

#include "contacts/AddressBookLeftViewController.h"
#include "contacts/AddressBookViewController.h"
#include "contacts/ContactDetailController.h"
#include "contacts/FaceAddFriendViewController.h"
#include "contacts/FriendDetailViewController.h"
#include "contacts/FriendVerifyCell.h"
#include "contacts/FriendVerifyViewController.h"
#include "data/TabRefresh.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "groups/CreateGroupView.h"
#include "groups/CreateGroupViewController.h"
#include "groups/EditGroupImgViewController.h"
#include "groups/GroupDetailController.h"
#include "groups/GroupInfoViewController.h"
#include "groups/GroupSteps.h"
#include "groups/selectLabelViewController.h"
#include "groups/selectMemberViewController.h"
#include "me/AddPersonalLabelViewController.h"
#include "me/EditHeadImgViewController.h"
#include "me/EditMailViewController.h"
#include "me/FeedbackViewController.h"
#include "me/FriendSetViewController.h"
#include "me/PersonalCenterView.h"
#include "me/PersonalInforViewController.h"
#include "me/WorkStateViewController.h"
#include "messaging/MessageListModel.h"
#include "messaging/MessageViewController.h"
#include "platform/PictureButton.h"
#include "widgets/chat/SignCell.h"
#include "platform/PopoverListView.h"
#include "platform/ProgressHUD.h"
#include "platform/Switch.h"
#include "platform/ViewTags.h"
#include "public/AppSortViewController.h"
#include "public/HomePageController.h"
#include "public/PublicAccountCell.h"
#include "public/PublicInforDetailViewController.h"
#include "public/PublicListController.h"
#include "public/TouristViewController.h"
#include "shell/LoginMainViewController.h"
#include "support/HeadlessWebEngine.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/PublicBottmMenuView.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/screen/ProgressHUDCalls.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
const QString kRefresh = QStringLiteral("refreshAdBook");
const QString kGroup = QStringLiteral("usergrp_one");
const QString kStranger = QStringLiteral("usergrp_stranger");
const QString kFriend = QStringLiteral("p_gao");
const QString kAccount = QStringLiteral("PUB_jwtz");
const QString kUnfollowed = QStringLiteral("PUB_new");

QString me()
{
    return DataEngine::getInstance()->userId();
}

QString json(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// ---- what the user's store holds ------------------------------------------------------

QVariantMap entry(const QString &pk, const QString &id, const QString &name, const QString &parent,
                  const QString &type, const QVariantMap &more = {})
{
    QVariantMap r{{"PK_ID", pk}, {"ID", id}, {"NAME", name}, {"REF_ID", parent}, {"TYPE", type},
                  {"OPERATE", "U"}, {"QP", id}, {"IS_ACTIVATED", "1"}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

QVariantMap person(const QString &id, const QString &name, const QString &unit)
{
    return entry(unit + "_" + id, id, name, unit, "T");
}

Contact picked(const QString &id, const QString &name)
{
    Contact c;
    c.setMID(id);
    c.setMNAME(name);
    c.setMPK_ID("dept_a_" + id);
    return c;
}

QVariantMap dict(const QString &kind, const QString &id, const QString &value)
{
    return {{"dictdataId", id}, {"dictdataName", value}, {"dictdataOrder", id}, {"dictdataValue", value},
            {"dicttypeId", kind}, {"dictdataDesc", QString()}};
}

// A request of the verification inbox, stored as the push intake stores it.
void storeRequest(const QString &business, const QVariantMap &detail)
{
    static int sequence = 0;
    ++sequence;
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(PushRecords::command(
        QStringLiteral("req%1").arg(sequence), business, me(), json(detail))));
}

// One unit with the user and three others, a friend, a group the user is a member of
// (with its chat), labels and work states, two accounts (one followed, with a notice to
// sign for and a menu) and one request of each kind in the inbox.
void storeUsersWorld()
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        {entry("root", "root", "星园大学", "0", "O"), entry("dept_a", "dept_a", "计算机学院", "root", "O"),
         person("p_zhang", "张三", "dept_a"), person("p_li", "李四", "dept_a"), person(kFriend, "高雪", "dept_a"),
         person(me(), "我自己", "dept_a"),
         entry(me() + "_" + kFriend + "_Friend", kFriend, "高雪", "Friend", "S"),
         entry(kGroup, kGroup, "项目组", "usergrp", "O", {{"ORG_TYPE", "Group"}, {"CREATE_USER", "p_a"}}),
         person("p_a", "甲", kGroup), person("p_b", "乙", kGroup), person(me(), "我自己", kGroup)},
        true));
    DataEngine *hub = DataEngine::getInstance();
    hub->setGlobalVar(hub->addressBookVersionKey(), "8");
    MessageSession chat;
    chat.initWithData("p2g_" + kGroup, "p2g", kGroup, "项目组", "你好", QString(), "1", QDateTime::currentDateTime(),
                      std::nullopt);
    QVERIFY(MessageSessionDao::updateMessageSession(chat));
    QVERIFY(DataDictDao::updateDBWithSQLiteStatement(
        {dict("8", "801", "摄影"), dict("8", "802", "篮球"), dict("7", "701", "在岗"), dict("7", "702", "出差")}));
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
        {QVariantMap{{"appId", kAccount}, {"appName", "教务通知"}, {"type", "1"}, {"subscribeStatus", "1"},
                     {"isReceive", "1"}, {"isHome", "0"}, {"userSort", "0"}, {"disableChat", "0"}},
         QVariantMap{{"appId", kUnfollowed}, {"appName", "新应用"}, {"type", "1"}, {"subscribeStatus", "0"},
                     {"isReceive", "0"}, {"isHome", "0"}}}));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(PushRecords::record(
        "sign_one", {{"messageType", "p2p"}, {"mediaType", "sign"}, {"senderId", kAccount}, {"receiverId", me()},
                     {"insCode", "MASS_1"}, {"text", "请签收"}, {"sendTime", "20240301101500000"}})));
    const QVariantMap asker{{"userId", "p_new"}, {"userName", "韩冰"}, {"type", "S"}, {"groupId", kGroup},
                            {"groupName", "项目组"}, {"headImg", "/head/p_new.png"}};
    storeRequest("friendValidate", asker);
    storeRequest("sendJoinGrpRequest", asker);
    storeRequest("applyToJoinGrp", asker);
    hub->setGlobalVars({{"USER_NAME", "林晓"},
                        {"LOGIN_USER_TYPE", "S"},
                        {"USER_ORGID", "dept_a"},
                        {"USER_EMAIL", "lx@xyu.edu.cn"},
                        {"LOGIN_USER_LINKINFOSTATE", "3"},
                        {"LOGIN_USER_TAGS", ""},
                        {"LOGIN_USER_WORKSTATUS", "在岗"},
                        {"LOGIN_USER_FRIEDNRANG", "S"}});
}

// ---- taps ------------------------------------------------------------------------------

void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// A row tapped with a finger: brought into sight, then touched at its middle.
void tapRow(TableView *table, const IndexPath &at)
{
    QVERIFY(table);
    table->scrollToRowAtIndexPath(at, TableView::PositionMiddle, false);
    TableViewCell *cell = table->cellForRowAtIndexPath(at);
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton);
}

// "确定" (or "确认") of the confirmation the tap brought up; a tap held by an overlay
// brings none.
void confirm(AlertView *alert)
{
    if (alert)
        alert->pressButtonAtIndex(1);
}

// Puts the switch in that position as a user does: touched only when it stands otherwise.
void turn(Switch *toggle, bool on)
{
    QVERIFY(toggle);
    if (toggle->isOn() != on)
        click(toggle);
}

// Types the text unless the field holds it still: a tap again asks the same again.
void typeAgain(QWidget *field, const QString &text)
{
    QVERIFY(field);
    const auto *line = qobject_cast<QLineEdit *>(field);
    const auto *plain = qobject_cast<QPlainTextEdit *>(field);
    if ((line && line->text() == text) || (plain && plain->toPlainText() == text))
        return;
    ScreenFixture::typeInto(field, text);
}

QPushButton *backButton(BaseViewController *screen)
{
    return screen && screen->titlebar() ? screen->titlebar()->findChild<QPushButton *>(QStringLiteral("btnBack"))
                                        : nullptr;
}

// ---- what the screen shows ---------------------------------------------------------------

// The overlays that hold the screen's back action all show: none lies in it hidden.
bool holdsOnlyWhatShows(QWidget *screen)
{
    const QList<ProgressHUD *> overlays = ProgressHUD::allHUDsForView(screen);
    return std::all_of(overlays.cbegin(), overlays.cend(),
                       [](const ProgressHUD *hud) { return hud->isShown() && hud->isVisible(); });
}

// The screen shows that a change is under way: an overlay holds it, and shows.
bool showsUnderWay(QWidget *screen)
{
    return ViewTags::viewWithTag(screen, ProgressHUDCalls::kHUDTag) && holdsOnlyWhatShows(screen);
}

// The switch of a screen that has one: the group's mute, the account's receiving.
Switch *switchOn(QWidget *screen)
{
    if (auto *info = qobject_cast<GroupInfoViewController *>(screen))
        return info->btswitch();
    if (auto *detail = qobject_cast<GroupDetailController *>(screen))
        return detail->muteSwitch();
    if (auto *detail = qobject_cast<PublicInforDetailViewController *>(screen))
        return detail->groupSwitchBtn();
    return nullptr;
}

// What the store holds of that switch.
bool storedSwitch(const QString &action)
{
    if (action.startsWith(QLatin1String("group")))
        return ContactDao::getContactById(kGroup)->mIS_ACTIVATED() == QStringLiteral("0");
    return PublicAccountDao::queryForId(kAccount)->isReceiveMessage();
}

// What the screen shows of the change its row is about: the requests an inbox offers,
// the sign-for card, a picker's ticks, a switch.
QString shownOn(QWidget *screen)
{
    if (auto *inbox = qobject_cast<FriendVerifyViewController *>(screen)) {
        const int rows = inbox->numberOfRowsInSection(inbox->friendVerifyTableView(), 0);
        return QStringLiteral("%1 request%2").arg(rows).arg(rows == 1 ? "" : "s");
    }
    if (auto *chat = qobject_cast<MessageViewController *>(screen)) {
        // The card as drawn.
        const int row = chat->messageModel()->rowOfMessage("sign_one");
        chat->messageTableview()->scrollToRowAtIndexPath({0, row}, TableView::PositionMiddle, false);
        auto *card = qobject_cast<SignCell *>(chat->messageTableview()->cellForRowAtIndexPath({0, row}));
        if (!card)
            return QStringLiteral("<no card>");
        card->layoutIfNeeded();
        return card->signBox()->text();
    }
    if (auto *picker = qobject_cast<selectLabelViewController *>(screen)) {
        QStringList ticks;
        for (const DataDict &label : picker->workingLabel())
            ticks.append(label.dictdataValue().value_or(QString()));
        return QStringLiteral("ticks: ") + ticks.join(',');
    }
    if (Switch *toggle = switchOn(screen))
        return toggle->isOn() ? QStringLiteral("on") : QStringLiteral("off");
    return QStringLiteral("<nothing>");
}

// ---- the actions -------------------------------------------------------------------------

// The main stack and the screen the action is tapped on.
struct Screens
{
    CampusServerDouble *server = nullptr;
    std::unique_ptr<ScreenFixture::Stack> stack;
    QPointer<QWidget> screen;

    template <class T>
    T *as() const
    {
        return qobject_cast<T *>(screen.data());
    }
    template <class T>
    T *push(T *pushed)
    {
        stack->push(pushed);
        screen = pushed;
        [pushed] { QVERIFY(QTest::qWaitFor([pushed] { return pushed->isVisible(); })); }();
        return pushed;
    }
    // The screen a tap of the screen below pushed, once it is on top.
    template <class T>
    T *pushedBy(const std::function<void()> &tap)
    {
        tap();
        T *top = nullptr;
        [&] { QTRY_VERIFY(top = qobject_cast<T *>(stack->top())); }();
        screen = top;
        return top;
    }
    // The requests the screen sent when opened have been answered.
    void settled() const { ScreenFixture::settle(*server); }
};

using Step = std::function<void(Screens &)>;

struct Action
{
    const char *name;
    QString command;
    bool refreshes;  // the road refreshes the directory after a success
    Step open;       // the screen as the user reaches it
    Step tap;        // the tap, asking the same as the one before it
    std::function<void(CampusServerDouble &)> script = {};
    // The screen is left while the command itself is out: after its answer there is
    // nothing left to tap on the screen opened again (the request has left the inbox).
    bool reopenedWhileCommandOut = false;
    // The tap on the screen opened afresh after the road has settled asks again: not for
    // a sign-in or sign-out, nor where the settled change leaves nothing to ask or makes
    // the same tap ask the opposite.
    bool sendsAgain = true;
    // A second tap on the same screen asks the same again. A switch's asks the opposite
    // (an intent of its own, sent while the first is out); on the screen opened again it
    // stands as asked already, and the same position needs no touch.
    bool askedAgainOnItsScreen = true;
    // The wait holds the whole window (the sign-out): no tap reaches a screen meanwhile.
    bool holdsTheWindow = false;
    // The screen's overlay carries a prompt of its own, which would hide itself.
    bool prompted = false;
    // The screen opened again shows the value asked while its save is out: left unchanged,
    // it sends nothing and closes, as any editor left unchanged does.
    bool showsTheValueAsked = false;

    Action &scripted(std::function<void(CampusServerDouble &)> s)
    {
        script = std::move(s);
        return *this;
    }
    Action &reopenedBeforeTheAnswer()
    {
        reopenedWhileCommandOut = true;
        return *this;
    }
    Action &notAgain()
    {
        sendsAgain = false;
        return *this;
    }
    Action &showingTheValueAsked()
    {
        showsTheValueAsked = true;
        return *this;
    }
    Action &aSwitch()
    {
        askedAgainOnItsScreen = false;
        return notAgain();
    }
    Action &holdingTheWindow()
    {
        holdsTheWindow = true;
        return *this;
    }
    Action &withPrompt()
    {
        prompted = true;
        return *this;
    }
};

QVariantMap groupInfo(const QString &creator)
{
    return {{"group", QVariantMap{{"createUser", creator}, {"groupTags", ""}}}};
}

void scriptGroupInfo(CampusServerDouble &server, const QString &creator)
{
    server.setReply("queryGroupInfo", Reply::success(groupInfo(creator)));
}

GroupInfoViewController *openGroupInfo(Screens &s, const QString &kind = GroupInfoViewController::kPutong,
                                       const QString &groupId = kGroup)
{
    auto *info = new GroupInfoViewController;
    info->setGroupid(groupId);
    info->setGrouptype(kind);
    s.push(info);
    s.settled();
    return info;
}

GroupDetailController *openGroupDetail(Screens &s)
{
    auto *detail = new GroupDetailController;
    detail->setGroupid(kGroup);
    s.push(detail);
    s.settled(); // its QR code's overlay has come off
    return detail;
}

// The verification inbox of one kind, as the session list opens it.
void openInbox(Screens &s, const QString &sessionId)
{
    auto *inbox = new FriendVerifyViewController;
    inbox->setSession(*MessageSessionDao::queryMsgSessionById(sessionId));
    s.push(inbox);
}

void acceptFirstRequest(Screens &s)
{
    auto *inbox = s.as<FriendVerifyViewController>();
    QVERIFY(inbox);
    auto *cell = qobject_cast<FriendVerifyCell *>(inbox->friendVerifyTableView()->cellForRowAtIndexPath({0, 0}));
    QVERIFY(cell);
    click(cell->chooseBtn());
}

const QList<Action> &actions()
{
    static const QList<Action> all = [] {
        QList<Action> list;

        // ---- groups ----

        list << Action{"discussion group: the member picker's 完成", "createGrp", true,
                       [](Screens &s) {
                           auto selection = MemberSelection::make();
                           selection->insert(picked("p_zhang", "张三"));
                           selection->insert(picked("p_li", "李四"));
                           auto *picker = new selectMemberViewController;
                           picker->setSelectedContact(selection);
                           picker->setCreateType(PickerCompletion::kCreateChat);
                           s.push(picker);
                       },
                       [](Screens &s) { click(s.as<selectMemberViewController>()->doneButton()); }};

        list << Action{"group: the create-group form's 完成", "createGrp", true,
                       [](Screens &s) { s.push(new CreateGroupViewController); },
                       [](Screens &s) {
                           auto *form = s.as<CreateGroupViewController>();
                           typeAgain(form->viewBody()->txtGroupName(), QStringLiteral("项目二组"));
                           click(form->doneButton());
                       }};

        const auto unitPicker = [](bool forTheGroup) {
            return [forTheGroup](Screens &s) {
                if (forTheGroup) {
                    GroupDetailController *detail = openGroupDetail(s);
                    s.pushedBy<SideDrawerController>([detail] { click(detail->addMembersButton()); });
                } else {
                    auto *pane = new AddressBookLeftViewController;
                    pane->setIsCreateGroup(true);
                    auto *centre = new AddressBookViewController;
                    centre->setIsCreateGroup(true);
                    auto *drawer = new SideDrawerController(pane, centre);
                    drawer->setCanMove(true);
                    s.push(drawer);
                }
                auto *drawer = s.as<SideDrawerController>();
                QVERIFY(drawer);
                auto *picker = qobject_cast<AddressBookViewController *>(drawer->centerViewController());
                QVERIFY(picker);
                s.screen = picker;
                QVERIFY(QTest::qWaitFor([picker] { return picker->isVisible(); }));
                for (const char *id : {"p_zhang", "p_li"}) {
                    bool ticked = false;
                    for (int section = 0; section < picker->keySortList().size() && !ticked; ++section) {
                        const QList<Contact> rows = picker->index().rowsOfSection(section);
                        for (int row = 0; row < rows.size() && !ticked; ++row) {
                            if (rows.at(row).mID() == QLatin1String(id)) {
                                tapRow(picker->addressTableview(), {section, row});
                                ticked = true;
                            }
                        }
                    }
                    QVERIFY2(ticked && picker->isSelected(QLatin1String(id)), id);
                }
            };
        };
        list << Action{"group: the unit picker's 完成, 确认", "createGrp", true, unitPicker(false),
                       [](Screens &s) {
                           click(s.as<AddressBookViewController>()->rightBtn());
                           confirm(AlertView::visibleAlertWithTag(AddressBookViewController::kCreateGroupAlertTag));
                       }};
        list << Action{"group detail: 添加群成员, the unit picker's 完成, 确认", "addGrpMember", true, unitPicker(true),
                       [](Screens &s) {
                           click(s.as<AddressBookViewController>()->rightBtn());
                           confirm(AlertView::visibleAlertWithTag(AddressBookViewController::kAddMembersAlertTag));
                       }};

        list << Action{"group information: members added with the strip's 完成", "addGrpMember", true,
                       [](Screens &s) {
                           GroupInfoViewController *info = openGroupInfo(s);
                           // Picked in the member picker, which shares the screen's selection.
                           info->selecteduser()->insert(picked("p_zhang", "张三"));
                           info->selecteduser()->insert(picked("p_li", "李四"));
                       },
                       [](Screens &s) { click(s.as<GroupInfoViewController>()->groupUser()->doneButton()); }};
        list.last().scripted([](CampusServerDouble &server) { scriptGroupInfo(server, "p_a"); });

        list << Action{"group information: 申请入群", "applyToJoinGrp", false,
                       [](Screens &s) {
                           GroupInfoViewController *info = openGroupInfo(s, GroupInfoViewController::kOrganization,
                                                                         kStranger);
                           QCOMPARE(ViewTags::tag(info->btOperate()), GroupInfoViewController::kRoleApply);
                       },
                       [](Screens &s) { click(s.as<GroupInfoViewController>()->btOperate()); }};
        list.last().scripted([](CampusServerDouble &server) {
            server.setReply("queryStrangeGrpInfo",
                            Reply::success(QVariantMap{{"userGroup", QVariantMap{{"groupName", "文学社"}}},
                                                       {"members", QVariantList()}}));
        });

        list << Action{"group information: the mute switch", "updateUsrGrpNotifyStatus", false,
                       [](Screens &s) { openGroupInfo(s); },
                       [](Screens &s) { turn(s.as<GroupInfoViewController>()->btswitch(), true); }};
        list.last().scripted([](CampusServerDouble &server) { scriptGroupInfo(server, "p_a"); }).aSwitch();

        for (const bool dissolve : {false, true}) {
            list << Action{dissolve ? "group information: 解散群, 确定" : "group information: 退群, 确定",
                           dissolve ? QStringLiteral("dropGrp") : QStringLiteral("exitGrp"), true,
                           [dissolve](Screens &s) {
                               GroupInfoViewController *info = openGroupInfo(s);
                               QCOMPARE(ViewTags::tag(info->btOperate()),
                                        dissolve ? GroupInfoViewController::kRoleDissolve
                                                 : GroupInfoViewController::kRoleLeave);
                           },
                           [dissolve](Screens &s) {
                               click(s.as<GroupInfoViewController>()->btOperate());
                               confirm(AlertView::visibleAlertWithTag(dissolve ? GroupSteps::kDissolveConfirmTag
                                                                               : GroupSteps::kLeaveConfirmTag));
                           }};
            list.last().scripted([dissolve](CampusServerDouble &server) {
                scriptGroupInfo(server, dissolve ? me() : QStringLiteral("p_a"));
            });
        }

        list << Action{"group detail: 修改名称", "updateGrpName", true, [](Screens &s) { openGroupDetail(s); },
                       [](Screens &s) {
                           auto *detail = s.as<GroupDetailController>();
                           typeAgain(detail->setGroupName(), QStringLiteral("新项目组"));
                           click(detail->renameButton());
                       }};
        list << Action{"group detail: the mute switch", "updateUsrGrpNotifyStatus", false,
                       [](Screens &s) { openGroupDetail(s); },
                       [](Screens &s) { turn(s.as<GroupDetailController>()->muteSwitch(), true); }};
        list.last().aSwitch();
        list << Action{"group detail: 退出群组, 确定", "exitGrp", true, [](Screens &s) { openGroupDetail(s); },
                       [](Screens &s) {
                           click(s.as<GroupDetailController>()->exitGroupButton());
                           confirm(AlertView::visibleAlertWithTag(GroupDetailController::kExitConfirmTag));
                       }};

        list << Action{"group editor: the name's 完成", "updateGrpName", true,
                       [](Screens &s) {
                           auto *editor = new EditGroupImgViewController;
                           editor->setGroupId(kGroup);
                           s.push(editor);
                       },
                       [](Screens &s) {
                           auto *editor = s.as<EditGroupImgViewController>();
                           typeAgain(editor->groupName(), QStringLiteral("新项目组"));
                           click(editor->finishButton());
                       }};

        // The label picker: 摄影 ticked (once), then 确定.
        const auto pickLabel = [](Screens &s) {
            auto *picker = s.as<selectLabelViewController>();
            QVERIFY(picker);
            if (!selectLabelViewController::containsDataDict(picker->workingLabel(), picker->allLabeData().value(0)))
                tapRow(picker->tabLable(), {0, 0});
            QCOMPARE(picker->workingLabel().size(), 1);
            click(picker->confirmButton());
        };
        list << Action{"personal labels: the label picker's 确定", "updateUserInfo", false,
                       [](Screens &s) {
                           auto *info = s.push(new PersonalInforViewController);
                           s.pushedBy<selectLabelViewController>([info] { tapRow(info->tabview(), {1, 0}); });
                       },
                       pickLabel};
        list << Action{"group labels: the label picker's 确定", "modifyGroupTags", false,
                       [](Screens &s) {
                           GroupInfoViewController *info = openGroupInfo(s);
                           s.pushedBy<selectLabelViewController>([info] { click(info->btaddtag()); });
                       },
                       pickLabel};
        list.last().scripted([](CampusServerDouble &server) { scriptGroupInfo(server, me()); });

        // ---- friends ----

        list << Action{"verification inbox: a friend request's 通过", "addFriend", true,
                       [](Screens &s) { openInbox(s, "cmd_friendValidate"); }, acceptFirstRequest};
        // Once accepted, the request has left every inbox screen: nothing to tap again.
        list.last().reopenedBeforeTheAnswer().notAgain();
        list << Action{"verification inbox: an invitation's 同意", "acceptJoinGrpRequest", true,
                       [](Screens &s) { openInbox(s, "cmd_sendJoinGrpRequest"); }, acceptFirstRequest};
        list.last().reopenedBeforeTheAnswer().notAgain();
        list << Action{"verification inbox: an application's 批准", "acceptJoinGrp", true,
                       [](Screens &s) { openInbox(s, "cmd_applyToJoinGrp"); }, acceptFirstRequest};
        list.last().reopenedBeforeTheAnswer().notAgain();

        list << Action{"contact detail: 删除好友, 确定", "delFriend", true,
                       [](Screens &s) {
                           auto *detail = new ContactDetailController;
                           detail->setContactId(kFriend);
                           detail->setTypeContact("1");
                           s.push(detail);
                           QVERIFY(QTest::qWaitFor([detail] { return detail->userInfo().has_value(); }));
                       },
                       [](Screens &s) {
                           click(s.as<ContactDetailController>()->deleteFriendButton());
                           confirm(ScreenFixture::alertWith(QStringLiteral("您确定要解除好友关系吗？")));
                       }};
        list.last().scripted([](CampusServerDouble &server) {
            server.setReply("queryUserInfo",
                            Reply::success(QVariantMap{{"user", QVariantMap{{"userId", kFriend},
                                                                            {"userName", "高雪"},
                                                                            {"type", "S"},
                                                                            {"friendRange", "TS"},
                                                                            {"linkInfoState", "3"}}}}));
        });

        list << Action{"person found: 添加好友 with a note", "sendFriendReq", false,
                       [](Screens &s) {
                           auto *detail = new FriendDetailViewController;
                           detail->setFriendInfoDic({{"userId", "p_new"}, {"userName", "韩冰"}, {"type", "S"},
                                                     {"dept", "计算机学院"}, {"friendRange", "TS"}});
                           s.push(detail);
                       },
                       [](Screens &s) {
                           auto *detail = s.as<FriendDetailViewController>();
                           typeAgain(detail->validationText(), QStringLiteral("我是林晓"));
                           click(detail->mainButton());
                       }};

        list << Action{"face to face: 添加好友 with the typed code", "validateFriendNumber", false,
                       [](Screens &s) { s.push(new FaceAddFriendViewController); },
                       [](Screens &s) {
                           auto *face = s.as<FaceAddFriendViewController>();
                           if (!face->writeCodeText()->isVisible())
                               click(face->writeCodeButton()); // the first tap only opens the field
                           typeAgain(face->writeCodeText(), QStringLiteral("482913"));
                           click(face->writeCodeButton());
                       }};

        // ---- chats ----

        const auto openAccountChat = [](Screens &s) {
            auto *chat = new MessageViewController;
            chat->setSessInfo({{"sessionType", "p2p"}, {"messtype", "3"}, {"record_DB_ID", kAccount},
                               {"recordID", kAccount}});
            s.push(chat);
        };
        list << Action{"chat: a notice's 签收", "signMass", false, openAccountChat,
                       [](Screens &s) {
                           auto *chat = s.as<MessageViewController>();
                           const int row = chat->messageModel()->rowOfMessage("sign_one");
                           QVERIFY(row >= 0);
                           tapRow(chat->messageTableview(), {0, row});
                       }};
        // Signed for, the card says so in every chat: a tap again has nothing to sign.
        list.last().withPrompt().notAgain();
        list << Action{"chat: a click entry of the account's menu", "sendEvent", false,
                       [openAccountChat](Screens &s) {
                           openAccountChat(s);
                           auto *chat = s.as<MessageViewController>();
                           QTRY_COMPARE(chat->menuPublic()->buttons().size(), 1);
                       },
                       [](Screens &s) { click(s.as<MessageViewController>()->menuPublic()->buttons().value(0)); }};
        list.last().scripted([](CampusServerDouble &server) {
            server.setReply("queryMenus",
                            Reply::success(QVariantMap{{"menu", QVariantMap{{"button", QVariantList{QVariantMap{
                                                                                {"name", "本周课表"},
                                                                                {"type", "click"},
                                                                                {"key", "TIMETABLE"}}}}}}}));
        });

        // ---- the me tab ----

        list << Action{"personal information: the e-mail editor's back", "updateUserInfo", false,
                       [](Screens &s) {
                           auto *info = s.push(new PersonalInforViewController);
                           s.pushedBy<EditMailViewController>([info] { tapRow(info->tabview(), {0, 4}); });
                       },
                       [](Screens &s) {
                           auto *mail = s.as<EditMailViewController>();
                           typeAgain(mail->usermail(), QStringLiteral("linxiao@xyu.edu.cn"));
                           click(backButton(mail));
                       }};
        // Saved, the address opened afresh is the one typed: leaving sends nothing. Opened
        // again while it is out, it shows the address asked already.
        list.last().notAgain().showingTheValueAsked();
        list << Action{"name editor: 完成", "updateUserInfo", false,
                       [](Screens &s) { s.push(new EditHeadImgViewController); },
                       [](Screens &s) {
                           auto *editor = s.as<EditHeadImgViewController>();
                           typeAgain(editor->username(), QStringLiteral("林小晓"));
                           click(editor->finishButton());
                       }};
        list << Action{"personal labels: 添加", "updateUserInfo", false,
                       [](Screens &s) { s.push(new AddPersonalLabelViewController); },
                       [](Screens &s) {
                           auto *labels = s.as<AddPersonalLabelViewController>();
                           typeAgain(labels->userlabel(), QStringLiteral("摄影爱好者"));
                           click(labels->btAddLabel());
                       }};

        const auto openMeTab = [](Screens &s) {
            // The tab is the main drawer's centre: the stack it stands on is made anew.
            auto *tab = new PersonalCenterView;
            s.stack.reset();
            s.stack = std::make_unique<ScreenFixture::Stack>(tab);
            s.screen = tab;
            QVERIFY(QTest::qWaitFor([tab] { return tab->isVisible(); }));
        };
        list << Action{"work state: a state, then back", "updateUserInfo", false,
                       [openMeTab](Screens &s) {
                           openMeTab(s);
                           auto *tab = s.as<PersonalCenterView>();
                           s.pushedBy<WorkStateViewController>([tab] { tapRow(tab->tabView(), {0, 0}); });
                       },
                       [](Screens &s) {
                           auto *states = s.as<WorkStateViewController>();
                           tapRow(states->tabview(), {0, 1});
                           click(backButton(states));
                       }};
        list << Action{"friend settings: 确定", "updateFriendConfig", false,
                       [](Screens &s) { s.push(new FriendSetViewController); },
                       [](Screens &s) {
                           auto *settings = s.as<FriendSetViewController>();
                           turn(settings->allowTeacherSwitchBtn(), true);
                           click(settings->submitButton());
                       }};
        list << Action{"feedback: 提交", "submitFeedBack", false,
                       [](Screens &s) { s.push(new FeedbackViewController); },
                       [](Screens &s) {
                           auto *feedback = s.as<FeedbackViewController>();
                           typeAgain(feedback->findChild<QPlainTextEdit *>(), QStringLiteral("希望增加课表"));
                           click(feedback->submitButton());
                       }};
        list << Action{"me tab: 注销, 确定", "loginOut", false, openMeTab,
                       [](Screens &s) {
                           tapRow(s.as<PersonalCenterView>()->tabView(), {2, 0});
                           confirm(AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag));
                       }};
        list.last().notAgain().holdingTheWindow();

        // ---- public accounts and apps ----

        const auto openAccount = [](const QString &appId) {
            return [appId](Screens &s) {
                auto *detail = new PublicInforDetailViewController;
                detail->setPublicaccount(PublicAccountDao::queryForId(appId));
                detail->setSessionId("p2p_" + appId);
                detail->setPublicType(QStringLiteral("教务通知"));
                s.push(detail);
            };
        };
        // Followed (or not) once settled, the screen opened afresh offers the opposite.
        list << Action{"account detail: 马上关注", "subscribe", false, openAccount(kUnfollowed),
                       [](Screens &s) { click(s.as<PublicInforDetailViewController>()->attentionButton()); }};
        list.last().notAgain();
        list << Action{"account detail: 取消关注", "unsubscribe", false, openAccount(kAccount),
                       [](Screens &s) { click(s.as<PublicInforDetailViewController>()->attentionButton()); }};
        list.last().notAgain();
        list << Action{"account detail: the receive switch", "setMsgReceiveFlag", false, openAccount(kAccount),
                       [](Screens &s) { turn(s.as<PublicInforDetailViewController>()->groupSwitchBtn(), false); }};
        list.last().aSwitch();

        const auto openUsersApps = [](Screens &s) {
            auto *apps = new PublicListController;
            apps->setKindType("2");
            apps->setTitle(QStringLiteral("我的应用"));
            apps->setAppType(PublicListController::subscriptionGrouping(
                PublicAccountDao::searcherNodePublicAccount(QString())));
            s.push(apps);
        };
        // The row button of the account of that name.
        const auto rowButton = [](const QString &name) {
            return [name](Screens &s) {
                TableView *table = s.as<PublicListController>()->appListTable();
                for (int section = 0; section < table->numberOfSections(); ++section)
                    for (int row = 0; row < table->numberOfRowsInSection(section); ++row)
                        if (auto *cell = qobject_cast<PublicAccountCell *>(
                                table->cellForRowAtIndexPath({section, row}));
                            cell && cell->publicAccount().appName() == name) {
                            click(cell->addOpneMyApp());
                            return;
                        }
                QFAIL(qPrintable("no row of " + name));
            };
        };
        list << Action{"my apps: 关注", "subscribe", false, openUsersApps, rowButton(QStringLiteral("新应用"))};
        list.last().notAgain();
        list << Action{"my apps: 加入首页", "updateSingleAppHomeStatus", false, openUsersApps,
                       rowButton(QStringLiteral("教务通知"))};

        list << Action{"home apps order: 完成", "setHomeApps", false,
                       [](Screens &s) {
                           auto *sort = new AppSortViewController;
                           sort->setAPPList({*PublicAccountDao::queryForId(kAccount)});
                           s.push(sort);
                       },
                       [](Screens &s) { click(s.as<AppSortViewController>()->finishButton()); }};

        list << Action{"home page: a work state from its list", "updateUserInfo", false,
                       [](Screens &s) { s.push(new HomePageController); },
                       [](Screens &s) {
                           auto *home = s.as<HomePageController>();
                           click(home->workStatusBtn());
                           QVERIFY(home->popover() && home->popover()->isShown());
                           tapRow(home->popover()->tableView(), {0, 1});
                       }};

        // ---- sign-in ----

        list << Action{"sign-in: 登录, reached from the tourist screen", "loginCheck", false,
                       [](Screens &s) {
                           auto *tourist = qobject_cast<TouristViewController *>(s.stack->top());
                           if (!tourist)
                               tourist = s.push(new TouristViewController);
                           s.pushedBy<LoginMainViewController>([tourist] { click(tourist->loginButton()); });
                       },
                       [](Screens &s) {
                           auto *login = s.as<LoginMainViewController>();
                           typeAgain(login->LoginId(), QStringLiteral("2021010001"));
                           typeAgain(login->LoginPassword(), QStringLiteral("xingyuan"));
                           click(login->btnLogin());
                       }};
        list.last().notAgain();
        return list;
    }();
    return all;
}
const Action &actionNamed(const QString &name)
{
    for (const Action &a : actions())
        if (name == QString::fromUtf8(a.name))
            return a;
    qFatal("no action %s", qPrintable(name));
}
} // namespace

class TestOneTapCommand : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    Screens s;
    int users = 0;

    // Opens the screen of the action and taps it once; true when the tap went out.
    bool openAndTap(const Action &action)
    {
        action.open(s);
        if (QTest::currentTestFailed())
            return false;
        action.tap(s);
        return !QTest::currentTestFailed();
    }

    // Leaves the screen: the sign-in screen back to the tourist screen below it, any
    // other back to the root of the main stack.
    void leave(const Action &action)
    {
        if (action.command == QLatin1String("loginCheck"))
            click(backButton(s.as<LoginMainViewController>()));
        else if (s.stack->nav()->viewControllers().size() > 1)
            s.stack->nav()->popToRootViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
        s.server = &server;
        // A chat asks for the sensitive words once per user: none.
        server.setReply("queryKewordsList", Reply::success(QVariantMap{{"list", QVariantList()}}));
        // Every directory refresh answers an empty delta.
        server.setReply(kRefresh, Reply::success(QVariantMap{
                                      {"txl", QVariantMap{{"version", "9"}, {"updates", QVariantList()}}}}));
    }

    void init()
    {
        ScreenFixture::freshStart(server, QStringLiteral("u_tap%1").arg(++users));
        storeUsersWorld();
        s.stack = std::make_unique<ScreenFixture::Stack>();
    }

    void cleanup()
    {
        server.releaseHeldReplies();
        ScreenFixture::settle(server);
        s.screen.clear();
        s.stack.reset();
        for (const char *command : {"queryGroupInfo", "queryStrangeGrpInfo", "queryUserInfo", "queryMenus"})
            server.clearReply(QLatin1String(command));
        for (const Action &action : actions())
            server.clearReply(action.command);
        TabRefresh::setNeeded(false);
    }

    void holdShowsItsPromptUntilItEnds_data() { everyAction(); }

    // While the command is out, anything that holds the screen shows: no overlay lies in
    // it hidden (which would hold the back action with nothing said), a prompt that would
    // hide itself after two seconds included. Once the road has settled nothing is left.
    void holdShowsItsPromptUntilItEnds()
    {
        QFETCH(int, action);
        const Action &a = actions().at(action);
        prepare(a);
        server.holdReplies(a.command);
        QVERIFY(openAndTap(a));
        QTRY_COMPARE(server.heldCount(), 1);
        QVERIFY(s.screen);
        QVERIFY2(holdsOnlyWhatShows(s.screen), a.name);
        if (a.prompted) {
            QVERIFY(showsUnderWay(s.screen));
            QTest::qWait(2500); // past the time a passing prompt hides itself
            QVERIFY2(showsUnderWay(s.screen), a.name);
        }

        server.releaseHeldReplies();
        if (a.refreshes)
            QTRY_COMPARE(server.count(kRefresh), 1);
        ScreenFixture::settle(server);
        if (s.screen)
            QTRY_VERIFY(!ViewTags::viewWithTag(s.screen, ProgressHUDCalls::kHUDTag));
    }

    void secondTapWhileOutSendsNothing_data()
    {
        everyAction([](const Action &a) { return a.askedAgainOnItsScreen && !a.holdsTheWindow; });
    }

    // The overlay comes off at the command's answer: the screen is live again while the
    // directory refresh after it is out, and a second tap there asks the same again. An
    // action without a refresh is tapped again while its command is out. The second tap
    // sends nothing and shows the change under way until it has settled.
    void secondTapWhileOutSendsNothing()
    {
        QFETCH(int, action);
        const Action &a = actions().at(action);
        prepare(a);
        server.holdReplies(a.refreshes ? kRefresh : a.command);
        QVERIFY(openAndTap(a));
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(server.count(a.command), 1);

        QVERIFY(s.screen);
        a.tap(s);
        ScreenFixture::settle(server);
        QCOMPARE(server.count(a.command), 1);
        if (s.screen)
            QVERIFY2(showsUnderWay(s.screen), a.name);

        server.releaseHeldReplies();
        ScreenFixture::settle(server);
        QCOMPARE(server.count(a.command), 1);
        if (s.screen)
            QTRY_VERIFY(!ViewTags::viewWithTag(s.screen, ProgressHUDCalls::kHUDTag));
    }

    void tapOnTheScreenOpenedAgainSendsNothing_data() { everyAction(); }

    // The same tap from the screen left and opened again, while the first road is still
    // out, sends nothing and shows the change under way until it has settled; once it
    // has, the tap asks again.
    void tapOnTheScreenOpenedAgainSendsNothing()
    {
        QFETCH(int, action);
        const Action &a = actions().at(action);
        prepare(a);
        server.holdReplies(a.refreshes && !a.reopenedWhileCommandOut ? kRefresh : a.command);
        QVERIFY(openAndTap(a));
        QTRY_COMPARE(server.heldCount(), 1);

        // A switch stands where the tap put it.
        const std::optional<bool> asked = !a.askedAgainOnItsScreen && switchOn(s.screen)
                                              ? std::optional<bool>(switchOn(s.screen)->isOn())
                                              : std::nullopt;

        leave(a);
        QVERIFY(openAndTap(a));
        ScreenFixture::settle(server);
        QCOMPARE(server.count(a.command), 1);
        // The window is held by a sign-out: no tap reaches the screen opened again.
        if (a.showsTheValueAsked) {
            QVERIFY(!s.screen);
        } else if (asked) {
            // Opened again, the switch stands as asked: nothing to touch, nothing under way.
            QVERIFY(s.screen);
            QCOMPARE(switchOn(s.screen)->isOn(), *asked);
            QVERIFY2(!ViewTags::viewWithTag(s.screen, ProgressHUDCalls::kHUDTag), a.name);
        } else if (!a.holdsTheWindow) {
            QVERIFY(s.screen);
            QVERIFY2(showsUnderWay(s.screen), a.name);
        }

        // Settled: the command answered, and the refresh after it too.
        server.releaseHeldReplies();
        if (a.refreshes)
            QTRY_COMPARE(server.count(kRefresh), 1);
        ScreenFixture::settle(server);
        if (s.screen)
            QTRY_VERIFY(!ViewTags::viewWithTag(s.screen, ProgressHUDCalls::kHUDTag));
        if (!a.sendsAgain)
            return;
        // Opened afresh (the screen opened again was told the outcome, and may have
        // closed or let go of what it asked): the tap asks again.
        leave(a);
        a.open(s);
        a.tap(s);
        QTRY_COMPARE(server.count(a.command), 2);
    }

    // ---- what a settled change shows --------------------------------------------------

    void settledChangeShowsOnTheScreenOpenedAgain_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("refused"); // the server refuses the change
        QTest::addColumn<QString>("before"); // what the screen opened again shows at first
        QTest::addColumn<QString>("after");  // and once the change has settled
        QTest::newRow("the inbox lets the accepted request go")
            << "verification inbox: a friend request's 通过" << false << "1 request" << "0 requests";
        // Opened while the receipt is out, the card shows it signed for, as asked; a
        // refused receipt leaves it to be signed for again.
        QTest::newRow("the chat shows the notice signed for") << "chat: a notice's 签收" << false << "已签收" << "已签收";
        QTest::newRow("the chat's notice, refused") << "chat: a notice's 签收" << true << "已签收" << "签收";
        // Opened while the labels' save is out, the picker ticks the labels asked.
        QTest::newRow("the personal label picker ticks the saved labels")
            << "personal labels: the label picker's 确定" << false << "ticks: 摄影" << "ticks: 摄影";
        QTest::newRow("the group label picker ticks the saved labels")
            << "group labels: the label picker's 确定" << false << "ticks: " << "ticks: 摄影";
        // A switch opened while its change is out stands as asked; refused, as stored.
        QTest::newRow("the group's mute switch") << "group information: the mute switch" << false << "on" << "on";
        QTest::newRow("the group's mute switch, refused") << "group information: the mute switch" << true << "on" << "off";
        QTest::newRow("the group detail's mute switch") << "group detail: the mute switch" << false << "on" << "on";
        QTest::newRow("the group detail's mute switch, refused")
            << "group detail: the mute switch" << true << "on" << "off";
        QTest::newRow("the account's receive switch") << "account detail: the receive switch" << false << "off" << "off";
        QTest::newRow("the account's receive switch, refused")
            << "account detail: the receive switch" << true << "off" << "on";
    }

    // The change is made from one screen, which is left while it is out; the screen
    // opened again, untouched, shows the change asked while it is out and what is stored
    // once it has settled, without being left or tapped, and says nothing of the other
    // screen's outcome.
    void settledChangeShowsOnTheScreenOpenedAgain()
    {
        QFETCH(QString, action);
        QFETCH(bool, refused);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const Action &a = actionNamed(action);
        prepare(a);
        if (refused)
            server.setReply(a.command, Reply::failure(2, QStringLiteral("设置失败")));
        server.holdReplies(a.command);
        QVERIFY(openAndTap(a));
        QTRY_COMPARE(server.heldCount(), 1);
        leave(a);
        a.open(s);
        QVERIFY(s.screen);
        QCOMPARE(shownOn(s.screen), before);

        server.releaseHeldReplies();
        QTRY_COMPARE(shownOn(s.screen), after);
        ScreenFixture::settle(server);
        QCOMPARE(server.count(a.command), 1);
        // It stays open, the top of the stack, and no notice of the other screen's reaches it.
        QVERIFY(s.screen);
        QCOMPARE(static_cast<QWidget *>(s.stack->top()), s.screen.data());
        QVERIFY2(ScreenFixture::notices(s.screen).isEmpty(), qPrintable(ScreenFixture::notices(s.screen).join("/")));
    }

    // A work state chosen twice from the me tab shows on the home page as soon as each
    // settles, with no visit of the tab between.
    void workStateFromTheMeTabShowsOnTheHomePage()
    {
        server.setReply("updateUserInfo", Reply::success(QVariantMap{{"result", "1"}}));
        auto *home = new HomePageController;
        s.stack.reset();
        s.stack = std::make_unique<ScreenFixture::Stack>(home);
        QTRY_VERIFY(home->workStatusBtn());
        QCOMPARE(home->workStatusBtn()->text(), QStringLiteral("在岗"));
        for (const int row : {1, 0, 1}) {
            auto *states = s.push(new WorkStateViewController);
            tapRow(states->tabview(), {0, row});
            click(backButton(states));
            const QString chosen = row == 1 ? QStringLiteral("出差") : QStringLiteral("在岗");
            QTRY_COMPARE(ScreenFixture::global("LOGIN_USER_WORKSTATUS"), chosen);
            QCOMPARE(home->workStatusBtn()->text(), chosen);
            QTRY_COMPARE(s.stack->top(), s.stack->drawer());
        }
    }

    void switchShowsTheLastAsked_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<bool>>("turns");    // the positions the switch is put in
        QTest::addColumn<QList<bool>>("accepted"); // what the server does with each command sent
        QTest::addColumn<bool>("shown");           // the switch at the end
        QTest::addColumn<QString>("told");         // the one notice
        const QString mute = QStringLiteral("group information: the mute switch");
        const QString receive = QStringLiteral("account detail: the receive switch");
        // On, off, on: the off is never sent (a newer change came before its turn).
        QTest::newRow("mute on, off, on; the first refused")
            << mute << QList<bool>{true, false, true} << QList<bool>{false, true} << true << "设置成功！";
        QTest::newRow("mute on, off; both taken")
            << mute << QList<bool>{true, false} << QList<bool>{true, true} << false << "设置成功！";
        QTest::newRow("mute on, off; the second refused")
            << mute << QList<bool>{true, false} << QList<bool>{true, false} << true << "设置失败！";
        QTest::newRow("receive off, on; both taken")
            << receive << QList<bool>{false, true} << QList<bool>{true, true} << true << "设置接收成功";
        QTest::newRow("receive off, on; the first refused")
            << receive << QList<bool>{false, true} << QList<bool>{false, true} << true << "设置接收成功";
        QTest::newRow("receive off, on; the second refused")
            << receive << QList<bool>{false, true} << QList<bool>{true, false} << false << "设置接收失败：设置失败";
    }

    // A switch turned while its change is out shows the last position asked until that
    // change is answered, then the stored state; of all the answers only the newest
    // change's outcome is told.
    void switchShowsTheLastAsked()
    {
        QFETCH(QString, action);
        QFETCH(QList<bool>, turns);
        QFETCH(QList<bool>, accepted);
        QFETCH(bool, shown);
        QFETCH(QString, told);
        const Action &a = actionNamed(action);
        prepare(a);
        for (const bool yes : accepted)
            server.queueReply(a.command, yes ? Reply::success(QVariantMap{{"result", "1"}})
                                             : Reply::failure(2, QStringLiteral("设置失败")));
        server.holdReplies(a.command);
        a.open(s);
        Switch *toggle = switchOn(s.screen);
        QVERIFY(toggle);
        for (const bool on : turns) {
            turn(toggle, on);
            QCOMPARE(toggle->isOn(), on);
        }
        QTRY_COMPARE(server.heldCount(), 1);
        while (server.count(a.command) < accepted.size() || server.heldCount() > 0) {
            QVERIFY(server.releaseFirstHeldReply());
            ScreenFixture::settle(server);
            if (server.heldCount() > 0 || server.count(a.command) < accepted.size()) {
                // A newer change waits: the switch stays where it was put, and nothing is said.
                QCOMPARE(toggle->isOn(), turns.last());
                QVERIFY(ScreenFixture::notices(s.screen).isEmpty());
            }
            QTRY_VERIFY(server.heldCount() > 0 || server.count(a.command) == accepted.size());
        }
        ScreenFixture::settle(server);
        QCOMPARE(server.count(a.command), accepted.size());
        QCOMPARE(toggle->isOn(), shown);
        QCOMPARE(storedSwitch(action), shown);
        QTRY_COMPARE(ScreenFixture::notices(s.screen), QStringList{told});
    }

    // Members ticked in another order ask for the same group: founded while the first
    // is out, the second sends nothing, shows it under way and hears its outcome.
    void membersInAnotherOrderAreTheSameGroup()
    {
        server.setReply("createGrp", Reply::success(QVariantMap{{"result", "1"}}));
        server.holdReplies("createGrp");
        const auto founding = [this](const QStringList &order) {
            auto selection = MemberSelection::make();
            for (const QString &id : order)
                selection->insert(picked(id, id == "p_zhang" ? QStringLiteral("张三") : QStringLiteral("李四")));
            auto *picker = new selectMemberViewController;
            picker->setSelectedContact(selection);
            picker->setCreateType(PickerCompletion::kCreateChat);
            s.push(picker);
            click(picker->doneButton());
            return picker;
        };
        founding({"p_zhang", "p_li"});
        QTRY_COMPARE(server.heldCount(), 1);
        s.stack->nav()->popToRootViewControllerAnimated(false);
        QPointer<selectMemberViewController> again = founding({"p_li", "p_zhang"});
        ScreenFixture::settle(server);
        QCOMPARE(server.count("createGrp"), 1);
        QVERIFY(showsUnderWay(again));

        server.releaseHeldReplies();
        QTRY_COMPARE(server.count(kRefresh), 1);
        ScreenFixture::settle(server);
        QCOMPARE(server.count("createGrp"), 1);
        QVERIFY(ScreenFixture::alertWith(QStringLiteral("创建成功！")));
        // What went is the first order ticked: the server names the group after it.
        QCOMPARE(server.requests("createGrp").first().data.value("userIds").toString(),
                 QStringLiteral("p_li,p_zhang,%1,").arg(me()));
    }

private:
    // A row of the test's table for every action (that `kept` keeps).
    static void everyAction(const std::function<bool(const Action &)> &kept = {})
    {
        QTest::addColumn<int>("action");
        for (int i = 0; i < actions().size(); ++i)
            if (!kept || kept(actions().at(i)))
                QTest::newRow(actions().at(i).name) << i;
    }

    void prepare(const Action &a)
    {
        if (a.command == QLatin1String("loginCheck")) {
            // Signed out: the tourist screen is where a sign-in starts. The server
            // refuses it, so that its answer begins nothing.
            DataEngine::getInstance()->setUserId(QString());
            server.setReply(a.command, Reply::failure(1, QStringLiteral("密码错误")));
        } else {
            QVariantMap answer{{"result", "1"}};
            if (a.command == QLatin1String("applyToJoinGrp"))
                answer.insert("txl", QVariantMap{{"version", "9"}, {"updates", QVariantList()}});
            server.setReply(a.command, Reply::success(answer));
        }
        if (a.script)
            a.script(server);
    }
};

WEB_TEST_MAIN(TestOneTapCommand)
#include "tst_onetapcommand.moc"
