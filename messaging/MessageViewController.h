#pragma once

#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "messaging/MessageAudioTZMView.h"
#include "messaging/MessageSendService.h"
#include "messaging/ZBMessageManagerFaceView.h"
#include "platform/PullRefreshHeaderView.h"
#include "platform/StretchableImage.h"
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

class ChatRowHeights;
class ChoiceDialog;
class GestureRecognizer;
class ImageView;
class MessageAudioRecoder;
class MessageListModel;
class PictureButton;
class QAbstractButton;
class QPushButton;
class QTextEdit;
struct Notification;

// The chat screen of one session: a person, a group or discussion group, a public
// account, or the system session "cmd_system". It is told its session by a stored
// session object, by the session-to-open dictionary of a directory row or a public
// account (creating the session row when none is stored), or by a session id. It
// shows the session's messages in one list (own bubbles, received bubbles, the
// public accounts' news, link and sign-for cards), keeps the list current through the
// message broadcast, acts on taps (voice clips, pictures, pages, sign-for receipts),
// fetches older messages when the list is pulled down, resolves a peer that is not in
// the directory, and clears the session's unread count when the user leaves. Its input
// bar composes texts with emoticons, pictures and voice clips; the sends themselves
// are carried to their end by MessageSendService, which outlives the screen.
class MessageViewController : public BaseViewController,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public OnPublicBottomMenuInitComplete,
                              public PullRefreshHeaderDelegate,
                              public ZBMessageManagerFaceViewDelegate,
                              public MessageAudioRecoderTZMDelegate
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

    // The input bar. The mode switch moves between typing and holding to talk, or for
    // a public account shows and hides its menu.
    void switchButtomClicked();
    // Closes the keyboard, then opens or closes the emoticon panel.
    void faceBtn(QAbstractButton *sender);
    // Picks a picture from the album (with cropping) and sends it.
    void pictureBtn(QAbstractButton *sender);
    void sendTextMessage();
    // The input's text decides between the send button and the picture button.
    void textViewDidChange();
    // The panel's emoticon (appended) or delete key (the last character goes).
    void sendTheFaceStr(const std::optional<QString> &faceStr, bool isDelete) override;
    // The keyboard opens with its height (the application gives 0 when the input
    // takes the focus) or closes: the list and the bar make room for it.
    void keyboardWillShow(int height);
    void keyboardWillHide();
    // Swipe down: closes the keyboard and the emoticon panel.
    void handleSwipeFrom() override;

    // Composing and sending. Checks a text against the sensitive words, then builds,
    // stores and sends the record; false when the text was refused.
    bool sendMesaage2Service(const QString &mediaType, const QString &text, const std::optional<QVariantMap> &data);
    // Stores the placeholder of a picture or clip and answers its id.
    QString generateMediaMessageForUI(const QVariantMap &data, const QString &mediaType);
    // The hold-to-talk view's finished clip: under a second nothing happens.
    void onRecordComplete(const QUrl &fileUrl, int seconds) override;
    // A press of the hold-to-talk button that recorded nothing: its notice, at once.
    void onRecordFailed(const QString &notice) override;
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
    QWidget *chatBar() const { return m_chatBar; }
    QTextEdit *chatInput() const { return m_chatInput; }
    PublicBottmMenuView *menuPublic() const { return m_menuPublic; }
    PullRefreshHeaderView *refreshHeaderView() const { return m_refreshHeaderView; }
    PictureButton *switchButtom() const { return m_switchButtom; }
    PictureButton *sayButtom() const { return m_sayButtom; }
    PictureButton *faceBtn() const { return m_faceBtn; }
    PictureButton *pictureBtn() const { return m_pictureBtn; }
    PictureButton *sendButtom() const { return m_sendButtom; }
    ZBMessageManagerFaceView *faceView() const { return m_faceView; }
    MessageAudioTZMView *mp3RecordView() const { return m_mp3RecordView; }
    TakePhotoController *takephoto() const { return m_takephoto; }

    // Picture address of a row: an own message's local file (inside the documents
    // folder) as it is, else its text (own) or its "url" (received) by the address rule.
    static QString picturePath(const Message &message);
    // The local file an own voice clip may be played from, or empty.
    static QString ownVoiceFile(const Message &message);

signals:
    // The list was read again from the store and redrawn.
    void messagesReloaded();


private:
    void loadSession();
    void createChatView();
    void placeList(int height);
    // The list and the bar with `below` points taken at the bottom (keyboard or panel).
    void placeListAndBar(int below);
    void hideFaceView();
    // The word check of a text about to go out: true when it may go; a refused text
    // closes the keyboard and shows the word.
    bool passesWordCheck(const QString &text);
    // Stores the placeholder and uploads the file.
    void sendMediaFile(QVariantMap params, const QString &mediaType, const QString &servicePath);
    void resendText(const Message &message);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reloadMessages(bool scrollToEnd);
    void scheduleRefresh();
    // Lays out exactly the rows in and around the view; keeps what the user sees in place.
    void measureRowsInSight();
    bool isPublicSession() const;
    void pushScreen(ViewController *screen);
    void openPage(const QString &address);
    void playVoice(const Message &message);
    MessageAudioRecoder *recoder();
    void playVoiceFile(const QString &path);
    void downloadAndPlayVoice(const QString &url);
    void showPicture(const QString &address);
    void signFor(const Message &message);
    void finishHistory();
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
    StretchableImageView *m_chatBar = nullptr;
    QTextEdit *m_chatInput = nullptr;
    PictureButton *m_switchButtom = nullptr;
    PictureButton *m_sayButtom = nullptr;
    PictureButton *m_faceBtn = nullptr;
    PictureButton *m_pictureBtn = nullptr;
    PictureButton *m_sendButtom = nullptr;
    ZBMessageManagerFaceView *m_faceView = nullptr;
    MessageAudioTZMView *m_mp3RecordView = nullptr;
    QPointer<TakePhotoController> m_takephoto; // the picker of the last picture send
    bool m_keyboardShown = false;
    PublicBottmMenuView *m_menuPublic = nullptr;
    PullRefreshHeaderView *m_refreshHeaderView = nullptr;
    QPointer<MessageAudioRecoder> m_recoder; // plays the voice clips

    // Row heights: measured as rows come near the view, estimated before.
    std::unique_ptr<ChatRowHeights> m_heights;
    bool m_publicSession = false;
    bool m_measuring = false;
    bool m_refreshQueued = false;
};
