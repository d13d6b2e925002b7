#pragma once

#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "messaging/MessageSendService.h"
#include "messaging/StrangerLookup.h"
#include "platform/PullRefreshHeaderView.h"
#include "platform/TableView.h"
#include "widgets/BaseViewController.h"
#include "widgets/PublicBottmMenuView.h"
#include "widgets/TakePhotoController.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <optional>

class ChatInputBar;
class ChatRowHeights;
class ChatTaps;
class ChoiceDialog;
class GestureRecognizer;
class ImageView;
class MessageListModel;
class QPushButton;
class QUrl;
struct Notification;

// The chat screen of one session: a person, a group or discussion group, a public
// account, or the system session "cmd_system". It is told its session by a stored
// session object, by the session-to-open dictionary of a directory row or a public
// account (creating the session row when none is stored), or by a session id. It
// shows the session's messages in one list (own bubbles, received bubbles, the
// public accounts' news, link and sign-for cards), keeps the list current through the
// message broadcast, hands taps on its rows to ChatTaps (voice clips, pictures, pages,
// sign-for receipts), fetches older messages when the list is pulled down, resolves a
// peer that is not in the directory (StrangerLookup), and clears the session's unread
// count when the user leaves. Its input bar (ChatInputBar) composes texts with
// emoticons, pictures and voice clips and says what the user asks; the screen sends,
// and MessageSendService, which outlives the screen, carries the sends to their end.
class MessageViewController : public BaseViewController,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public OnPublicBottomMenuInitComplete,
                              public PullRefreshHeaderDelegate
{
    Q_OBJECT
public:
    explicit MessageViewController(QWidget *parent = nullptr);
    ~MessageViewController() override;

    // Which session to show, given before the view loads; a session object wins over
    // the dictionary.
    void setSession(const MessageSession &session);
    // {"sessionType", "messtype", "record_DB_ID", "recordID"}.
    void setSessInfo(const QVariantMap &sessInfo);
    void setSessionId(const QString &sessionId);

    void viewDidLoad() override;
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

    // The list.
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    // The row's exact height by the row rules (measured now unless it was), kept by
    // message id and time allowance.
    qreal cellForEachHeight(int row);
    void scrollToBottomAnimated(bool animated);
    // Reads the session's messages again, redraws the list and scrolls to its end.
    void refreshList();

    // The public account's menu bar.
    void onPublicBottomMenuInitComplete(const QVariantMap &data) override;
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

    // Composing and sending. Checks a text against the sensitive words, then builds,
    // stores and sends the record; false when the text was refused.
    bool sendMessage2Service(const QString &mediaType, const QString &text, const std::optional<QVariantMap> &data);
    // Stores the placeholder of a picture or clip and answers its id.
    QString generateMediaMessageForUI(const QVariantMap &data, const QString &mediaType);
    // The send button: the input's text, unless it is empty.
    void sendTextMessage();
    // Picks a picture from the album (with cropping) and sends it.
    void pickPicture();
    // The hold-to-talk view's finished clip: under a second nothing happens. (A press
    // that recorded nothing is told at once, as the screen's notice.)
    void onRecordComplete(const QUrl &fileUrl, int seconds);
    // Long press: resends a failed message, uploads a failed clip or picture again, or
    // copies a text.
    void didLongClickRowAtIndexPath(const IndexPath &indexPath);
    // The time of a new row: the last row's plus one second, or now.
    QDateTime getLastItemTime() const;
    // Where this chat's records go.
    MessageSendService::Peer peer() const;

    // What the screen shows.
    QString sessionId() const { return m_sessionId; }
    const std::optional<MessageSession> &session() const { return m_session; }
    QString dbrecordDBPKID() const { return m_dbrecordDBPKID; }
    QString dbrecordID() const { return m_dbrecordID; }
    // Every row of the list, decoded.
    QList<Message> msgList() const;
    MessageListModel *messageModel() const { return m_model; }
    TableView *messageTableview() const { return m_table; }
    int tableHeight() const { return m_tableHeight; }
    QPushButton *rightInfoBtn() const { return m_rightInfoBtn; }
    ImageView *rightInfoIcon() const { return m_rightInfoIcon; }
    // The input bar, with its emoticon panel and hold-to-talk overlay (none for a
    // screen without a session).
    ChatInputBar *inputBar() const { return m_inputBar; }
    PublicBottmMenuView *menuPublic() const { return m_menuPublic; }
    PullRefreshHeaderView *refreshHeaderView() const { return m_refreshHeaderView; }
    TakePhotoController *takephoto() const { return m_takephoto; }

    // What a tap on a row does.
    ChatTaps *taps() const { return m_taps; }

signals:
    // The list was read again from the store and redrawn.
    void messagesReloaded();


private:
    void loadSession();
    // Makes the input bar and does what it asks.
    void createChatView();
    void placeList(int height);
    // The public account's menu shown over the input, or hidden.
    void switchPublicMenu();
    // The word check of a text about to go out: true when it may go; a refused text
    // closes the keyboard and shows the word.
    bool passesWordCheck(const QString &text);
    // Stores the placeholder and uploads the file.
    void sendMediaFile(QVariantMap params, const QString &mediaType, const QString &servicePath);
    void resendText(const Message &message);
    void reloadMessages(bool scrollToEnd);
    void scheduleRefresh();
    // Lays out exactly the rows in and around the view; keeps what the user sees in place.
    void measureRowsInSight();
    bool isPublicSession() const;
    void finishHistory();
    void lookUpStranger(StrangerLookup::Kind kind, const QString &peerId);
    void strangerFailed(const QString &text);
    std::optional<MessageSession> storedSession() const;

    std::optional<MessageSession> m_givenSession;
    std::optional<QVariantMap> m_sessInfo;
    std::optional<QString> m_givenSessionId;

    QString m_sessionId;
    std::optional<MessageSession> m_session;
    QString m_dbrecordDBPKID;
    QString m_dbrecordID;

    MessageListModel *m_model;
    TableView *m_table = nullptr;
    int m_tableHeight = 0;
    QPushButton *m_rightInfoBtn = nullptr;
    ImageView *m_rightInfoIcon = nullptr;
    ChatInputBar *m_inputBar = nullptr;
    QPointer<TakePhotoController> m_takephoto; // the picker of the last picture send
    PublicBottmMenuView *m_menuPublic = nullptr;
    PullRefreshHeaderView *m_refreshHeaderView = nullptr;
    ChatTaps *m_taps;

    // Row heights: measured as rows come near the view, estimated before.
    std::unique_ptr<ChatRowHeights> m_heights;
    bool m_publicSession = false;
    bool m_measuring = false;
    bool m_refreshQueued = false;
};
