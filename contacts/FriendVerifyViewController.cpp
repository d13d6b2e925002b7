/*
 * Shows the stored requests of one inbox session and carries out the user's answer to them.
 * viewDidLoad reads the rows by the session's ID, so the session must be set before it runs. A
 * row's button, or the detail screen pushed by a tap, comes back through onOperateButtonClick,
 * which either sends the accept command or drops the request locally. Once a request is settled,
 * both ways end in reloadInbox, which rereads session and list from the store, so the table
 * follows the store and not the click.
 */
#include "contacts/FriendVerifyViewController.h"

#include "contacts/FriendDetailViewController.h"
#include "contacts/FriendVerifyCell.h"
#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/roads/FriendRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ContactDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"
#include "data/TabRefresh.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PictureButton.h"
#include "platform/UiLog.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLabel>
#include <QPointer>

namespace {
const QString kFriendSession = SessionIds::friendRequests();
const QString kInviteSession = SessionIds::invitations();
const QString kApplySession = SessionIds::applications();

QString textAt(const QVariantMap &map, const char *key)
{
    return DateBaseHelper::textOf(map.value(QLatin1String(key))).value_or(QString());
}

QString sessionOf(const Message &message)
{
    return message.mesSession_sess_id().value_or(QString());
}

// The words of accepting a request of each inbox.
struct Accepting
{
    QString action;      // the words of the outcome texts
    QString failureText; // the alert after a refusal
};

Accepting acceptingOf(const QString &sessionId)
{
    if (sessionId == kFriendSession)
        return {QStringLiteral("添加好友"), QStringLiteral("添加好友失败！！")};
    if (sessionId == kInviteSession)
        return {QStringLiteral("同意邀请入群"), QStringLiteral("同意邀请入群失败！！")};
    // Whatever is neither a friend request nor an invitation gets the words for an application.
    return {QStringLiteral("批准入群"), QStringLiteral("批准入群失败！！")};
}
} // namespace

FriendVerifyViewController::FriendVerifyViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void FriendVerifyViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("FriendVerifyViewController { background: white; }"));
    // The ID picks the title here and the rows below; with an ID other than these three no title
    // bar is added.
    const QString sessionId = m_session.sess_id().value_or(QString());
    if (sessionId == kFriendSession)
        addTitleBarWithBackBtn(QStringLiteral("好友验证"), true);
    else if (sessionId == kInviteSession)
        addTitleBarWithBackBtn(QStringLiteral("入群邀请"), true);
    else if (sessionId == kApplySession)
        addTitleBarWithBackBtn(QStringLiteral("入群申请"), true);

    const QSizeF screen = DeviceMetrics::screenSize();
    m_table = new TableView(this);
    // The list starts 64 below the top and is shortened by the same 64: on a screen 640 high it
    // gets 576 and ends at the bottom edge.
    m_table->setGeometry(0, 64, int(screen.width()), int(screen.height()) - 64);
    m_table->setRowHeight(64);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setExtraCellLineHidden(m_table);
    m_table->show();
    // Read before reloadData, because the row count and the cells come from this list.
    m_msgList = MessageDao::queryMessageBySessionId(sessionId);
    // A request dealt with from another screen of this inbox (one left while its answer
    // was out) leaves this one too.
    connect(&SettledChanges::instance(), &SettledChanges::inboxChanged, this, [this](const QString &changed) {
        // The signal carries the ID of the session that changed; a change in another inbox leaves
        // this table alone.
        if (changed == m_session.sess_id().value_or(QString()))
            reloadInbox();
    });
    qCDebug(lcUi).noquote() << QStringLiteral("session.sess_id..........%1").arg(sessionId);
    qCDebug(lcUi).noquote() << QStringLiteral("verification inbox messages 个数.......%1").arg(m_msgList.size());
    m_table->reloadData();
}

void FriendVerifyViewController::btnBack()
{
    // Set on leaving whether or not a request was handled, and before the base class deals with
    // going back.
    TabRefresh::setNeeded(true);
    BaseViewController::btnBack();
}

int FriendVerifyViewController::numberOfRowsInSection(TableView *, int)
{
    return m_msgList.size();
}

qreal FriendVerifyViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return 64;
}

TableViewCell *FriendVerifyViewController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    // A new cell is made for each row instead of reusing one, so no text, picture or button state
    // of another row can linger. An index outside the list gets this bare cell, whose button has
    // no listener.
    auto *cell = new FriendVerifyCell;
    if (indexPath.row < 0 || indexPath.row >= m_msgList.size())
        return cell;
    const Message &message = m_msgList.at(indexPath.row);
    cell->setOnPsBtnListener(this);
    cell->headImage()->setCornerRadius(8);
    cell->chooseBtn()->setBackgroundImageNamed(QStringLiteral("blue_btn_normal"), 20, 20);

    // A missing or broken "detail" shows empty names.
    const QVariantMap detail = FriendRoads::requestDetail(message).value_or(QVariantMap());
    ImageLoader::sharedManager().setImageWithURL(cell->headImage(), FileAddress::absoluteUrl(textAt(detail, "headImg")),
                                                 QStringLiteral("empty_photo"));
    const QString sessionId = sessionOf(message);
    // The four values are filled in together, so a "%1" inside a department name stays plain text.
    // Missing values leave their slashes: with no class the line reads like "Physics/Optics//M".
    const QString detailLine = QStringLiteral("%1/%2/%3/%4")
                                   .arg(textAt(detail, "dept"), textAt(detail, "profName"),
                                        textAt(detail, "className"), textAt(detail, "sex"));
    if (sessionId == kFriendSession) {
        // An absent or unknown type counts as a student here, but as staff in the applications
        // below, which test for "S".
        const QString kind = textAt(detail, "type") == QLatin1String("T") ? QStringLiteral("教职工") : QStringLiteral("学生");
        cell->nameLabel()->setText(QStringLiteral("%1(%2)").arg(textAt(detail, "userName"), kind));
        cell->detailLabel()->setText(detailLine);
        // The directory is asked with both IDs in one key, the user's first: user 1001 with a
        // request from 2002 looks for "1001_2002_Friend".
        const QString key
            = QStringLiteral("%1_%2_Friend").arg(DataEngine::getInstance()->userId(), textAt(detail, "userId"));
        const bool isFriend = ContactDao::isMyFriend(key);
        cell->chooseBtn()->setText(isFriend ? QStringLiteral("已通过") : QStringLiteral("通过"));
        // Someone who is already a friend in the local directory cannot be accepted again from
        // this row.
        cell->chooseBtn()->setEnabled(!isFriend);
    } else if (sessionId == kInviteSession) {
        cell->nameLabel()->setText(textAt(detail, "groupName"));
        cell->detailLabel()->setText(message.text().value_or(QString()));
    } else if (sessionId == kApplySession) {
        const QString kind = textAt(detail, "type") == QLatin1String("S") ? QStringLiteral("学生") : QStringLiteral("教职工");
        cell->nameLabel()->setText(QStringLiteral("%1(%2)").arg(textAt(detail, "userName"), kind));
        cell->detailLabel()->setText(detailLine);
    }
    // The cell keeps its own copy of the message and no row number, so a click does not depend on
    // the order of the list.
    cell->setMessage(message);
    return cell;
}

void FriendVerifyViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Done before the range check, so the row does not stay highlighted when nothing opens.
    table->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= m_msgList.size())
        return;
    const Message message = m_msgList.at(indexPath.row);
    const QString sessionId = sessionOf(message);
    const QVariantMap detail = FriendRoads::requestDetail(message).value_or(QVariantMap());
    ViewController *screen = nullptr;
    if (sessionId == kFriendSession || sessionId == kApplySession) {
        // A message without text still sets an empty note, because a note that is set is what puts
        // this screen in decision mode. Listener, message and type are set before the push.
        auto *person = new FriendDetailViewController;
        person->setFriendInfoDic(detail);
        // The row's own note: each request carries its own.
        person->setValidationStr(message.text().value_or(QString()));
        person->setOnOperateListener(this);
        person->setMessage(message);
        person->setFriendtype(sessionId == kFriendSession ? QStringLiteral("2") : QStringLiteral("3"));
        screen = person;
    } else if (sessionId == kInviteSession) {
        screen = Routes::invitation(detail, message, this);
    }
    Routes::push(screen);
}

// Reached from a row's button, which passes true, and from the detail screen with the user's
// choice.
void FriendVerifyViewController::onOperateButtonClick(const Message &message, bool acceptOrNot)
{
    if (acceptOrNot)
        accept(message);
    else
        dealAfterOperateRequest(message, false);
}

void FriendVerifyViewController::accept(const Message &message)
{
    // Without a road there is nothing to send, and the request stays in the inbox.
    std::optional<CommandRoad> road = FriendRoads::accept(message);
    if (!road)
        return;
    // Taken now because the road is moved into the ScreenRequest below and must not be read after
    // that; the reply handlers still need the name.
    const QString command = road->command();
    const Accepting how = acceptingOf(sessionOf(message));
    // The server deals with the request, and the inbox lets it go, screen or not. The
    // row is held until the directory shows what it did.
    ScreenRequest(this, std::move(*road))
        .busy(this)
        .busyThroughRefresh()
        .done([this, how](const QVariant &) {
            // Pressing this alert's button leaves the inbox, see alertView; the notices used in
            // some failures below do not.
            showResultAlert(how.action + QStringLiteral("成功！！"));
            reloadInbox();
        })
        .fail([this, how, command](const ScreenRequest::Reply &reply) {
            // The order of the tests sorts a failure into done by the server, unknown, not sent,
            // and refused. The first and the last go on to reloadInbox; the two in between return
            // early, so the list stays as it is.
            if (reply.accepted()) {
                // The server made the change; only the local copy lags.
                showAlertHUD(CommandRoad::outcomeText(how.action, reply));
            } else if (reply.unknown()) {
                // The server may have dealt with it: the request stays, and the directory
                // shows what it did once it answers again.
                showAlertHUD(CommandRoad::unknownText());
                return;
            } else if (reply.kind == ScreenRequest::Reply::Unreached) {
                // Nothing reached the server: the request stays for another try.
                showAlertHUD(reply.desc.value_or(QStringLiteral("连接失败")));
                return;
            } else {
                // For this one command the server's answer that the group does not exist is told
                // as the group having been disbanded. Other refusals get the failure text of their
                // inbox.
                const QString text = command == QLatin1String("acceptJoinGrpRequest")
                                             && reply.desc.value_or(QString()) == QStringLiteral("群组不存在！")
                                         ? QStringLiteral("该群组已被解散")
                                         : CommandRoad::failureText(how.failureText, reply);
                showResultAlert(text);
            }
            reloadInbox();
        })
        .replied([command](const ScreenRequest::Reply &reply) {
            if (command != QLatin1String("addFriend"))
                qCDebug(lcUi).noquote() << QStringLiteral("调用结果：%1").arg(reply.desc.value_or(QString()));
        })
        .send();
}

void FriendVerifyViewController::showResultAlert(const QString &text)
{
    // The callback holds a QPointer, so a press that comes after the screen has been destroyed
    // does nothing.
    QPointer<FriendVerifyViewController> self(this);
    auto *alert = new AlertView(QStringLiteral("提示"), text, QStringLiteral("确定"), {},
                                [self](ChoiceDialog *d, int i) {
                                    if (self)
                                        self->alertView(d, i);
                                });
    alert->show(this);
}

void FriendVerifyViewController::alertView(ChoiceDialog *, int buttonIndex)
{
    // Index 0 is the alert's button; another index leaves the screen open.
    if (buttonIndex != 0)
        return;
    TabRefresh::setNeeded(true);
    NavigationController *nav = MainDrawer::navigationController();
    // The reply may come while a request is open in detail or after the user went back. Popping
    // then would remove some other screen, so the inbox pops only when it is on top.
    if (nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(true);
}

void FriendVerifyViewController::dealAfterOperateRequest(const Message &message, bool)
{
    qCDebug(lcUi).noquote() << QStringLiteral("sessionid:%1").arg(sessionOf(message));
    // Has to come before the reload, which shows what the store still holds.
    FriendRoads::dropRequest(message);
    reloadInbox();
}

void FriendVerifyViewController::reloadInbox()
{
    // The session is refreshed before the list. When it is gone from the store, m_session keeps
    // its ID, so the query in reloadList and the check in the inboxChanged handler still work with
    // it.
    if (std::optional<MessageSession> stored = MessageSessionDao::queryMsgSessionById(m_session.sess_id().value_or(QString())))
        m_session = *stored;
    else
        m_session.setBadgeNumber(0); // none left: the session has gone
    reloadList();
}

void FriendVerifyViewController::reloadList()
{
    m_msgList = MessageDao::queryMessageBySessionId(m_session.sess_id().value_or(QString()));
    // The table does not exist before viewDidLoad; until then just the list is renewed.
    if (m_table)
        m_table->reloadData();
}
