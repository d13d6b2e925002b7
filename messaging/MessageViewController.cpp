/*
 * Runs one chat screen by joining its helpers: rows, composer, taps and the on-show state are made
 * in the constructor and report through signals, which the screen answers with reloads, notices
 * and titles. A target or a whole session has to be given before viewDidLoad, which resolves it to
 * m_sessionId and m_session and builds the table, input bar, menu and pull header around them.
 * After that, broadcasts and settled changes make the screen read the store again instead of
 * patching what it shows, and holdSession keeps the helpers on the same session as the screen.
 */
#include "messaging/MessageViewController.h"

#include "base/BroadcastNames.h"
#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "base/JsonText.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/roads/ChatRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ChatSessions.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/store/SessionIds.h"
#include "data/TabRefresh.h"
#include "messaging/ChatComposer.h"
#include "messaging/ChatInputBar.h"
#include "messaging/ChatOnShow.h"
#include "messaging/ChatRows.h"
#include "messaging/ChatTaps.h"
#include "messaging/MessageListModel.h"
#include "messaging/StrangerLookup.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/UiLog.h"
#include "widgets/chat/MessageRowHeight.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QUrl>

namespace {
using JsonText::textOf;
using BroadcastNames::kContactChange;

int viewHeight()
{
    return int(DeviceMetrics::screenSize().height());
}

int viewWidth()
{
    return int(DeviceMetrics::screenSize().width());
}

void assertMainThread(const QObject *screen)
{
    // Compares against the thread the screen lives in, which for a widget is the main thread.
    Q_ASSERT_X(QThread::currentThread() == screen->thread(), "MessageViewController",
               "a broadcast reached the chat off the main thread");
    // Where assertions are compiled out, the parameter would have no use left and the compiler
    // would warn about it.
    Q_UNUSED(screen)
}
} // namespace

// The helpers are children of the screen, so Qt deletes them with it. No session is known yet at
// this point, so the blocks connected here read m_sessionId and m_session when they run, not when
// they are connected.
MessageViewController::MessageViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_rows(new ChatRows(this))
    , m_composer(new ChatComposer(this))
    , m_taps(new ChatTaps(this))
    , m_onShow(new ChatOnShow(this))
{
    connect(m_rows, &ChatRows::reloaded, this, &MessageViewController::messagesReloaded);
    // Whether the session is a public one is asked at the tap, because m_sessionId is still empty
    // while this connection is made.
    connect(m_rows, &ChatRows::tapped, this, [this](const Message &message) { m_taps->tap(message, isPublicSession()); });
    connect(m_rows, &ChatRows::longPressed, this, [this](const IndexPath &index) { didLongClickRowAtIndexPath(index); });
    connect(m_composer, &ChatComposer::notice, this, [this](const QString &text) { showAlertHUD(text); });
    connect(m_composer, &ChatComposer::refused, this, [this](const QString &notice) {
        closeKeyboard();
        showAlertHUD(notice);
    });
    connect(m_composer, &ChatComposer::placeholderStored, this, [this]() { refreshList(); });
    connect(m_composer, &ChatComposer::rowReplaced, m_rows, &ChatRows::reloadSoon);
    // A receipt answered may have changed the row tapped; a notice signed for shows so in
    // every chat of its account, one opened again while the receipt was out too.
    connect(m_taps, &ChatTaps::signedFor, m_rows, [this]() { m_rows->reload(false); });
    connect(&SettledChanges::instance(), &SettledChanges::messageChanged, this,
            [this](const QString &sessionId, const QString &) {
                // SettledChanges is shared by the whole application, so changes of other chats
                // arrive here too and are passed over.
                if (sessionId == m_sessionId)
                    m_rows->reload(false);
            });
    // A change of the group settled, or the finding of one whose answer was lost ended
    // (a rename made, not made, or overtaken by another's): the title is the chat's as
    // stored, as every screen of the group shows it.
    connect(&SettledChanges::instance(), &SettledChanges::groupChanged, this, [this](const QString &groupId) {
        // Until viewDidLoad has resolved the session there is no title to correct, hence the test
        // for an empty id.
        if (!m_sessionId.isEmpty() && SessionIds::ofGroup(groupId) == m_sessionId)
            retitleFromStore();
    });
    // Registered as a main-thread object: posts from the push thread arrive queued, and
    // none arrives once the screen is gone.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, DataEngine::getInstance()->msgBroadcastName(),
                       [this](const Notification &n) { chatRecvMessage(n); });
    center.addObserver(this, kContactChange, [this](const Notification &n) { contactMessage(n); });
}

MessageViewController::~MessageViewController()
{
    // The observer blocks capture this, so they are taken out before the screen is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MessageViewController::setTarget(const ChatTarget &target)
{
    // A whole session object wins over any target: once setSession was called, setSessInfo and
    // setSessionId have no effect.
    if (!m_givenSession)
        m_target = target;
}

void MessageViewController::setSession(const MessageSession &session)
{
    // The target goes first, since setTarget ignores its argument as soon as m_givenSession is
    // set.
    setTarget(ChatTarget::session(session.sess_id().value_or(QString())));
    m_givenSession = session;
}

void MessageViewController::setSessInfo(const QVariantMap &sessInfo)
{
    setTarget(targetOf(sessInfo));
}

void MessageViewController::setSessionId(const QString &sessionId)
{
    setTarget(ChatTarget::session(sessionId));
}

// Sorts the map into a kind of target. With "messtype" "0", "1" or "2" it is a directory row: "1"
// with "sessionType" "p2g" gives a Group, "1" with "p2p" gives a Person. Any other "messtype",
// such as "3" or a missing one, gives an Account, whatever "sessionType" says.
ChatTarget MessageViewController::targetOf(const QVariantMap &sessInfo)
{
    const QString messtype = textOf(sessInfo, "messtype");
    const bool directoryRow =
        messtype == QLatin1String("0") || messtype == QLatin1String("1") || messtype == QLatin1String("2");
    ChatTarget::Kind kind = ChatTarget::Kind::Account;
    if (directoryRow)
        kind = textOf(sessInfo, "sessionType") == QLatin1String("p2g") ? ChatTarget::Kind::Group : ChatTarget::Kind::Person;
    return ChatTarget(kind, textOf(sessInfo, "record_DB_ID"), textOf(sessInfo, "recordID"));
}

QList<Message> MessageViewController::msgList() const
{
    // The messages live in the model of ChatRows; the screen keeps no list of its own that could
    // fall behind.
    return m_rows->model()->messages();
}

MessageListModel *MessageViewController::messageModel() const
{
    return m_rows->model();
}

bool MessageViewController::isPublicSession() const
{
    return MessageRowHeight::isPublicSession(m_sessionId);
}

// Reads the row as it is in the store now, which may be newer than the copy in m_session. Empty
// when no row has this id.
std::optional<MessageSession> MessageViewController::storedSession() const
{
    return MessageSessionDao::queryMsgSessionById(m_sessionId);
}

// The screen, the rows and the composer each hold the session, so a new one has to go through here
// to reach all three. The title label is not touched; callers that change the title set it
// themselves. A missing type or peer id reaches the composer as an empty text.
void MessageViewController::holdSession(const MessageSession &session)
{
    m_session = session;
    m_rows->setSession(session);
    m_composer->setPeer(ChatRoads::Recipient{session.sessionType().value_or(QString()),
                                              session.oppositeId().value_or(QString())});
}

// ---- opening -------------------------------------------------------------------------

void MessageViewController::loadSession()
{
    // A session handed over whole is taken as it is, without a look at the store. The record ids
    // stay empty on this path, and the peer's id stands in for them later.
    if (m_givenSession) {
        m_session = m_givenSession;
        m_sessionId = m_session->sess_id().value_or(QString());
        return;
    }
    // With neither a session nor a target, m_session stays empty and viewDidLoad stops early.
    if (!m_target)
        return;
    // A target of the Session kind names no directory row, so the two record ids are kept only for
    // the other kinds.
    if (m_target->kind() != ChatTarget::Kind::Session) {
        m_dbrecordDBPKID = m_target->rowKey();
        m_dbrecordID = m_target->id();
    }
    m_sessionId = m_target->sessionId();
    m_session = ChatSessions::open(*m_target);
}

void MessageViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // Comes before any widget is made: the title, the table, the input bar and the menu all depend
    // on which session this is.
    loadSession();
    // After this return the table, the input bar, the menu and the pull header are never created,
    // which is why the methods that can still be called, such as btnBack, handleSwipeFrom and
    // finishHistory, test before they use them.
    if (!m_session)
        return; // nothing to show: the bare view
    holdSession(*m_session);
    m_taps->setPublicId(m_session->oppositeId());

    addTitleBarWithBackBtn(m_session->title().value_or(QString()), true);

    const int W = viewWidth();
    const int H = viewHeight();
    const int statusBar = DeviceMetrics::statusBarHeight();
    // The room between the title bar (44 below the status bar) and the 50 kept for the input bar.
    // A screen 667 high with a status bar of 20 leaves 667 - 50 - 44 - 20 = 553.
    m_tableHeight = H - 50 - 44 - statusBar;

    // The table is built for a given session and for public or private rows, so m_sessionId has to
    // be set by now.
    m_table = m_rows->makeTable(this, m_sessionId, isPublicSession());
    placeList(m_tableHeight);
    m_table->show();
    connect(m_table, &ScrollView::didScroll, this, [this]() {
        // The pull header is made further down, so a scroll before that finds none.
        if (m_refreshHeaderView)
            m_refreshHeaderView->refreshScrollViewDidScroll(m_table);
    });
    connect(m_table, &ScrollView::didEndDragging, this, [this]() {
        if (m_refreshHeaderView)
            m_refreshHeaderView->refreshScrollViewDidEndDragging(m_table);
    });

    // The info button and its icon, on the title bar.
    m_rightInfoBtn = new QPushButton(titlebar());
    m_rightInfoBtn->setObjectName(QStringLiteral("rightInfoBtn"));
    m_rightInfoBtn->setGeometry(W - 50, statusBar + 3, 44, 38);
    m_rightInfoBtn->setFlat(true);
    m_rightInfoBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Connected to pressed, not clicked, so the page opens as the finger goes down and not when it
    // lifts.
    connect(m_rightInfoBtn, &QPushButton::pressed, this, [this]() { messageShowRightView(); });
    m_rightInfoBtn->show();
    m_rightInfoIcon = new ImageView(titlebar());
    m_rightInfoIcon->setGeometry(W - 50, statusBar + 6, 25, 24);
    m_rightInfoIcon->setImage(ImageNamed::image(QStringLiteral("contacts_info_icon")));
    // The icon is a sibling lying over the button; without this attribute it would take the
    // presses meant for the button.
    m_rightInfoIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rightInfoIcon->show();

    // Has to come before the branches below, which hide the input bar or lay the menu over it.
    createChatView();

    const QString oppositeId = m_session->oppositeId().value_or(QString());
    if (isPublicSession()) {
        // A session object carries no record id: the account is then found by the
        // session's own account id, so a chat-disabled account never gets a bar.
        const QString appId = m_dbrecordDBPKID.isEmpty() ? oppositeId : m_dbrecordDBPKID;
        // An account that is not in the store counts as one that allows chat: it keeps the input
        // bar and gets the menu.
        const std::optional<PublicAccount> account = PublicAccountDao::queryForId(appId);
        if (account && account->disableChat() == QStringLiteral("1")) {
            m_inputBar->hide();
            // The hidden bar gives its 50 back to the table, 603 instead of 553 on the 667 screen
            // above. The member is changed too and not just the table, because later layouts start
            // from m_tableHeight.
            m_tableHeight = H - 44 - statusBar;
            placeList(m_tableHeight);
        } else {
            // The menu covers the input bar from x = 50 to 5 short of the right edge and leaves
            // the first 50 uncovered. It is raised after being shown so that it lies on top of the
            // bar.
            m_menuPublic = new PublicBottmMenuView(QRect(50, H - 45, W - 55, 40), this);
            // Set before the menu's data is asked for, so an item clicked finds the screen to
            // report to.
            m_menuPublic->setDelegate(this);
            m_menuPublic->show();
            m_menuPublic->raise();
            m_menuPublic->getBottomMenuData(oppositeId);
        }
    } else if (m_sessionId == SessionIds::system()) {
        // The system session has no peer to look up or to write to, so the info button and the
        // input bar go and the table takes the whole height.
        m_rightInfoBtn->hide();
        m_rightInfoIcon->hide();
        m_inputBar->hide();
        m_tableHeight = H - 44 - statusBar;
        placeList(m_tableHeight);
    }

    if (m_session->getValue(QStringLiteral("stranger")).toString() == QLatin1String("1")) {
        // Stays hidden until the lookup brings the peer's data; lookUpStranger then shows it
        // again.
        m_rightInfoBtn->hide();
        if (isPublicSession())
            queryStrangerPublic(oppositeId);
        else
            queryStrangerFriend(oppositeId);
    }

    // Read only now, because the branches above may have made the table taller. The header gets
    // the table's own height and sits at minus that height, so it lies just above the first row
    // and comes into sight when the list is pulled down.
    const int listHeight = m_table->height();
    m_refreshHeaderView = new PullRefreshHeaderView(QRect(0, -listHeight, W, listHeight), m_table);
    m_refreshHeaderView->setDelegate(this);

    DataEngine::getInstance()->loadKeyWordList();

    m_refreshHeaderView->refreshLastUpdatedDate();
    // From its first appearance the chat is on show: its count is cleared then.
    m_onShow->setSessionId(m_sessionId);
    // The list has to be read before the search for stale rows below, since that search goes
    // through the model this call fills. A second reading follows only when at least one row was
    // changed.
    refreshList();
    // Own messages left waiting, or not known, by an earlier run or sign-in hear nothing
    // more: they are looked for in the chat's history.
    if (ChatRoads::settleStaleRows(messageModel()->messagesWithExtraText("wait")
                                   + messageModel()->messagesWithExtraText("unknown"))
        > 0)
        refreshList();
}

void MessageViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Pairs with viewWillDisappear: the chat counts as on show only between the two calls.
    m_onShow->setAppeared(true);
}

void MessageViewController::viewWillDisappear(bool animated)
{
    // The on-show state ends before the base class handles the disappearing, in the reverse order
    // of viewDidAppear.
    m_onShow->setAppeared(false);
    BaseViewController::viewWillDisappear(animated);
}

// Only the height varies; the top edge stays under the title bar, so a smaller height always frees
// room at the bottom.
void MessageViewController::placeList(int height)
{
    m_table->setGeometry(0, DeviceMetrics::topBarHeight(), viewWidth(), height);
}

void MessageViewController::createChatView()
{
    m_inputBar = new ChatInputBar(this, isPublicSession());
    connect(m_inputBar, &ChatInputBar::bottomTaken, this, [this](int points) {
        // Reckoned from the full height and not from the table's present one, so repeated signals
        // don't add up: from 553, 200 points give 353, then 250 give 303, and 0 brings back 553.
        placeList(m_tableHeight - points);
        m_rows->scrollToBottomAnimated(true);
    });
    connect(m_inputBar, &ChatInputBar::sendTextRequested, this, [this]() { sendTextMessage(); });
    connect(m_inputBar, &ChatInputBar::pictureRequested, m_composer, &ChatComposer::pickPicture);
    connect(m_inputBar, &ChatInputBar::voiceRecorded, this,
            [this](const QUrl &fileUrl, int seconds) { onRecordComplete(fileUrl, seconds); });
    connect(m_inputBar, &ChatInputBar::recordFailed, this, [this](const QString &notice) { showAlertHUD(notice); });
    connect(m_inputBar, &ChatInputBar::menuSwitchPressed, this, [this]() { switchPublicMenu(); });
}

// ---- the input bar and the keyboard --------------------------------------------------

void MessageViewController::handleSwipeFrom()
{
    BaseViewController::handleSwipeFrom();
    if (m_inputBar)
        m_inputBar->hideFaceView();
}

void MessageViewController::switchPublicMenu()
{
    // Only a public account that allows chat has a menu; in other chats the switch does nothing.
    if (!m_menuPublic)
        return;
    // The menu's own state decides, so there is no separate flag to keep in step. isHidden tells
    // whether the menu itself was hidden, whatever the state of its parents.
    const bool show = m_menuPublic->isHidden();
    if (show) {
        closeKeyboard(); // the menu covers the input
        m_menuPublic->show();
        m_menuPublic->raise();
    } else {
        m_menuPublic->hide();
    }
    // The input bar is told the new state so that its side of the switch agrees with the menu.
    m_inputBar->setMenuShown(show);
}

// ---- composing and sending -----------------------------------------------------------

void MessageViewController::sendTextMessage()
{
    // The input is emptied only when the composer answers true; otherwise the text stays for the
    // user to change or send again.
    if (m_composer->sendText(m_inputBar->text()))
        m_inputBar->clearText();
}

void MessageViewController::onRecordComplete(const QUrl &fileUrl, int seconds)
{
    m_composer->sendVoiceClip(fileUrl, seconds);
}

void MessageViewController::didLongClickRowAtIndexPath(const IndexPath &indexPath)
{
    // The list may have been read again since the press began, so the row is looked up now, and a
    // row that no longer exists is passed over.
    if (const std::optional<Message> message = m_rows->messageAt(indexPath.row))
        m_composer->longPress(*message);
}

// ---- broadcasts ----------------------------------------------------------------------

void MessageViewController::chatRecvMessage(const Notification &)
{
    assertMainThread(this);
    // Every broadcast re-reads the list; those of one turn of the event loop (a batch
    // of pushed messages) are served by one reading.
    m_rows->reloadSoon();
}

void MessageViewController::contactMessage(const Notification &notification)
{
    assertMainThread(this);
    // The screen's own id is tested as well: if it were empty, it would match a broadcast whose
    // "sessionID" is empty.
    if (notification.object.typeId() != QMetaType::QVariantMap || m_sessionId.isEmpty())
        return;
    const QVariantMap object = notification.object.toMap();
    if (textOf(object, "sessionID") != m_sessionId)
        return;
    const QString business = textOf(object, "businessId");
    // A rename is read from the store rather than taken from the broadcast. When the group or the
    // friendship has ended the chat closes, and any other kind of change is passed over.
    if (business == QLatin1String("updateGrpName")) {
        retitleFromStore();
    } else if (business == QLatin1String("dropGrp") || business == QLatin1String("endFriendship")) {
        closeScreen();
    }
}

void MessageViewController::retitleFromStore()
{
    // When the store has no row for the session, the chat keeps the session and title it has.
    if (const std::optional<MessageSession> stored = storedSession()) {
        // The whole row is taken over, not just its title, so the rows and the composer go on with
        // the stored session too.
        holdSession(*stored);
        if (labelTitle())
            labelTitle()->setText(stored->title().value_or(QString()));
    }
}

// Neither the dialog nor the button index is looked at: however the alert is answered, the chat
// closes.
void MessageViewController::alertView(ChoiceDialog *, int)
{
    closeScreen();
}

// ---- strangers -----------------------------------------------------------------------

void MessageViewController::strangerFailed(const QString &text)
{
    // The chat stays open behind the alert, and alertView closes it once the user has answered.
    auto *alert = new AlertView(QStringLiteral("提示"), text, QStringLiteral("返回"), {},
                                [this](ChoiceDialog *dialog, int index) { alertView(dialog, index); });
    alert->show(this);
}

void MessageViewController::queryStrangerFriend(const QString &userId)
{
    lookUpStranger(StrangerLookup::Kind::Person, userId);
}

void MessageViewController::queryStrangerPublic(const QString &appId)
{
    lookUpStranger(StrangerLookup::Kind::PublicAccount, appId);
}

// Common end of both lookups. A found peer turns into the session this chat holds from then on; a
// failed lookup leads through strangerFailed to an alert, and answering that closes the chat.
void MessageViewController::lookUpStranger(StrangerLookup::Kind kind, const QString &peerId)
{
    StrangerLookup::start(
        this, kind, peerId, m_sessionId, m_session.value_or(MessageSession()),
        [this](const MessageSession &session) {
            m_rightInfoBtn->show();
            // Comes before the table is redrawn, because the rows are drawn with the session that
            // ChatRows holds.
            holdSession(session);
            labelTitle()->setText(session.title().value_or(QString()));
            // Draws the messages already read once more; it does not read them from the store
            // again.
            m_table->reloadData();
        },
        [this](const QString &notice) { strangerFailed(notice); });
}

// ---- the info button -----------------------------------------------------------------

void MessageViewController::messageShowRightView()
{
    if (!m_session)
        return;
    const QString oppositeId = m_session->oppositeId().value_or(QString());
    // The order of the tests matters: public accounts and user-made groups leave here, so the
    // contact lookup below sees only the other sessions.
    if (isPublicSession()) {
        Routes::push(Routes::publicAccount(
            PublicAccountDao::queryForId(oppositeId), m_sessionId, m_session->title().value_or(QString())));
        return;
    }
    if (SessionIds::isUserMadeGroup(m_sessionId)) {
        Routes::push(Routes::group(oppositeId, Routes::GroupView::Detail));
        return;
    }
    // Takes the most exact id there is: the row key, then the record's id, then the peer's id. A
    // chat opened from the session list has neither of the first two and so uses the peer's id.
    const QString id = !m_dbrecordDBPKID.isEmpty() ? m_dbrecordDBPKID
                       : !m_dbrecordID.isEmpty()  ? m_dbrecordID
                                                  : oppositeId;
    // The id chosen above may be a row key or a contact's own id, so it is tried as the one and
    // then as the other.
    std::optional<Contact> row = ContactDao::getContactByPKId(id);
    if (!row)
        row = ContactDao::getContactById(id);
    // The notice does not end the call: without a row the profile page is still opened below, by
    // the peer's id.
    if (!row)
        showAlertHUD(QStringLiteral("未获取到更多详细信息！"));
    if (row && row->mTYPE() == QStringLiteral("O")) {
        Routes::push(Routes::group(oppositeId, Routes::GroupView::Info));
        return;
    }
    // The profile is fetched by user id: a row key (the first choice above) names a
    // directory row, not a person, so the row's own id goes instead.
    Routes::push(Routes::contactDetail(row ? row->mID().value_or(id) : oppositeId, Routes::ContactFrom::Chat));
}

// ---- back ----------------------------------------------------------------------------

void MessageViewController::btnBack()
{
    // An overlay keeps the screen in place: nothing else happens either.
    if (ProgressHUDCalls::holdsView(this))
        return;
    // Cut before leaving, so the menu no longer calls back into a screen that is on its way out.
    if (m_menuPublic)
        m_menuPublic->setDelegate(nullptr);
    // The bare view has no session, so there is no count to clear and no list to refresh.
    if (m_session) {
        // Only the count: a whole row written back (the chat's copy, or one read now)
        // would undo a message stored meanwhile.
        MessageSessionDao::clearSessionBadge(m_sessionId);
        TabRefresh::setNeeded(true);
    }
    // The base class does the actual leaving, so it comes last, after the count is cleared and the
    // tabs are marked.
    BaseViewController::btnBack();
}

// ---- the list ------------------------------------------------------------------------

void MessageViewController::refreshList()
{
    m_rows->reload(true);
}

qreal MessageViewController::cellForEachHeight(int row)
{
    return m_rows->exactHeight(row);
}

// ---- the public account's menu -------------------------------------------------------

void MessageViewController::onPublicMenuItemClick(const QVariantMap &item)
{
    // A "click" item sends its key as an event and a "view" item opens its address; an item of any
    // other type does nothing.
    const QString type = textOf(item, "type");
    if (type == QLatin1String("click"))
        m_composer->sendMenuEvent(item.value(QStringLiteral("key")));
    else if (type == QLatin1String("view"))
        m_taps->openPage(textOf(item, "url"));
}

// ---- history -------------------------------------------------------------------------

QString MessageViewController::historyTimestamp(const QList<Message> &messages)
{
    // Looks for the first message in list order that the server has. With rows "wait" at 09:00,
    // "false" at 09:05 and "true" at 09:10, the answer is the time of 09:10. A row without any
    // "isSucceed" counts as one the server has.
    for (const Message &message : messages) {
        const QVariant state = message.getValue(QStringLiteral("isSucceed"));
        if (state.isValid() && state.toString() != QLatin1String("true"))
            continue; // still waiting, or failed: the server does not have it
        // The first such row decides even when it has no time: the answer is then empty, and later
        // rows are not tried.
        return message.update_time() ? DatePlugins::stringFromDateDB(*message.update_time()) : QString();
    }
    // Reached when the list is empty or holds only the user's unsent rows, so history is asked for
    // without a starting time.
    return QString();
}

void MessageViewController::reloadTableViewDataSource()
{
    // Each way out of this method ends in finishHistory, because the pull header keeps showing its
    // loading state until it is told that the load is over.
    if (!m_session)
        return finishHistory();
    // Messages came in after the list was read: show them first.
    if (MessageDao::queryMsgCountBySession(m_sessionId) > messageModel()->rowCount()) {
        // With 25 messages stored and 20 rows shown, for example, this pull only reads the store
        // again. The server is asked by a later pull, once the list shows as many rows as the
        // store holds.
        m_rows->reload(false);
        return finishHistory();
    }
    ScreenRequest(this, ChatRoads::loadHistory(m_sessionId, m_session->oppositeId().value_or(QString()),
                                               historyTimestamp(msgList())))
        .failureNotice(QStringLiteral("获取历史消息错误！"))
        .done([this](const QVariant &data) {
            // A reply without "msg" gives neither a notice nor a reload.
            if (data.typeId() != QMetaType::QVariantMap || !data.toMap().contains(QStringLiteral("msg")))
                return;
            const QVariant msg = data.toMap().value(QStringLiteral("msg"));
            // Only a real list that is empty means the end of the history. A "msg" of a type that
            // is no list also turns into an empty one through toList, but it must not bring up
            // this notice.
            if (msg.typeId() == QMetaType::QVariantList && msg.toList().isEmpty())
                showAlertHUD(QStringLiteral("已经没有更多历史消息了！"));
            else if (!msg.toList().isEmpty())
                m_rows->reload(false);
        })
        .replied([this](const ScreenRequest::Reply &) { finishHistory(); })
        .send();
}

void MessageViewController::finishHistory()
{
    // A call can come before the header exists, or in a chat that never built one.
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(m_table);
}

void MessageViewController::refreshHeaderDidTriggerRefresh(PullRefreshHeaderView *)
{
    // The pull's only effect is this load; finishHistory later hands control back to the header.
    reloadTableViewDataSource();
}

bool MessageViewController::refreshHeaderDataSourceIsLoading(PullRefreshHeaderView *)
{
    return false; // a pull while a load runs starts another one
}

QDateTime MessageViewController::refreshHeaderDataSourceLastUpdated(PullRefreshHeaderView *)
{
    // No time of the last load is kept, so the header is given the moment at which it asks.
    return Clock::now();
}
