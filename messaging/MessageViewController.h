#pragma once

#include "data/store/ChatTarget.h"
#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "messaging/StrangerLookup.h"
#include "platform/PullRefreshHeaderView.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/controls/PublicBottmMenuView.h"

#include <QVariantMap>

#include <optional>

class ChatComposer;
class ChatInputBar;
class ChatOnShow;
class ChatRows;
class ChatTaps;
class ChoiceDialog;
class ImageView;
class MessageListModel;
class QPushButton;
class QUrl;
struct Notification;

// The chat screen of one session: a person, a group or discussion group, a public
// account, or the system session "cmd_system". It is told its session by a ChatTarget
// (a directory row or a public account, whose session row is made when none is
// stored, or a session id) or by a stored session object. It
// wires its pieces: the list of the session's messages (ChatRows), kept current
// through the message broadcast; the input bar (ChatInputBar), which composes texts
// with emoticons, pictures and voice clips and says what the user asks; the composer
// (ChatComposer), which hands it to the chat's road (ChatRoads), which carries each
// send to its end whether or not the screen lives; the taps on rows (ChatTaps: voice clips, pictures,
// pages, sign-for receipts). It fetches older messages when the list is pulled down,
// resolves a peer that is not in the directory (StrangerLookup), and tells the store
// while it is on show (ChatOnShow): what it shows is read, so its session counts
// nothing unread from the moment it comes on show to the moment it stops.
class MessageViewController : public BaseViewController,
                              public OnPublicBottomMenuInitComplete,
                              public PullRefreshHeaderDelegate
{
    Q_OBJECT
public:
    explicit MessageViewController(QWidget *parent = nullptr);
    ~MessageViewController() override;

    // Which chat to open, given before the view loads: its session row is found, or
    // made for a person, group or account (ChatSessions::open).
    void setTarget(const ChatTarget &target);
    // The same in the openers' other words, each calling setTarget: a stored session
    // object (shown as given, and winning over any target given before or after), the
    // session-to-open dictionary (targetOf) and a stored session's id.
    void setSession(const MessageSession &session);
    void setSessInfo(const QVariantMap &sessInfo);
    void setSessionId(const QString &sessionId);
    // The target a session-to-open dictionary {"sessionType", "messtype",
    // "record_DB_ID", "recordID"} names: "messtype" "0", "1" or "2" a directory row
    // (a group for "sessionType" "p2g", else a person), any other a public account.
    static ChatTarget targetOf(const QVariantMap &sessInfo);
    const std::optional<ChatTarget> &target() const { return m_target; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Back arrow and right swipe: unless an overlay holds the screen, clears the
    // session's unread count, sets the refresh flag and leaves.
    void btnBack() override;

    // Observers of the message broadcast and of "ContactChangeMessage" (main thread).
    void chatRecvMessage(const Notification &notification);
    void contactMessage(const Notification &notification);
    // The info button.
    void messageShowRightView();
    // Any button of the screen's alerts closes the screen.
    void alertView(ChoiceDialog *alert, int buttonIndex);
    void queryStrangerFriend(const QString &userId);
    void queryStrangerPublic(const QString &appId);

    // The row's exact height by the row rules (measured now unless it was).
    qreal cellForEachHeight(int row);
    // Reads the session's messages again, redraws the list and scrolls to its end.
    void refreshList();

    // The public account's menu bar: an entry chosen (the chat has nothing to do when
    // the menu has loaded).
    void onPublicMenuItemClick(const QVariantMap &item) override;

    // History: the pull-down header's trigger.
    void reloadTableViewDataSource();
    // "yyyyMMddHHmmssSSS" of the oldest row the server has (received, or own and
    // accepted); empty when there is none.
    static QString historyTimestamp(const QList<Message> &messages);
    void refreshHeaderDidTriggerRefresh(PullRefreshHeaderView *header) override;
    bool refreshHeaderDataSourceIsLoading(PullRefreshHeaderView *header) override;
    QDateTime refreshHeaderDataSourceLastUpdated(PullRefreshHeaderView *header) override;

    // Swipe down: closes the keyboard and the emoticon panel.
    void handleSwipeFrom() override;

    // Composing and sending, by the composer. The send button: the input's text,
    // unless it is empty or refused; the input is emptied once it went out.
    void sendTextMessage();
    // The hold-to-talk view's finished clip: under a second nothing happens. (A press
    // that recorded nothing is told at once, as the screen's notice.)
    void onRecordComplete(const QUrl &fileUrl, int seconds);
    // Long press: resends a failed message, uploads a failed clip or picture again, or
    // copies a text.
    void didLongClickRowAtIndexPath(const IndexPath &indexPath);

    // What the screen shows.
    QString sessionId() const { return m_sessionId; }
    const std::optional<MessageSession> &session() const { return m_session; }
    QString dbrecordDBPKID() const { return m_dbrecordDBPKID; }
    QString dbrecordID() const { return m_dbrecordID; }
    // Every row of the list, decoded.
    QList<Message> msgList() const;
    MessageListModel *messageModel() const;
    TableView *messageTableview() const { return m_table; }
    int tableHeight() const { return m_tableHeight; }
    QPushButton *rightInfoBtn() const { return m_rightInfoBtn; }
    ImageView *rightInfoIcon() const { return m_rightInfoIcon; }
    // The input bar, with its emoticon panel and hold-to-talk overlay (none for a
    // screen without a session).
    ChatInputBar *inputBar() const { return m_inputBar; }
    PublicBottmMenuView *menuPublic() const { return m_menuPublic; }
    PullRefreshHeaderView *refreshHeaderView() const { return m_refreshHeaderView; }

    // What a tap on a row does.
    ChatTaps *taps() const { return m_taps; }
    // Whether the chat is on show, as the store is told.
    ChatOnShow *onShow() const { return m_onShow; }

signals:
    // The list was read again from the store and redrawn.
    void messagesReloaded();


private:
    void loadSession();
    // The session shown, also to the list's cells and as the composer's peer.
    void holdSession(const MessageSession &session);
    // The stored session held again, and its title shown.
    void retitleFromStore();
    // Makes the input bar and does what it asks.
    void createChatView();
    void placeList(int height);
    // The public account's menu shown over the input, or hidden.
    void switchPublicMenu();
    bool isPublicSession() const;
    void finishHistory();
    void lookUpStranger(StrangerLookup::Kind kind, const QString &peerId);
    void strangerFailed(const QString &text);
    std::optional<MessageSession> storedSession() const;

    std::optional<MessageSession> m_givenSession;
    std::optional<ChatTarget> m_target;

    QString m_sessionId;
    std::optional<MessageSession> m_session;
    QString m_dbrecordDBPKID;
    QString m_dbrecordID;

    ChatRows *m_rows;
    ChatComposer *m_composer;
    TableView *m_table = nullptr;
    int m_tableHeight = 0;
    QPushButton *m_rightInfoBtn = nullptr;
    ImageView *m_rightInfoIcon = nullptr;
    ChatInputBar *m_inputBar = nullptr;
    PublicBottmMenuView *m_menuPublic = nullptr;
    PullRefreshHeaderView *m_refreshHeaderView = nullptr;
    ChatTaps *m_taps;
    ChatOnShow *m_onShow;
};
